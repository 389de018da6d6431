#include "TerminalRun.h"

#include "ConsoleColors.h"
#include "HelperStatus.h"
#include "Terminal.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

namespace {
constexpr int PollIntervalMs = 100;
bool waiting = false;
} // namespace

namespace TerminalRun {
bool isWaiting()
{
    return waiting;
}
} // namespace TerminalRun

RunResult runInTerminal(const Command& command)
{
    RunResult result;
    QTemporaryDir statusDir;
    if (!statusDir.isValid())
        return result;
    const QString statusFile = statusDir.filePath(QStringLiteral("status"));

    // The console scheme of this gpg, if one was set, colours the terminal.
    QString consoleKeyDir = command.program();
    if (consoleKeyDir.endsWith(QLatin1String("/gpg")))
        consoleKeyDir.chop(4);
    std::optional<Terminal::Colors> colors;
    if (const auto screenColors = ConsoleColors::screenColors(consoleKeyDir))
        colors = Terminal::fromScreenColors(*screenColors);

    // Heap-allocated: if the application is asked to end while the terminal
    // is open, the terminal goes on by itself, as the user would expect.
    auto* terminal = new QProcess;
    terminal->setProgram(Terminal::terminalProgram());
    terminal->setArguments(Terminal::terminalArguments(QDir::toNativeSeparators(command.program()),
                                                       colors, statusFile, command.program(),
                                                       command.arguments()));
    terminal->setProcessChannelMode(QProcess::ForwardedChannels);
    terminal->setStandardInputFile(QProcess::nullDevice());
    terminal->start();
    if (!terminal->waitForStarted(-1)) {
        delete terminal;
        return result;
    }

    bool finished = false;
    {
        waiting = true;
        const auto stopWaiting = qScopeGuard([] { waiting = false; });
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(PollIntervalMs);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (terminal->state() == QProcess::NotRunning) {
                finished = true;
                loop.quit();
            }
        });
        poll.start();
        // Leaves when the terminal has ended or the application quits.
        loop.exec();
    }

    if (!finished) {
        terminal->setParent(nullptr); // deliberately left running
        statusDir.setAutoRemove(false);
        result.end = RunResult::End::Crashed;
        return result;
    }
    delete terminal;

    const HelperStatus helper = HelperStatus::read(statusFile);
    switch (helper.kind) {
    case HelperStatus::Exited:
        result.end = RunResult::End::Exited;
        result.exitCode = helper.value;
        break;
    case HelperStatus::Signalled:
    case HelperStatus::Started:
        // Killed, or the terminal was closed before the program could report.
        result.end = RunResult::End::Crashed;
        break;
    case HelperStatus::None:
    case HelperStatus::NotStarted:
        break;
    }
    return result;
}
