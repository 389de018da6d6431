/*
 * Runs child processes for jobs and reports each end through finished(). ChildJob makes a QProcess
 * in start() and sets its environment, standard handles and platform hooks. It collects merged
 * output up to a byte limit and arms a single-shot timer for the time bound. Exit, crash, failure
 * to start, timeout and too much output all pass through end(), which builds the RunResult, lets
 * interpret() adjust it, logs it and emits. A file-level list holds children that must end with
 * the application, and endAll() kills them on aboutToQuit.
 */
#include "Job.h"

#include "Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

// Function-local so it is made on first use; null until install() sets a runner.
Runner*& installedRunner()
{
    static Runner* runner = nullptr;
    return runner;
}

// Children that end with the application, running or left to run.
QList<QPointer<QProcess>>& endingWithApplication()
{
    static QList<QPointer<QProcess>> processes;
    return processes;
}

// On Unix, the negative pid sends SIGKILL to the whole group the child leads before
// QProcess::kill() ends the child itself. On Windows only the latter runs.
void killChild(QProcess* process)
{
#ifndef Q_OS_WIN
    // The child leads a session and process group of its own: the whole
    // group goes, a terminal's helper included.
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
#endif
    process->kill();
}

#ifdef Q_OS_WIN
// A captured child gets no console at all, so no window shows, and a gpg
// that wants to ask fails at once: a hidden console (CREATE_NO_WINDOW)
// would take its question where nobody can answer. One that asks the user
// gets a console of its own and talks to it, not to us.
void prepareWindowsChild(QProcess* process, const ChildSetup& setup)
{
    if (!setup.newConsole) {
        process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
            arguments->flags &= ~DWORD(CREATE_NO_WINDOW | CREATE_NEW_CONSOLE);
            arguments->flags |= DETACHED_PROCESS;
        });
        return;
    }
    // Empty file names clear any redirection, and forwarded channels leave the new console's
    // handles in place. Clearing STARTF_USESTDHANDLES below keeps our pipes from being handed to
    // the child.
    process->setStandardInputFile(QString());
    process->setStandardOutputFile(QString());
    process->setStandardErrorFile(QString());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setCreateProcessArgumentsModifier(
        [title = setup.consoleTitle.toStdWString()](
            QProcess::CreateProcessArguments* arguments) mutable {
            arguments->flags &= ~DWORD(CREATE_NO_WINDOW | DETACHED_PROCESS);
            arguments->flags |= CREATE_NEW_CONSOLE;
            arguments->startupInfo->dwFlags &= ~DWORD(STARTF_USESTDHANDLES);
            arguments->startupInfo->lpTitle = title.data();
            arguments->inheritHandles = false;
        });
}
#endif

void endWithApplication(QProcess* process)
{
    // The aboutToQuit connection is made once, by the first child registered after the application
    // object exists.
    static bool connected = false;
    if (!connected && QCoreApplication::instance()) {
        connected = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         &ChildJob::endAll);
    }
    // Children long gone leave only empty pointers behind; they go here.
    QList<QPointer<QProcess>>& processes = endingWithApplication();
    processes.removeIf([](const QPointer<QProcess>& known) { return known.isNull(); });
    processes.append(process);
}

// A child that is no longer wanted ends by itself and then goes away with
// its process object.
void abandon(QProcess* process)
{
    // Cutting every connection keeps the old process's signals from reaching any job. Clearing the
    // parent keeps the job's destruction from taking the process object with it.
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    process->setParent(nullptr);
    // Never deleted at once: this may run inside one of its own signals.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // A running child deletes itself when it finishes or reports an error.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
}

QString endText(const RunResult& result)
{
    switch (result.end) {
    case RunResult::End::NotStarted:
        return QStringLiteral("not started");
    case RunResult::End::Exited:
        return QStringLiteral("exit %1").arg(result.exitCode);
    case RunResult::End::Crashed:
        return QStringLiteral("crashed");
    case RunResult::End::TimedOut:
        return QStringLiteral("timed out");
    case RunResult::End::TooMuchOutput:
        return QStringLiteral("too much output");
    }
    return QString();
}

// Milliseconds from a clock started on first call; only differences are used, for the logged run
// time.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

JobSpec JobSpec::captured(const Command& command, const RunLimits& limits)
{
    JobSpec spec;
    spec.kind = Kind::Captured;
    spec.command = command;
    spec.limits = limits;
    return spec;
}

JobSpec JobSpec::terminal(const Command& command)
{
    JobSpec spec;
    spec.kind = Kind::Terminal;
    spec.command = command;
    return spec;
}

JobSpec JobSpec::withOwnerOnlyFiles() const
{
    JobSpec spec = *this;
    spec.ownerOnlyFiles = true;
    return spec;
}

JobSpec JobSpec::open(const QString& path)
{
    JobSpec spec;
    spec.kind = Kind::Open;
    spec.path = path;
    return spec;
}

Runner* Runner::installed()
{
    return installedRunner();
}

void Runner::install(Runner* runner)
{
    installedRunner() = runner;
}

ChildJob::ChildJob(ChildSetup setup, QObject* parent) : Job(parent)
{
    configure(std::move(setup));
}

void ChildJob::configure(ChildSetup setup)
{
    m_setup = std::move(setup);
    // A timeout of 0 becomes the default bound and a non-positive byte limit the default limit. A
    // negative timeout stays and means no timer.
    if (m_setup.timeoutMs == 0)
        m_setup.timeoutMs = CommandRunner::defaultTimeoutMs();
    if (m_setup.maxOutputBytes <= 0)
        m_setup.maxOutputBytes = CommandRunner::DefaultMaxOutputBytes;
}

ChildJob::~ChildJob()
{
    // A job deleted mid-run abandons its process instead of killing it, so the child can end by
    // itself.
    if (m_process)
        abandon(m_process);
}

ChildJob* ChildJob::captured(const Command& command, const RunLimits& limits, QObject* parent,
                             bool ownerOnlyFiles)
{
    ChildSetup setup;
    setup.ownerOnlyFiles = ownerOnlyFiles;
    setup.program = command.program();
    setup.arguments = command.arguments();
    setup.logText = command.text();
    setup.timeoutMs = limits.timeoutMs;
    setup.maxOutputBytes = limits.maxOutputBytes;
    auto* job = new ChildJob(setup, parent);
    job->start();
    return job;
}

void ChildJob::endAll()
{
    // The list is copied and then cleared, so it is empty afterwards. Disconnecting before the
    // kill keeps any job from emitting a result.
    const QList<QPointer<QProcess>> processes = endingWithApplication();
    endingWithApplication().clear();
    for (const QPointer<QProcess>& process : processes) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        // No result follows: whoever waited is told nothing more.
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        killChild(process);
    }
}

void ChildJob::start()
{
    // Output and start time are reset for this run.
    m_collected.clear();
    m_startedAt = monotonicMs();

    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(m_setup.program);
    process->setArguments(m_setup.arguments);
    process->setProcessEnvironment(CommandRunner::capturedEnvironment());
    // Standard input is the null device, so a program reading it sees end of file at once.
    process->setStandardInputFile(QProcess::nullDevice());
    if (m_setup.captureOutput) {
        // Merged channels put standard error and standard output into the one stream collect()
        // reads.
        process->setProcessChannelMode(QProcess::MergedChannels);
    } else {
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    }
#ifdef Q_OS_WIN
    prepareWindowsChild(process, m_setup);
#else
    if (m_setup.ownerOnlyFiles) {
        // The mask of the child alone: a file it makes is never readable by
        // others, not even for a moment, and the program's own mask stays.
        process->setChildProcessModifier([] {
            CommandRunner::prepareCapturedChild();
            ::umask(077);
        });
    } else {
        process->setChildProcessModifier(CommandRunner::prepareCapturedChild);
    }
#endif
    connect(process, &QProcess::readyRead, this, &ChildJob::collect);
    // Reading once more catches output that came after the last readyRead. The check skips a
    // second end, for example when that last read already ended the job as TooMuchOutput.
    connect(process, &QProcess::finished, this, [this] {
        collect();
        if (m_process)
            end(m_process->exitStatus() == QProcess::CrashExit ? RunResult::End::Crashed
                                                               : RunResult::End::Exited);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only failure to start counts as an end here; a crash still arrives through finished.
        if (error != QProcess::FailedToStart)
            return;
        // m_starting tells whether the failure was raised inside process->start() below.
        if (!m_starting) {
            end(RunResult::End::NotStarted);
            return;
        }
        // Qt may refuse within start(); the caller hears of it afterwards,
        // from the event loop, like of every other end.
        QMetaObject::invokeMethod(
            this,
            [this, failed = QPointer<QProcess>(process)] {
                // The queued call does nothing if the process is gone or a newer process has
                // replaced it.
                if (failed && m_process == failed)
                    end(RunResult::End::NotStarted);
            },
            Qt::QueuedConnection);
    });

    // A negative bound starts no timer; 0 never gets here, since configure() replaced it.
    if (m_setup.timeoutMs > 0) {
        m_bound = new QTimer(this);
        m_bound->setSingleShot(true);
        connect(m_bound, &QTimer::timeout, this, [this] {
            if (m_process)
                end(RunResult::End::TimedOut);
        });
        m_bound->start(m_setup.timeoutMs);
    }
    if (m_setup.endsWithApplication)
        endWithApplication(process);
    // m_starting is true only for the duration of start(), which the errorOccurred handler uses to
    // delay its report.
    m_starting = true;
    process->start(QIODevice::ReadOnly);
    m_starting = false;
}

void ChildJob::collect()
{
    if (!m_process || !m_setup.captureOutput)
        return;
    const QByteArray more = m_process->readAll();
    if (more.isEmpty())
        return;
    m_collected += more;
    // Past the limit, the output is cut to exactly the limit and the job ends. With a limit of
    // 1000, 900 bytes held and 300 more read, the 1200 bytes are cut to 1000 and the result is
    // TooMuchOutput.
    if (m_collected.size() > m_setup.maxOutputBytes) {
        m_collected.truncate(m_setup.maxOutputBytes);
        end(RunResult::End::TooMuchOutput);
        return;
    }
    // Decoding the whole output for every chunk is skipped when nobody listens.
    if (isSignalConnected(QMetaMethod::fromSignal(&Job::outputArrived)))
        Q_EMIT outputArrived(CommandRunner::splitLines(CommandRunner::decodeOutput(m_collected)));
}

void ChildJob::end(RunResult::End how)
{
    // m_process is cleared first, so the handlers and timer lambda that check it do nothing more,
    // and isRunning() turns false.
    QProcess* process = m_process;
    m_process = nullptr;
    if (m_bound)
        m_bound->stop();
    disconnect(process, nullptr, this, nullptr);
    const bool bounded = how == RunResult::End::TimedOut || how == RunResult::End::TooMuchOutput;
    // Too much output always kills the child. A timeout kills only with killAtTimeBound; otherwise
    // the child runs on by itself.
    if (bounded && (how == RunResult::End::TooMuchOutput || m_setup.killAtTimeBound))
        killChild(process);

    RunResult result;
    result.end = how;
    // A child that never started has no lines, and exitCode is set only for a normal exit.
    if (how != RunResult::End::NotStarted)
        result.lines = CommandRunner::splitLines(CommandRunner::decodeOutput(m_collected));
    if (how == RunResult::End::Exited)
        result.exitCode = process->exitCode();
    else if (how == RunResult::End::TooMuchOutput)
        result.lines.append(CommandRunner::outputLimitLine());
    else if (how == RunResult::End::TimedOut && m_setup.killAtTimeBound)
        result.lines.append(CommandRunner::timeoutLine(m_setup.timeoutMs));
    m_collected.clear();
    // The process is handed off before the signal, so deleting the job from a receiver leaves it
    // alone.
    abandon(process);

    // Subclasses rewrite the result before it is logged, so the log shows the interpreted end.
    result = interpret(result);
    qCInfo(lcGpg).noquote() << m_setup.logText << "->" << endText(result) << "in"
                            << (monotonicMs() - m_startedAt) << "ms";
    Q_EMIT finished(result);
}
