/*
 * Runs one command in a child process without blocking and captures its merged output within a
 * time bound and a byte bound. start() sets up the QProcess and a single-shot bound timer.
 * readyRead feeds collect(), which appends to the buffer and may send every line so far. Each way
 * a run ends (exit, crash, failed start, timeout or too much output) goes through end(), which
 * builds the RunResult and emits finished().
 */
#include "CapturedRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

namespace {

// When the program is asked to end, its children end with it, as after a
// waiting run.
void endWithApplication(QProcess* process)
{
    // The process is the connection's context, so the connection goes away with the process
    // object.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, process, [process] {
            process->kill();
            process->waitForFinished(-1);
        });
}

// A child that is no longer wanted ends by itself (gpg may be writing its
// trust database) and then goes away with its process object.
void abandon(QProcess* process)
{
    // Cutting every signal of the process keeps any late result from reaching the former owner,
    // and clearing the parent keeps the owner's deletion from taking the process with it.
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    endWithApplication(process);
}

} // namespace

CapturedRun::CapturedRun(QObject* parent) : QObject(parent) {}

CapturedRun::~CapturedRun()
{
    if (m_process)
        abandon(m_process);
}

void CapturedRun::start(const Command& command, const RunLimits& limits)
{
    if (m_process)
        abandon(m_process);
    m_collected.clear();
    // A bound of zero or less falls back to the default: for example, timeoutMs 0 gives 300000
    // unless the test hook set another value.
    m_timeoutMs = limits.timeoutMs > 0 ? limits.timeoutMs : CommandRunner::defaultTimeoutMs();
    m_maxBytes =
        limits.maxOutputBytes > 0 ? limits.maxOutputBytes : CommandRunner::DefaultMaxOutputBytes;

    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(command.program());
    process->setArguments(command.arguments());
    process->setProcessEnvironment(CommandRunner::capturedEnvironment());
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier(CommandRunner::prepareCapturedChild);
    connect(process, &QProcess::readyRead, this, &CapturedRun::collect);
    connect(process, &QProcess::finished, this, [this] {
        collect();
        end(m_process->exitStatus() == QProcess::CrashExit ? RunResult::End::Crashed
                                                           : RunResult::End::Exited);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (!m_starting) {
            end(RunResult::End::NotStarted);
            return;
        }
        // Qt may refuse within start(); the caller hears of it
        // afterwards, from the event loop, like of every other end.
        QMetaObject::invokeMethod(
            this,
            [this, failed = QPointer<QProcess>(process)] {
                // The QPointer catches a process that was already deleted, and the comparison
                // catches a later start() that replaced it.
                if (failed && m_process == failed)
                    end(RunResult::End::NotStarted);
            },
            Qt::QueuedConnection);
    });

    if (!m_bound) {
        m_bound = new QTimer(this);
        m_bound->setSingleShot(true);
        connect(m_bound, &QTimer::timeout, this, [this] {
            if (m_process)
                end(RunResult::End::TimedOut);
        });
    }
    m_bound->start(m_timeoutMs);
    endWithApplication(process);
    // The errorOccurred handler reads this flag to tell a failure raised inside QProcess::start
    // from a failure raised later.
    m_starting = true;
    process->start(QIODevice::ReadOnly);
    m_starting = false;
}

void CapturedRun::waitForEnd()
{
    // Without a process no finished() would come to quit the loop, so the method returns at once.
    if (!m_process)
        return;
    QEventLoop loop;
    connect(this, &CapturedRun::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CapturedRun::collect()
{
    if (!m_process)
        return;
    const QByteArray more = m_process->readAll();
    if (more.isEmpty())
        return;
    m_collected += more;
    // For example, with a 65536-byte bound a buffer that reaches 70000 bytes is cut to 65536, and
    // the run ends as TooMuchOutput.
    if (m_collected.size() > m_maxBytes) {
        m_collected.truncate(m_maxBytes);
        end(RunResult::End::TooMuchOutput);
        return;
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&CapturedRun::outputArrived)))
        Q_EMIT outputArrived(CommandRunner::splitLines(QString::fromUtf8(m_collected)));
}

void CapturedRun::end(RunResult::End how)
{
    QProcess* process = m_process;
    // Once m_process is cleared, the timer, collect() and the queued start failure all ignore
    // anything that arrives later.
    m_process = nullptr;
    m_bound->stop();
    disconnect(process, nullptr, this, nullptr);
    // Only a bound kills the child, and the blocking wait makes sure it has ended before its
    // object is released.
    if (how == RunResult::End::TimedOut || how == RunResult::End::TooMuchOutput) {
        process->kill();
        process->waitForFinished(-1);
    }

    RunResult result;
    result.end = how;
    if (how != RunResult::End::NotStarted)
        result.lines = CommandRunner::splitLines(QString::fromUtf8(m_collected));
    if (how == RunResult::End::Exited)
        result.exitCode = process->exitCode();
    else if (how == RunResult::End::TooMuchOutput)
        result.lines.append(CommandRunner::outputLimitLine());
    else if (how == RunResult::End::TimedOut)
        result.lines.append(CommandRunner::timeoutLine(m_timeoutMs));
    m_collected.clear();
    // end() may be running inside one of the process's own signals, so the object is released
    // through deleteLater rather than deleted here.
    process->deleteLater();
    Q_EMIT finished(result);
}
