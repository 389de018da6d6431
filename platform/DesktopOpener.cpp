#include "DesktopOpener.h"

#include "CommandRunner.h"
#include "HelperStatus.h"
#include "Terminal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace DesktopOpener {

bool open(const QString& path)
{
    constexpr int PollIntervalMs = 100;
    QTemporaryDir statusDir;
    if (!statusDir.isValid())
        return false;
    const QString statusFile = statusDir.filePath(QStringLiteral("status"));

    // xdg-open waits for some viewers to close; detached, a viewer that stays
    // open cannot block the caller, while a quick failure still reports.
    QProcess opener;
    opener.setProgram(Terminal::execHelper());
    opener.setArguments({statusFile, QStringLiteral("xdg-open"), path});
    // A viewer that outlives us must not hold on to our output channels.
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    if (!opener.startDetached())
        return false;

    const CommandRunner::BusyScope busy;
    QDeadlineTimer deadline(VerdictMs);
    HelperStatus helper;
    while (!deadline.hasExpired()) {
        helper = HelperStatus::read(statusFile);
        if (helper.ended())
            break;
        QEventLoop loop;
        QTimer::singleShot(PollIntervalMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The folder goes with us; a helper that reports later only fails to
    // write its line.
    if (helper.ended())
        return helper.kind == HelperStatus::Exited && helper.value == 0;
    // Still running: xdg-open found a program and that program is showing it.
    return true;
}

} // namespace DesktopOpener
