#pragma once

#include "CommandRunner.h"

#include <QObject>

// What a job runs: a program captured in the background, gpg in a visible
// terminal where it asks the user, or a file or folder opened with the
// desktop's program for it.
struct JobSpec
{
    enum class Kind
    {
        Captured,
        Terminal,
        Open
    };
    Kind kind = Kind::Captured;
    Command command; // Captured and Terminal
    QString path;    // Open
    RunLimits limits;
    // The files the child makes are its user's alone from their first byte
    // (Captured and Terminal; Windows gives them their folder's access list).
    bool ownerOnlyFiles = false;

    static JobSpec captured(const Command& command, const RunLimits& limits = {});
    static JobSpec terminal(const Command& command);
    JobSpec withOwnerOnlyFiles() const;
    static JobSpec open(const QString& path);
};

// One child process. It is started when the job is made; its end arrives
// exactly once through finished(), always from the event loop, never from
// inside the call that made it. Deleting a running job drops its result;
// the child is left to end by itself (gpg may be writing its trust
// database) or with the application.
class Job : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    // All a captured child has written so far, whenever more arrives. Only
    // sent while a receiver is connected.
    void outputArrived(const QStringList& lines);
    void finished(const RunResult& result);
};

// The one way the program starts a child. Tests install a runner of their
// own; the platform layer provides the program's.
class Runner
{
public:
    virtual ~Runner() = default;
    // The job belongs to `parent`.
    virtual Job* start(const JobSpec& spec, QObject* parent) = 0;

    // The installed runner, else the platform's; defined by the platform
    // layer, the one that knows every kind of job.
    static Runner& current();
    static Runner* installed();
    // Installs `runner` (not owned); nullptr restores the platform's.
    static void install(Runner* runner);
};

// How a child is started and bounded; the same for every kind of job.
struct ChildSetup
{
    QString program;
    QStringList arguments;
    // The text the log shows for the run; never holds a secret.
    QString logText;
    // Standard output and error read into the result; otherwise both go
    // nowhere, so a program that outlives us holds on to nothing of ours.
    bool captureOutput = true;
    int timeoutMs = 0; // 0: the default bound; negative: none
    qint64 maxOutputBytes = 0;
    // At the time bound the child is killed; or left to go on by itself
    // (the result still says TimedOut).
    bool killAtTimeBound = true;
    // Ended when the application ends or is told to end.
    bool endsWithApplication = true;
    // See JobSpec.
    bool ownerOnlyFiles = false;
#ifdef Q_OS_WIN
    // A console window of its own, titled consoleTitle, where the program
    // asks the user; its standard handles are the console's.
    bool newConsole = false;
    QString consoleTitle;
#endif
};

// A child in a session of its own, without a terminal, with empty standard
// input and the prepared environment (see CommandRunner); on Windows one
// without a console window unless it asks for a console of its own. Kinds that must
// read more than the exit status (a terminal's helper, a viewer that stays
// open) override interpret().
class ChildJob : public Job
{
    Q_OBJECT

public:
    ChildJob(ChildSetup setup, QObject* parent);
    ~ChildJob() override;
    bool isRunning() const override { return m_process != nullptr; }

    // A captured run of `command`.
    static ChildJob* captured(const Command& command, const RunLimits& limits, QObject* parent,
                              bool ownerOnlyFiles = false);

    // Ends every running child at once, without results: the program is
    // ending and nobody is to be asked anything more.
    static void endAll();

    // Starts the child; kinds call it once they are set up.
    void start();

protected:
    // For kinds whose set-up needs their own members first.
    explicit ChildJob(QObject* parent) : ChildJob(ChildSetup(), parent) {}
    void configure(ChildSetup setup);
    virtual RunResult interpret(const RunResult& result) { return result; }

private:
    void collect();
    void end(RunResult::End how);

    ChildSetup m_setup;
    class QProcess* m_process = nullptr;
    class QTimer* m_bound = nullptr;
    QByteArray m_collected;
    qint64 m_startedAt = 0;
    bool m_starting = false;
};
