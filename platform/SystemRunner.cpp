#include "SystemRunner.h"

#include "ConsoleColors.h"
#include "HelperStatus.h"
#include "Terminal.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// gpg in a terminal titled with its path. The terminal always exits with 0;
// gpg's status comes back through the helper's status file. The output is
// the user's to read, so the result has no lines.
class TerminalJob final : public ChildJob
{
public:
    TerminalJob(const JobSpec& spec, QObject* parent) : ChildJob(parent)
    {
        ChildSetup terminal = setup(spec.command);
        // xterm and the helper hand the mask on to gpg.
        terminal.ownerOnlyFiles = spec.ownerOnlyFiles;
        configure(terminal);
    }

private:
    ChildSetup setup(const Command& command)
    {
        m_statusFile = m_statusDir.filePath(QStringLiteral("status"));
        // The console scheme of this gpg, if one was set, colours the terminal.
        QString consoleKeyDir = command.program();
        if (consoleKeyDir.endsWith(QLatin1String("/gpg")))
            consoleKeyDir.chop(4);
        std::optional<Terminal::Colors> colors;
        if (const auto screenColors = ConsoleColors::screenColors(consoleKeyDir))
            colors = Terminal::fromScreenColors(*screenColors);

        ChildSetup result;
        result.program = Terminal::terminalProgram();
        result.arguments =
            Terminal::terminalArguments(QDir::toNativeSeparators(command.program()), colors,
                                        m_statusFile, command.program(), command.arguments());
        result.logText = QStringLiteral("(terminal) ") + command.text();
        result.captureOutput = false;
        // The user takes the time the passphrase needs.
        result.timeoutMs = -1;
        return result;
    }

    RunResult interpret(const RunResult& terminal) override
    {
        RunResult result;
        if (!m_statusDir.isValid() || terminal.end == RunResult::End::NotStarted)
            return result;
        const HelperStatus helper = HelperStatus::read(m_statusFile);
        switch (helper.kind) {
        case HelperStatus::Exited:
            result.end = RunResult::End::Exited;
            result.exitCode = helper.value;
            break;
        case HelperStatus::Signalled:
        case HelperStatus::Started:
        case HelperStatus::Lost:
            // Killed, lost, or the terminal was closed before gpg reported.
            result.end = RunResult::End::Crashed;
            break;
        case HelperStatus::None:
        case HelperStatus::NotStarted:
            break;
        }
        return result;
    }

    QTemporaryDir m_statusDir;
    QString m_statusFile;
};

// xdg-open tells the truth through its status (0 opened, 2 file missing,
// 3 no program). It waits for some viewers to close: one still running at
// the verdict is showing the file and is left to it, and to outlive us.
class OpenJob final : public ChildJob
{
public:
    OpenJob(const QString& path, QObject* parent) : ChildJob(setup(path), parent) {}

private:
    static ChildSetup setup(const QString& path)
    {
        ChildSetup result;
        result.program = QStringLiteral("xdg-open");
        result.arguments = {path};
        result.logText = QStringLiteral("xdg-open \"") + path + QLatin1Char('"');
        result.captureOutput = false;
        result.timeoutMs = Opening::VerdictMs;
        result.killAtTimeBound = false;
        result.endsWithApplication = false;
        return result;
    }

    RunResult interpret(const RunResult& opener) override
    {
        if (opener.end != RunResult::End::TimedOut)
            return opener;
        RunResult showing;
        showing.end = RunResult::End::Exited;
        showing.exitCode = 0;
        return showing;
    }
};

} // namespace

Job* SystemRunner::start(const JobSpec& spec, QObject* parent)
{
    switch (spec.kind) {
    case JobSpec::Kind::Captured:
        return ChildJob::captured(spec.command, spec.limits, parent, spec.ownerOnlyFiles);
    case JobSpec::Kind::Terminal: {
        auto* job = new TerminalJob(spec, parent);
        job->start();
        return job;
    }
    case JobSpec::Kind::Open: {
        auto* job = new OpenJob(spec.path, parent);
        job->start();
        return job;
    }
    }
    return nullptr;
}
