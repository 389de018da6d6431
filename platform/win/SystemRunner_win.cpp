#include "SystemRunner.h"

#include "ConsoleColors.h"
#include "Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <string>

namespace {

// gpg itself in a new console window titled with its path, so the console
// takes the colours kept for that title. The output is the user's to read;
// gpg's exit code is the result.
ChildSetup consoleSetup(const Command& command)
{
    ChildSetup setup;
    setup.program = command.program();
    setup.arguments = command.arguments();
    setup.logText = QStringLiteral("(console) ") + command.text();
    setup.captureOutput = false;
    setup.newConsole = true;
    setup.consoleTitle = ConsoleColors::consoleTitle(command.program());
    // The user takes the time the passphrase needs.
    setup.timeoutMs = -1;
    return setup;
}

struct Console
{
    QPointer<ChildJob> job;
    QString title;
};

QList<Console>& consoles()
{
    static QList<Console> running;
    return running;
}

// What the shell said, in xdg-open's statuses, which the callers know:
// 0 opened, 2 no such file or folder, 3 no program for it, 4 failed.
int shellOpen(const QString& path)
{
    // A handler may be a COM object; this thread is the shell's alone.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof(request);
    // ShellExecute's own behaviour: the shell shows no error of its own, the
    // caller tells the user. The thread ends right after, so the shell
    // finishes its work before it returns.
    request.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    request.lpVerb = L"open";
    request.lpFile = file.c_str();
    request.nShow = SW_SHOWNORMAL;
    const bool executed = ::ShellExecuteExW(&request) != FALSE;
    const DWORD error = executed ? ERROR_SUCCESS : ::GetLastError();
    const auto shellResult = reinterpret_cast<quintptr>(request.hInstApp);
    if (SUCCEEDED(com))
        ::CoUninitialize();

    // More than 32 is success, as ShellExecute has always answered.
    if (executed && shellResult > 32)
        return 0;
    if (shellResult == SE_ERR_FNF || shellResult == SE_ERR_PNF || error == ERROR_FILE_NOT_FOUND ||
        error == ERROR_PATH_NOT_FOUND)
        return 2;
    if (shellResult == SE_ERR_NOASSOC || shellResult == SE_ERR_ASSOCINCOMPLETE ||
        error == ERROR_NO_ASSOCIATION)
        return 3;
    return 4;
}

class ShellOpenThread final : public QThread
{
public:
    explicit ShellOpenThread(QString path) : m_path(std::move(path)) {}
    // Read once the thread has finished.
    int status() const { return m_status; }

private:
    void run() override { m_status = shellOpen(m_path); }

    const QString m_path;
    int m_status = 4;
};

// The shell may take its time over a handler that is slow to answer (a
// network folder, a program started through DDE); it does so on a thread of
// its own while the windows go on. The shell's work outlives a job deleted
// meanwhile: the thread then only goes away.
class OpenJob final : public Job
{
public:
    OpenJob(const QString& path, QObject* parent) : Job(parent)
    {
        m_logText = QStringLiteral("ShellExecute open \"") + path + QLatin1Char('"');
        m_started.start();
        auto* worker = new ShellOpenThread(path);
        connect(worker, &QThread::finished, this, [this, worker] { report(worker->status()); });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
    }

    bool isRunning() const override { return m_running; }

private:
    void report(int status)
    {
        m_running = false;
        RunResult result;
        result.end = RunResult::End::Exited;
        result.exitCode = status;
        qCInfo(lcGpg).noquote() << m_logText << "->" << QStringLiteral("exit %1").arg(status)
                                << "in" << m_started.elapsed() << "ms";
        Q_EMIT finished(result);
    }

    QString m_logText;
    QElapsedTimer m_started;
    bool m_running = true;
};

} // namespace

bool AskingWindows::bringToFront()
{
    bool brought = false;
    for (const Console& console : std::as_const(consoles())) {
        const ChildJob* job = console.job.data();
        if (job == nullptr || !job->isRunning())
            continue;
        // The console is found by the title it was given.
        const HWND window = ::FindWindowW(nullptr, console.title.toStdWString().c_str());
        if (!window)
            continue;
        if (::IsIconic(window))
            ::ShowWindow(window, SW_RESTORE);
        brought = ::SetForegroundWindow(window) || brought;
    }
    return brought;
}

Job* SystemRunner::start(const JobSpec& spec, QObject* parent)
{
    switch (spec.kind) {
    case JobSpec::Kind::Captured:
        return ChildJob::captured(spec.command, spec.limits, parent, spec.ownerOnlyFiles);
    case JobSpec::Kind::Terminal: {
        const ChildSetup setup = consoleSetup(spec.command);
        auto* job = new ChildJob(setup, parent);
        consoles().removeIf([](const Console& console) { return console.job.isNull(); });
        consoles().append({job, setup.consoleTitle});
        job->start();
        return job;
    }
    case JobSpec::Kind::Open:
        return new OpenJob(spec.path, parent);
    }
    return nullptr;
}
