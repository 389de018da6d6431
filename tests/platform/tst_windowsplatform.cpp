// The Windows layer under Wine: gpg in a console window of its own, titled
// so that it takes the colours kept for it; the shell's "open" and what it
// says; the process snapshot; the lock of the user's session and its knock.
#include "ComputerInstance.h"
#include "ConsoleColors.h"
#include "InstanceLock.h"
#include "ProcessList.h"
#include "SystemRunner.h"
#include "TestJobs.h"
#include "UserStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <windows.h>

#include <tlhelp32.h>

Q_DECLARE_METATYPE(RunResult::End)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

const QString ScreenColors = QStringLiteral("ScreenColors");
const char* const HoldLock = "--hold-lock";
const char* const OlderCopy = "--older-copy";

RunResult run(const JobSpec& spec)
{
    SystemRunner runner;
    std::unique_ptr<Job> job(runner.start(spec, nullptr));
    return waitForJob(job.get());
}

// This test program again, holding the lock at `path` until knocked at.
bool startHolder(QProcess* holder, const QString& path)
{
    holder->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(HoldLock), path});
    return holder->waitForReadyRead(30000) && holder->readLine().trimmed() == "held";
}

// Wine shows an opened folder in a file manager of its own, a child of
// ours, which would hold the test's output open after the test: it goes.
void endOwnChildren()
{
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != ::GetCurrentProcessId())
            continue;
        if (const HANDLE child = ::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
            ::TerminateProcess(child, 0);
            ::CloseHandle(child);
        }
    }
    ::CloseHandle(snapshot);
}

// The modes of the copies started above; the test itself otherwise.
int holdLock(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstanceLock lock(QString::fromLocal8Bit(argv[2]));
    if (!lock.isHeld() || !lock.listenForKnocks([](const QStringList& documents) {
            std::puts(qPrintable(QStringLiteral("knocked ") + documents.join(QLatin1Char('|'))));
            std::fflush(stdout);
            QCoreApplication::quit();
        }))
        return 3;
    std::puts("held");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestWindowsPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void consoleKey_data();
    void consoleKey();
    void consoleRun_data();
    void consoleRun();
    void consoleIsTitledAndColoured_data();
    void consoleIsTitledAndColoured();
    void shellOpen_data();
    void shellOpen();
    void processSnapshot();
    void lockInOneProcess();
    void lockAcrossProcesses();

private:
    QTemporaryDir m_dir;
};

void TestWindowsPlatform::consoleKey_data()
{
    QTest::addColumn<QString>("gpgDir");
    QTest::addColumn<QString>("key");
    QTest::newRow("installed") << QStringLiteral("C:/Program Files/Sigilla/gpg")
                               << QStringLiteral("\\Console\\C:_Program Files_Sigilla_gpg_gpg.exe");
    QTest::newRow("written natively")
        << QStringLiteral("C:\\Program Files\\GnuPG")
        << QStringLiteral("\\Console\\C:_Program Files_GnuPG_gpg.exe");
    QTest::newRow("short") << QStringLiteral("C:\\GnuPG")
                           << QStringLiteral("\\Console\\C:_GnuPG_gpg.exe");
}

// The key is the one the console reads for the title gpg's console gets.
void TestWindowsPlatform::consoleKey()
{
    QFETCH(QString, gpgDir);
    QFETCH(QString, key);
    QCOMPARE(ConsoleColors::keyPath(gpgDir), key);
    QString title = ConsoleColors::consoleTitle(gpgDir + QStringLiteral("/gpg"));
    QCOMPARE(QStringLiteral("\\Console\\") + title.replace(QLatin1Char('\\'), QLatin1Char('_')),
             key);
}

void TestWindowsPlatform::consoleRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<RunResult::End>("end");
    QTest::addColumn<int>("exitCode");
    const QString gpg = QCoreApplication::applicationDirPath() + QStringLiteral("/gpg/gpg");
    const QString home = m_dir.path();
    QTest::newRow("gpg ends well")
        << gpg << QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--version")}
        << RunResult::End::Exited << 0;
    QTest::newRow("gpg refuses") << gpg
                                 << QStringList{QStringLiteral("--homedir"), home,
                                                QStringLiteral("--kein-befehl")}
                                 << RunResult::End::Exited << 2;
    QTest::newRow("no gpg") << m_dir.filePath(QStringLiteral("fehlt/gpg"))
                            << QStringList{QStringLiteral("--version")}
                            << RunResult::End::NotStarted << -1;
}

// gpg's own exit code is the result of its console run.
void TestWindowsPlatform::consoleRun()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(RunResult::End, end);
    QFETCH(int, exitCode);
    QList<CommandArg> args;
    for (const QString& argument : arguments)
        args.append(plainArg(argument));
    const RunResult result = run(JobSpec::terminal(Command(program, args)));
    QCOMPARE(result.end, end);
    QCOMPARE(result.exitCode, exitCode);
}

void TestWindowsPlatform::consoleIsTitledAndColoured_data()
{
    QTest::addColumn<std::optional<int>>("before");
    QTest::newRow("nothing kept") << std::optional<int>();
    QTest::newRow("the user's own") << std::optional<int>(0x1e);
}

// Under the scheme the console of a program named gpg in a folder is titled
// with its path and drawn red on white; afterwards the key is as it was.
void TestWindowsPlatform::consoleIsTitledAndColoured()
{
    QFETCH(std::optional<int>, before);
    const QString gpgDir =
        QCoreApplication::applicationDirPath() + QStringLiteral("/console-probe");
    const QString key = ConsoleColors::keyPath(gpgDir);
    if (before)
        QVERIFY(UserStore::setInteger(key, ScreenColors, *before));
    else
        QVERIFY(UserStore::removeValue(key, ScreenColors));

    const QString program = gpgDir + QStringLiteral("/gpg");
    const QString report = m_dir.filePath(QStringLiteral("console.txt"));
    RunResult result;
    {
        ConsoleColors::Override scheme(gpgDir, ConsoleColors::GpgConsoleScheme);
        result = run(JobSpec::terminal(Command(
            program, {plainArg(QDir::toNativeSeparators(report)), plainArg(QStringLiteral("7"))})));
    }
    QCOMPARE(result.end, RunResult::End::Exited);
    QCOMPARE(result.exitCode, 7);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), ConsoleColors::consoleTitle(program));
    QCOMPARE(lines.value(1), QString::number(ConsoleColors::GpgConsoleScheme));
    QCOMPARE(ConsoleColors::screenColors(gpgDir), before);
}

void TestWindowsPlatform::shellOpen_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("exitCode");
    const QString unknown = m_dir.filePath(QStringLiteral("befund.sigilla-unbekannt"));
    QFile file(unknown);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    file.close();
    QTest::newRow("folder") << m_dir.path() << 0;
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("fehlt.pdf")) << 2;
    QTest::newRow("no program for it") << unknown << 3;
}

// The shell's answer in xdg-open's statuses, from the event loop.
void TestWindowsPlatform::shellOpen()
{
    QFETCH(QString, path);
    QFETCH(int, exitCode);
    const RunResult result = run(JobSpec::open(path));
    endOwnChildren();
    QCOMPARE(result.end, RunResult::End::Exited);
    QCOMPARE(result.exitCode, exitCode);
}

// Copies of the program count by their image path, without regard to case
// or spelling; a program of the same name elsewhere does not. Only older
// copies count against a start.
void TestWindowsPlatform::processSnapshot()
{
    const QString own = QCoreApplication::applicationFilePath();
    QCOMPARE(ProcessList::count(own), 1);
    QCOMPARE(ProcessList::count(QDir::toNativeSeparators(own).toUpper()), 1);
    QCOMPARE(ProcessList::count(m_dir.filePath(QFileInfo(own).fileName())), 0);
    QVERIFY(!ProcessList::olderCopyOf(own));
    QCOMPARE(ComputerInstance(own).holder(), ComputerInstance::Holder::This);

    QProcess newer;
    QVERIFY(startHolder(&newer, m_dir.filePath(QStringLiteral("snapshot.lock"))));
    QCOMPARE(ProcessList::count(own), 2);
    QVERIFY(!ProcessList::olderCopyOf(own));
    // The newer copy finds this one, whose session is its user's own.
    QProcess newest;
    newest.start(own, {QString::fromLatin1(OlderCopy), own});
    QVERIFY(newest.waitForFinished(30000));
    QCOMPARE(newest.exitCode(), int(ComputerInstance::Holder::SameUser));
    newer.kill();
    QVERIFY(newer.waitForFinished(30000));
}

void TestWindowsPlatform::lockInOneProcess()
{
    const QString path = m_dir.filePath(QStringLiteral("toolbox.lock"));
    int knocks = 0;
    {
        InstanceLock first(path);
        QVERIFY(first.isHeld() && !first.isHeldElsewhere());
        const InstanceLock second(path);
        QVERIFY(!second.isHeld() && second.isHeldElsewhere());
        // The same file by another spelling is the same lock.
        QVERIFY(InstanceLock(QDir::toNativeSeparators(path).toUpper()).isHeldElsewhere());
        QVERIFY(!second.knockAtHolder());
        QVERIFY(first.listenForKnocks([&knocks](const QStringList&) { ++knocks; }));
        QVERIFY(second.knockAtHolder());
        QTRY_COMPARE(knocks, 1);
    }
    const InstanceLock next(path);
    QVERIFY(next.isHeld());
    QVERIFY(!next.knockAtHolder());
    QVERIFY(!QFile::exists(path));
}

// Another start of the toolbox finds the holder and knocks at it; a holder
// killed outright leaves the lock free.
void TestWindowsPlatform::lockAcrossProcesses()
{
    const QString path = m_dir.filePath(QStringLiteral("across.lock"));
    QProcess holder;
    QVERIFY(startHolder(&holder, path));
    QVERIFY(InstanceLock(path).isHeldElsewhere());
    // The knock hands over the document of the start that knocked.
    QVERIFY(InstanceLock(path).knockAtHolder(QStringLiteral("C:/Befunde/Brief & Co.pdf.gpg")));
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.readAll().trimmed(), QByteArray("knocked C:/Befunde/Brief & Co.pdf.gpg"));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(InstanceLock(path).isHeld());

    QProcess killed;
    QVERIFY(startHolder(&killed, path));
    QVERIFY(InstanceLock(path).isHeldElsewhere());
    killed.kill();
    QVERIFY(killed.waitForFinished(30000));
    QVERIFY(InstanceLock(path).isHeld());
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], HoldLock) == 0)
        return holdLock(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], OlderCopy) == 0)
        return int(ComputerInstance(QString::fromLocal8Bit(argv[2])).holder());
    QCoreApplication app(argc, argv);
    TestWindowsPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowsplatform.moc"
