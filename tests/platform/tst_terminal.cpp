// The interactive run in a real xterm, and opening files with the desktop.
#include "CommandRunner.h"
#include "ConsoleColors.h"
#include "GpgCommands.h"
#include "HelperStatus.h"
#include "Paths.h"
#include "SystemRunner.h"
#include "Terminal.h"
#include "TerminalScript.h"
#include "TestEnv.h"
#include "TestJobs.h"
#include "UserCommand.h"
#include "UserStore.h"
#include "X11.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

// Starts the command as a terminal job on a fresh SystemRunner and blocks in waitForJob until its
// result is in; the unique_ptr owns the returned job, so the job is deleted once the result has
// been taken.
RunResult runInTerminal(const Command& command)
{
    SystemRunner runner;
    std::unique_ptr<Job> job(runner.start(JobSpec::terminal(command), nullptr));
    return waitForJob(job.get());
}

// Same pattern with an open job; gives true only when the result counts as succeeded, so a file
// that does not exist yields false.
bool openWithDesktop(const QString& path)
{
    SystemRunner runner;
    std::unique_ptr<Job> job(runner.start(JobSpec::open(path), nullptr));
    return waitForJob(job.get()).succeeded();
}

// Processes whose command line holds `text`.
// Processes whose command line holds every one of `texts`.
QList<int> processesWith(const QStringList& texts)
{
    QList<int> pids;
    // Each process shows up as a directory named by its id; names that are not numbers fail toInt
    // and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        // The test process itself is never reported, whatever its command line holds.
        if (!number || pid == int(::getpid()))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A zombie has ended; only its parent has not looked yet.
        if (!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // cmdline separates arguments with NUL bytes; turning them into spaces lets contains()
        // search one joined line, so "gpg\0--edit-key\0/h" becomes "gpg --edit-key /h", and a text
        // may then also match across two arguments.
        const QString line = QString::fromUtf8(cmdline.readAll()).replace(QChar(0), QChar(' '));
        // A process counts only when all texts appear; an empty list matches every live process,
        // because all_of over nothing is true.
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const QString& text) { return line.contains(text); }))
            pids.append(pid);
    }
    return pids;
}

} // namespace

// Qt runs the slots in declaration order after initTestCase; all share one temporary home with
// test keys and one TestEnv, and a QSKIP in initTestCase skips every slot.
class TestTerminal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void consoleScheme();
    void gpgExitStatusComesBack();
    void failedGpgReportsItsStatus();
    void missingGpgOrTerminal();
    void consoleOverrideRestores();
    void openWithDesktop();
    void helperReportsTheRealStatus();
    void windowsRefuseInputDuringTerminalRun();
    void endingEndsTerminalAndGpg();

private:
    // The gpg home lies inside m_dir, so it is removed together with the fixture.
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QTemporaryDir m_dir;
    // Created only after an X server was found; the slots use it without a null check.
    std::unique_ptr<TestEnv> m_env;
};

void TestTerminal::initTestCase()
{
    if (!X11::available())
        QSKIP("needs an X server");
    m_env = std::make_unique<TestEnv>();
    // Fills the home with the test keys that later slots list, try to delete and change.
    QVERIFY(TestKeys::copyHome(home()));
}

void TestTerminal::consoleScheme()
{
    const Terminal::Colors colors = Terminal::fromScreenColors(ConsoleColors::GpgConsoleScheme);
    QCOMPARE(colors.background, QColor(255, 255, 255));
    QCOMPARE(colors.text, QColor(255, 0, 0));
    QCOMPARE(Terminal::fromScreenColors(0x07).text, QColor(192, 192, 192));
    // Each '/' of the folder becomes '_' and "_gpg" is appended under "\Console\", while spaces
    // stay: "/opt/praxis sw/gnupg" gives "\Console\_opt_praxis sw_gnupg_gpg".
    QCOMPARE(ConsoleColors::keyPath(QStringLiteral("/opt/praxis sw/gnupg")),
             QStringLiteral("\\Console\\_opt_praxis sw_gnupg_gpg"));

    const QStringList args = Terminal::terminalArguments(
        QStringLiteral("/opt/gpg"), colors, QStringLiteral("/tmp/s"), QStringLiteral("/opt/gpg"),
        {QStringLiteral("--edit-key"), QStringLiteral("a b")});
    // The title passed to -T is the first argument, and each option is checked together with the
    // value that follows it.
    QCOMPARE(args.mid(args.indexOf(QStringLiteral("-T")), 2),
             (QStringList{QStringLiteral("-T"), QStringLiteral("/opt/gpg")}));
    // The colours are written as lowercase #rrggbb, background first.
    QCOMPARE(args.mid(args.indexOf(QStringLiteral("-bg")), 4),
             (QStringList{QStringLiteral("-bg"), QStringLiteral("#ffffff"), QStringLiteral("-fg"),
                          QStringLiteral("#ff0000")}));
    // The program and its arguments come last, each one an argument of its own.
    QCOMPARE(args.mid(args.size() - 3),
             (QStringList{QStringLiteral("/opt/gpg"), QStringLiteral("--edit-key"),
                          QStringLiteral("a b")}));
}

void TestTerminal::gpgExitStatusComesBack()
{
    // The window stays responsive while the terminal runs.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    // A 20 ms timer counts ticks during the run; at least one tick proves that runInTerminal kept
    // the event loop turning instead of blocking it.
    ticker.start(20);

    const RunResult run = runInTerminal(GpgCommands(m_env->progDir(), home()).listPublicKeys());
    QVERIFY(run.succeeded());
    QVERIFY(ticks > 0);
}

void TestTerminal::failedGpgReportsItsStatus()
{
    // gpg fails at once; the terminal then waits for Enter so that the user
    // can read why, and gpg's own status comes back.
    TerminalScript terminal(m_env->progDir() + QStringLiteral("/gpg"), {QString()});
    // A zero-delay shot fires only once the event loop turns inside runInTerminal, so the script
    // answers the terminal, with its one empty answer, while the job is running.
    QTimer::singleShot(0, this, [&] { terminal.run(); });
    const RunResult run = runInTerminal(
        GpgCommands(m_env->progDir(), home()).deleteSecretKey(QStringLiteral("0BADC0DE")));
    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    QCOMPARE(run.end, RunResult::End::Exited);
    // Exit code 2 must be gpg's own status carried through the terminal, not the terminal's
    // status.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.succeeded());
}

void TestTerminal::missingGpgOrTerminal()
{
    QTemporaryDir empty;
    // An empty folder holds no gpg, so the job must not even start.
    QVERIFY(!runInTerminal(GpgCommands(empty.path(), home()).listPublicKeys()).started());

    Terminal::setTerminalProgram(empty.filePath(QStringLiteral("kein-terminal")));
    const bool started =
        runInTerminal(GpgCommands(m_env->progDir(), home()).listPublicKeys()).started();
    // The default is restored before the check, because a failing QVERIFY returns at once and
    // would leave the bad program set for later slots.
    Terminal::setTerminalProgram(QString());
    QVERIFY(!started);
}

void TestTerminal::consoleOverrideRestores()
{
    const QString gpgDir = m_env->progDir();
    {
        ConsoleColors::Override scheme(gpgDir, ConsoleColors::GpgConsoleScheme);
        // While the Override lives, the gpg folder's ScreenColors value is the scheme.
        QCOMPARE(ConsoleColors::screenColors(gpgDir), std::optional<int>(252));
    }
    // With no earlier value, ending the Override leaves no value at all.
    QCOMPARE(ConsoleColors::screenColors(gpgDir), std::optional<int>());

    // With an earlier value of 7, ending the Override must write 7 back instead of removing it.
    QVERIFY(
        UserStore::setInteger(ConsoleColors::keyPath(gpgDir), QStringLiteral("ScreenColors"), 7));
    {
        ConsoleColors::Override scheme(gpgDir, ConsoleColors::GpgConsoleScheme);
        QCOMPARE(ConsoleColors::screenColors(gpgDir), std::optional<int>(252));
    }
    QCOMPARE(ConsoleColors::screenColors(gpgDir), std::optional<int>(7));
}

void TestTerminal::openWithDesktop()
{
    // A desktop whose only program for text files records what it was asked
    // to open; one that stays open must not hold the caller.
    QTemporaryDir desk;
    const QString record = desk.filePath(QStringLiteral("opened.txt"));
    const QString viewer = desk.filePath(QStringLiteral("viewer"));
    QFile script(viewer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The viewer records its pid, appends its first argument to opened.txt and then execs sleep
    // 30, so it is still running when openWithDesktop has to return.
    script.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/viewer.pid\"\n"
                 "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\nexec sleep 30\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(desk.path()).mkpath(QStringLiteral("data/applications"));
    QFile entry(desk.filePath(QStringLiteral("data/applications/testviewer.desktop")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // %f hands the file path to the viewer as a single argument.
    entry.write("[Desktop Entry]\nType=Application\nName=Testviewer\nExec=" + viewer.toUtf8() +
                " %f\nMimeType=text/plain;\n");
    entry.close();
    QFile mimeapps(desk.filePath(QStringLiteral("data/applications/mimeapps.list")));
    QVERIFY(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\ntext/plain=testviewer.desktop\n");
    mimeapps.close();
    qputenv("XDG_DATA_HOME", desk.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", desk.filePath(QStringLiteral("data/applications")).toUtf8());
    // Without a current desktop, no desktop-specific association list takes precedence over
    // mimeapps.list.
    qunsetenv("XDG_CURRENT_DESKTOP");

    // The name holds a space, $(x) and quotes, so any shell expansion or word splitting along the
    // way would change the recorded path and fail the comparison below.
    const QString document = desk.filePath(QStringLiteral("Befund $(x) \"1\".txt"));
    QFile doc(document);
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write("Befund\n");
    doc.close();

    // Nothing of the opening stays behind in the temporary folder.
    QTemporaryDir temp;
    // Temporary files go to an empty folder, so anything the opening leaves behind shows up in the
    // isEmpty checks.
    qputenv("TMPDIR", temp.path().toUtf8());
    QVERIFY(::openWithDesktop(document));
    QVERIFY(QDir(temp.path()).isEmpty());
    // The viewer writes after openWithDesktop has returned, so the file is polled for.
    QTRY_VERIFY(QFile::exists(record));
    QFile opened(record);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(opened.readAll()).trimmed(), document);

    QVERIFY(!::openWithDesktop(desk.filePath(QStringLiteral("fehlt.txt"))));
    QVERIFY(QDir(temp.path()).isEmpty());
    qunsetenv("TMPDIR");
    // The viewer is still sleeping; its recorded pid is used to end it.
    QFile pidFile(desk.filePath(QStringLiteral("viewer.pid")));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    ::kill(pid_t(pidFile.readAll().trimmed().toInt()), SIGTERM);
}

// An ignored SIGCHLD, inherited from whoever started the helper, once let
// the kernel reap the program: the helper's wait failed and it reported
// "exit 0" for a program that had failed.
void TestTerminal::helperReportsTheRealStatus()
{
    QTemporaryDir dir;
    const QString status = dir.filePath(QStringLiteral("status"));
    QProcess helper;
    helper.setProgram(Terminal::execHelper());
    helper.setArguments(
        {status, QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exit 3")});
    // The modifier runs in the child between fork and exec, so the helper starts with SIGCHLD
    // ignored.
    helper.setChildProcessModifier([] { ::signal(SIGCHLD, SIG_IGN); });
    helper.start();
    QVERIFY(helper.waitForFinished(10000));
    // The helper's exit code mirrors the program's status, and the status file must agree with it.
    QCOMPARE(helper.exitCode(), 3);
    const HelperStatus reported = HelperStatus::read(status);
    QCOMPARE(reported.kind, HelperStatus::Exited);
    QCOMPARE(reported.value, 3);
}

// While gpg asks in its terminal, the program's windows take no input and
// windows that stay on top step back; afterwards both return.
void TestTerminal::windowsRefuseInputDuringTerminalRun()
{
    QWidget topmost;
    topmost.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    topmost.show();
    QVERIFY(QTest::qWaitForWindowExposed(&topmost));

    bool onTopDuringRun = true;
    bool enabledDuringRun = true;
    bool busyDuringRun = false;
    TerminalScript terminal(m_env->progDir() + QStringLiteral("/gpg"), {QString()});
    // Runs once the event loop turns inside runInTerminal and samples the state mid-run; the
    // defaults above are the opposite of what is expected, so a lambda that never ran fails the
    // checks.
    QTimer::singleShot(0, this, [&] {
        busyDuringRun = UserCommand::isBusy();
        onTopDuringRun = topmost.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        enabledDuringRun = topmost.isEnabled();
        terminal.run();
    });
    // The busy state brackets the run; afterwards every window and flag must be back as before.
    UserCommand::setBusy(true, JobSpec::Kind::Terminal);
    const RunResult run = runInTerminal(
        GpgCommands(m_env->progDir(), home()).deleteSecretKey(QStringLiteral("0BADC0DE")));
    UserCommand::setBusy(false, JobSpec::Kind::Terminal);
    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    QVERIFY(run.started());
    QVERIFY(busyDuringRun);
    QVERIFY(!onTopDuringRun);
    QVERIFY(!enabledDuringRun);
    QVERIFY(topmost.isEnabled());
    QVERIFY(topmost.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(topmost.isVisible());
    QVERIFY(!UserCommand::isBusy());
}

// The program is told to end while gpg waits at its prompt: terminal and
// gpg end with it, and no result comes that would carry a command on.
void TestTerminal::endingEndsTerminalAndGpg()
{
    SystemRunner runner;
    // The job is started directly, not through runInTerminal, so the test keeps the Job and can
    // watch its finished signal while nothing waits on it.
    std::unique_ptr<Job> job(runner.start(
        JobSpec::terminal(
            GpgCommands(m_env->progDir(), home()).changePassphrase(TestKeys::keyIdNoPass())),
        nullptr));
    QSignalSpy ended(job.get(), &Job::finished);
    // Waits up to 10 s for the terminal window to appear, looked up by the gpg path.
    const QString window = X11::waitForWindow(m_env->progDir() + QStringLiteral("/gpg"), 10000);
    QVERIFY(!window.isEmpty());
    // Only this test's gpg: other tests may change a passphrase meanwhile.
    const QStringList ourGpg = {QStringLiteral("--edit-key"), home()};
    QTRY_VERIFY(!processesWith(ourGpg).isEmpty());

    // Ends all child jobs while gpg still sits at its passphrase prompt.
    ChildJob::endAll();
    QTRY_VERIFY_WITH_TIMEOUT(processesWith(ourGpg).isEmpty(), 10000);
    // Each try waits 100 ms for the window; polling goes on until none is left.
    QTRY_VERIFY_WITH_TIMEOUT(
        X11::waitForWindow(m_env->progDir() + QStringLiteral("/gpg"), 100).isEmpty(), 10000);
    // A short grace period, so that a late finished signal would still be counted.
    QTest::qWait(300);
    QCOMPARE(ended.size(), 0);
}

QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
