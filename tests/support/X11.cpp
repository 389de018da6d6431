/*
 * Thin wrappers that run xdotool and wait for it, to find, focus and type into real X windows.
 * waitForWindow repeats the search every 100 ms while events keep flowing. typeLine and pressKey
 * focus the window before each key sequence.
 */
#include "X11.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace X11 {

bool available()
{
    // Without DISPLAY no server is reachable, so xdotool is not started.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    return xdotool({QStringLiteral("getdisplaygeometry")});
}

bool xdotool(const QStringList& args, QString* output)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    // A run longer than 30 seconds counts as failure, and its output is not read.
    if (!process.waitForFinished(30000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString waitForWindow(const QString& title, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // xdotool's --name takes a regular expression, so the title is escaped and anchored: "a (b)"
    // matches only that exact title.
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    while (!deadline.hasExpired()) {
        QString ids;
        if (xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern}, &ids) &&
            !ids.isEmpty())
            return ids.section(QLatin1Char('\n'), 0, 0);
        // A local event loop waits the 100 ms while still delivering events.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return {};
}

// An empty text skips typing but still presses Return.
bool typeLine(const QString& windowId, const QString& text)
{
    // xterm ignores synthetic events sent to a window, so the text goes to
    // the focused window.
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId}) &&
           (text.isEmpty() || xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                                       QStringLiteral("20"), QStringLiteral("--"), text})) &&
           xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

bool pressKey(const QString& windowId, const QString& key)
{
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId}) &&
           xdotool({QStringLiteral("key"), key});
}

} // namespace X11
