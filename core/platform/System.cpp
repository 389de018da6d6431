/*
 * Answers platform questions for the windows. It counts processes by scanning the numeric /proc
 * entries and matching their program names, and it checks for a live non-loopback network
 * interface. It also places top-level windows on their screen's available geometry. centreOnScreen
 * relies on workArea, which falls back to the primary screen for a null widget.
 */
#include "System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QScreen>
#include <QWidget>

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The program file of a process, as far as this user may see it: the
// executable link (own processes) or the first word of its command line.
QStringList programNames(const QString& pidDir)
{
    QStringList names;
    // Empty when the link cannot be read, and then only the command line is used.
    const QString exe = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty())
        names.append(exe);
    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        // Only the first 4096 bytes are read; the name ends at the first NUL, or is every byte
        // read when there is none.
        const QByteArray all = cmdline.read(4096);
        const QByteArray first = all.left(all.indexOf('\0'));
        if (!first.isEmpty())
            names.append(QFile::decodeName(first));
    }
    return names;
}

} // namespace

namespace System {

int ProcessCount(const QString& exeName)
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return 0;
    int count = 0;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        // Only numeric entries are process directories; entries such as "self" are skipped.
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        const QStringList names = programNames(proc.filePath(entry));
        for (const QString& name : names) {
            const QString last = name.section(QLatin1Char('/'), -1);
            // Either the bare file name or the full path may match, so "gpg" matches /usr/bin/gpg;
            // break counts a process once when both of its names match.
            if (sameName(exeName, last) || sameName(exeName, name)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool IsOnline()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) ||
            !flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        // An interface without any address does not count.
        if (!interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

QRect workArea(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void centreOnScreen(QWidget* window)
{
    const QRect area = workArea(window);
    // Without a screen the window stays where it is.
    if (!area.isValid())
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void setStaysOnTop(QWidget* window, bool onTop)
{
    // Nothing is done when the flag already has the wanted state, which spares the hide and show
    // below.
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool visible = window->isVisible();
    const QPoint position = window->pos();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the flags hides the window; bring it back where it was.
    if (visible) {
        window->move(position);
        window->show();
    }
}

} // namespace System
