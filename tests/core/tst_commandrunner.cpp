// The captured run and the form of every command line.
#include "CommandRunner.h"
#include "GpgCommands.h"
#include "Job.h"
#include "TestEnv.h"
#include "TestJobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Registers Command as a metatype so it can fill the QTest data columns below.
Q_DECLARE_METATYPE(Command)

class TestCommandRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandText_data();
    void commandText();
    void hostileHomeDirIsOneArgument();
    void capturedOutput_data();
    void capturedOutput();
    void missingProgramIsNotStarted();
    void largeOutputCapturedWhole();
    void howTheRunEnded();
    void timeoutEndsTheProgram();
    void endlessOutputIsCut();
    void childHasNoTerminal();
    void eventLoopTurnsWhileWaiting();
    void runWithoutWaitingEndsAlike_data();
    void runWithoutWaitingEndsAlike();
    void outputArrivesBeforeTheEnd();
    void utf8Environment_data();
    void utf8Environment();
    void askingGpgFailsAtOnce();
};

// The expected strings match those in tst_callcmd, but here each Command comes from a GpgCommands
// method. These rows therefore pin down which arguments each method adds.
void TestCommandRunner::commandText_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parameters");

    const QString g = QStringLiteral("/opt/praxis sw/gnupg");
    const QString h = QStringLiteral("/home/empfang/.config/gnupg");
    const QString key = QStringLiteral("19C6618C");
    const QString prefix = QStringLiteral("\"/opt/praxis sw/gnupg/gpg\" ");

    // Every GpgCommands method builds on the program directory g and the home h; the home comes
    // out as the leading --homedir argument.
    const GpgCommands gpg(g, h);
    auto row = [&](const char* name, const Command& command, const QString& parameters) {
        QTest::newRow(name) << command << prefix + parameters << parameters;
    };
    const QString home = QStringLiteral("--homedir \"") + h + QStringLiteral("\"");
    row("public listing", gpg.listPublicKeys(), home + QStringLiteral(" --list-keys"));
    row("secret listing", gpg.listSecretKeys(), home + QStringLiteral(" --list-secret-keys"));
    // listSecretKey adds the key id after --list-secret-keys, which listSecretKeys leaves out.
    row("one secret key", gpg.listSecretKey(key),
        home + QStringLiteral(" --list-secret-keys 19C6618C"));
    row("fingerprint", gpg.fingerprint(key), home + QStringLiteral(" --fingerprint 19C6618C"));
    row("delete secret", gpg.deleteSecretKey(key),
        home + QStringLiteral(" --delete-secret-key 19C6618C"));
    // deletePublicKey adds --batch --yes in front of --delete-key, while deleteSecretKey adds
    // neither.
    row("delete public", gpg.deletePublicKey(key),
        home + QStringLiteral(" --batch --yes --delete-key 19C6618C"));
    row("change passphrase", gpg.changePassphrase(key),
        home + QStringLiteral(" --edit-key 19C6618C passwd"));
    row("import", gpg.importKeys(QStringLiteral("/media/stick/k.asc")),
        home + QStringLiteral(" --import \"/media/stick/k.asc\""));
    row("public export",
        gpg.exportPublicKey(key, h + QStringLiteral("/export/19C6618C_pubkey.asc")),
        home + QStringLiteral(" -o \"") + h +
            QStringLiteral("/export/19C6618C_pubkey.asc\" --export 19C6618C"));
    // The output file comes first as a quoted -o argument, and --armor applies only to the secret
    // export.
    row("secret export",
        gpg.exportSecretKey(key, h + QStringLiteral("/export/19C6618C_sec_key.asc")),
        home + QStringLiteral(" -o \"") + h +
            QStringLiteral("/export/19C6618C_sec_key.asc\" --armor --export-secret-key 19C6618C"));
    row("generation", gpg.generateKey(h + QStringLiteral("/create.txt")),
        home + QStringLiteral(" --batch --gen-key \"") + h + QStringLiteral("/create.txt\""));
    row("office key import", gpg.importKeys(g + QStringLiteral("/sign_key.asc")),
        home + QStringLiteral(" --import \"") + g + QStringLiteral("/sign_key.asc\""));
    // This uses --list-key, not --list-keys as in the first row.
    row("listing after generation", gpg.listKeysAfterGeneration(),
        home + QStringLiteral(" --list-key"));
    // decrypt takes the encrypted file first and the target second, but the line puts --output and
    // the target first.
    row("decryption",
        gpg.decrypt(QStringLiteral("/tmp/Konto auszug.pdf.gpg"),
                    QStringLiteral("/home/empfang/Ausgabe/KTO_x.pdf")),
        home + QStringLiteral(" --output \"/home/empfang/Ausgabe/KTO_x.pdf\" --decrypt "
                              "\"/tmp/Konto auszug.pdf.gpg\""));
}

void TestCommandRunner::commandText()
{
    QFETCH(Command, command);
    QFETCH(QString, text);
    QFETCH(QString, parameters);
    QCOMPARE(command.text(), text);
    QCOMPARE(command.programText(), QStringLiteral("\"/opt/praxis sw/gnupg/gpg\""));
    QCOMPARE(command.parameterText(), parameters);
}

// A value that would break a command line made of text arrives as one
// argument, and nothing in it is run.
void TestCommandRunner::hostileHomeDirIsOneArgument()
{
#ifdef Q_OS_WIN
    // QSKIP ends the test here, so the rest runs only where the shell script can run.
    QSKIP("the recording gpg is a shell script");
#endif
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("a \"b\" $(touch pwned); c\nd äöü"));
    QVERIFY(TestKeys::copyHome(home));
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    installRecordingGpg(dir.path(), log);

    // runCaptured waits for the end and returns a RunResult, whose lines hold stdout and stderr
    // together.
    const RunResult run = runCaptured(GpgCommands(dir.path(), home).listPublicKeys());
    QVERIFY(run.succeeded());

    const QList<QStringList> calls = recordedCalls(log);
    QCOMPARE(calls.size(), 1);
    // The hostile home must arrive as one argument equal to the original string.
    QCOMPARE(calls.first(),
             (QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--list-keys")}));
    QVERIFY(run.lines.join(QLatin1Char('\n')).contains(QLatin1String(TestKeys::WithPassEmail)));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

namespace {
// Runs the script with /bin/sh -c. As a quotedArg the whole script stays one argument.
Command shell(const QString& script)
{
    return Command(QStringLiteral("/bin/sh"), {plainArg(QStringLiteral("-c")), quotedArg(script)});
}
} // namespace

void TestCommandRunner::capturedOutput_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("nothing") << QStringLiteral("true") << QStringList{};
    QTest::newRow("trailing break adds no line")
        << QStringLiteral("printf 'a\\nb\\n'")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("CR, LF and CR LF; empty line kept")
        << QStringLiteral("printf 'a\\r\\nb\\rc\\n\\nd'")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString(),
                       QStringLiteral("d")};
    QTest::newRow("stdout and stderr in the order written")
        << QStringLiteral("echo eins; echo zwei >&2; echo drei; echo vier >&2")
        << QStringList{QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei"),
                       QStringLiteral("vier")};
    QTest::newRow("umlauts") << QStringLiteral("echo 'Schlüssel für Müller'")
                             << QStringList{QStringLiteral("Schlüssel für Müller")};
}

void TestCommandRunner::capturedOutput()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    const RunResult run = runCaptured(shell(script));
    QVERIFY(run.succeeded());
    // The lines must match exactly, including the empty line and the merged stderr.
    QCOMPARE(run.lines, lines);
}

// Besides started() being false, no lines are reported when the program cannot be started.
void TestCommandRunner::missingProgramIsNotStarted()
{
    QTemporaryDir empty;
    const RunResult missing = runCaptured(GpgCommands(empty.path(), empty.path()).listPublicKeys());
    QVERIFY(!missing.started());
    QVERIFY(missing.lines.isEmpty());

    // A gpg that exists but may not be executed is just as missing.
    QFile notExecutable(empty.filePath(QStringLiteral("gpg")));
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    QVERIFY(!runCaptured(GpgCommands(empty.path(), empty.path()).listPublicKeys()).started());
}

void TestCommandRunner::largeOutputCapturedWhole()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    // 200000 lines of 32 bytes are 6,400,000 bytes. "Ende" goes to stderr after head has finished,
    // so it is the last line.
    const RunResult run = runCaptured(shell(
        QStringLiteral("yes 'Zeile mit etwas Text 0123456789' | head -n 200000; echo Ende >&2")));
    QCOMPARE(run.lines.size(), 200001);
    QCOMPARE(run.lines.at(199999), QStringLiteral("Zeile mit etwas Text 0123456789"));
    QCOMPARE(run.lines.last(), QStringLiteral("Ende"));
}

void TestCommandRunner::howTheRunEnded()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    // A non-zero exit counts as Exited, with the code kept and the output still captured.
    const RunResult failed = runCaptured(shell(QStringLiteral("echo kaputt; exit 3")));
    QCOMPARE(failed.end, RunResult::End::Exited);
    QCOMPARE(failed.exitCode, 3);
    QVERIFY(failed.started() && !failed.succeeded());
    QCOMPARE(failed.lines, QStringList{QStringLiteral("kaputt")});

    // The shell sends SIGKILL to itself, and this must be reported as Crashed, not as an exit
    // code.
    const RunResult killed = runCaptured(shell(QStringLiteral("kill -9 $$")));
    QCOMPARE(killed.end, RunResult::End::Crashed);
    QVERIFY(!killed.succeeded());
}

void TestCommandRunner::timeoutEndsTheProgram()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    // RunLimits is {timeout in ms, byte limit}. The rows here run normally with 0, so 0 sets no
    // bound.
    const RunResult run =
        runCaptured(shell(QStringLiteral("echo angefangen; exec sleep 60")), {1000, 0});
    QCOMPARE(run.end, RunResult::End::TimedOut);
    QVERIFY(!run.succeeded());
    QCOMPARE(run.lines,
             (QStringList{QStringLiteral("angefangen"), CommandRunner::timeoutLine(1000)}));
    // 300000 ms must be written as "5 Minuten".
    QVERIFY(CommandRunner::timeoutLine(5 * 60 * 1000).contains(QLatin1String("5 Minuten")));
}

// A gpg gone wild must not take the program's memory with it.
void TestCommandRunner::endlessOutputIsCut()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    // Only the 1 MiB byte bound is set here; with timeout 0 the run ends by TooMuchOutput and not
    // by time.
    const RunResult run = runCaptured(shell(QStringLiteral("exec yes Endlos")), {0, 1024 * 1024});
    QCOMPARE(run.end, RunResult::End::TooMuchOutput);
    QCOMPARE(run.lines.last(), CommandRunner::outputLimitLine());
    // Each "Endlos" line is 7 bytes, so 1048576 bytes hold at most 149796 whole lines. The 2 extra
    // lines allow for one cut line and the limit line.
    QVERIFY(run.lines.size() <= 1024 * 1024 / 7 + 2);
}

// Checked in the child itself: no controlling terminal, a session of its own.
void TestCommandRunner::childHasNoTerminal()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    // Fields 6 and 7 of the stat line: session and controlling terminal.
    const RunResult run =
        runCaptured(shell(QStringLiteral("echo $$; cut -d' ' -f6,7 /proc/self/stat")));
    QVERIFY(run.succeeded());
    QCOMPARE(run.lines.size(), 2);
    const QStringList sessionAndTty = run.lines.at(1).split(QLatin1Char(' '));
    // The session id equals the shell's pid only when the shell leads its own session.
    QCOMPARE(sessionAndTty.value(0), run.lines.at(0)); // the shell leads its own session
    // A terminal number of 0 means no controlling terminal.
    QCOMPARE(sessionAndTty.value(1), QStringLiteral("0"));
}

// A slow gpg must not freeze the windows: timers (and with them painting)
// go on while a job runs.
void TestCommandRunner::eventLoopTurnsWhileWaiting()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    // The timer fires every 20 ms. The child sleeps 0.5 s, so ticks can only grow if runCaptured
    // keeps the event loop running while it waits.
    ticker.start(20);
    const RunResult run = runCaptured(shell(QStringLiteral("sleep 0.5; echo fertig")));
    QVERIFY(run.succeeded());
    QVERIFY(ticks > 0);
}

// The rows cover each way a run can end, including a program path that does not exist and an empty
// program.
void TestCommandRunner::runWithoutWaitingEndsAlike_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("maxBytes");
    QTest::newRow("output, stderr merged")
        << shell(QStringLiteral("echo eins; echo zwei >&2")) << 0 << 0;
    QTest::newRow("exit status") << shell(QStringLiteral("echo kaputt; exit 3")) << 0 << 0;
    QTest::newRow("crash") << shell(QStringLiteral("kill -9 $$")) << 0 << 0;
    QTest::newRow("time bound") << shell(QStringLiteral("echo angefangen; exec sleep 60")) << 1000
                                << 0;
    QTest::newRow("output bound") << shell(QStringLiteral("exec yes Endlos")) << 0 << 64 * 1024;
    // "ja" is printed only if the session equals the shell's pid and the terminal number is 0.
    QTest::newRow("no terminal, own session")
        << shell(
               QStringLiteral("test \"$(cut -d' ' -f6,7 /proc/self/stat)\" = \"$$ 0\" && echo ja"))
        << 0 << 0;
    QTest::newRow("missing program") << Command(QStringLiteral("/nonexistent/gpg"), {}) << 0 << 0;
    QTest::newRow("no program") << Command(QString(), {}) << 0 << 0;
}

// Every end is reported once through the signal, and never from inside
// the start: a window may start a job before it is set up. Two jobs of the
// same command end alike.
void TestCommandRunner::runWithoutWaitingEndsAlike()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    QFETCH(Command, command);
    QFETCH(int, timeoutMs);
    QFETCH(int, maxBytes);
    // Both runs use the same limits, so their ends can be compared field by field.
    const RunLimits limits{timeoutMs, maxBytes};
    const RunResult waited = runCaptured(command, limits);

    // With a null parent, the unique_ptr alone owns the job and deletes it at the end of the test.
    std::unique_ptr<ChildJob> run(ChildJob::captured(command, limits, nullptr));
    // The spy is attached only after captured() has returned. A signal sent during the start would
    // be missed, so the count of 0 on the next line shows there was none, even for the rows that
    // cannot start.
    QSignalSpy ended(run.get(), &Job::finished);
    QCOMPARE(ended.size(), 0);
    // The time-bound row needs 1 s. 20 s leaves room on a slow machine.
    QVERIFY(ended.wait(20000));
    QVERIFY(!run->isRunning());
    // The first argument of finished carries the RunResult.
    const auto result = ended.takeFirst().at(0).value<RunResult>();
    QCOMPARE(result.end, waited.end);
    QCOMPARE(result.exitCode, waited.exitCode);
    QCOMPARE(result.lines, waited.lines);
    // After the first signal has been taken, none may be left: the end is reported exactly once.
    QCOMPARE(ended.size(), 0);
}

// A window may show the output while the child is still on its way out.
void TestCommandRunner::outputArrivesBeforeTheEnd()
{
#ifdef Q_OS_WIN
    QSKIP("the child is a POSIX shell script");
#endif
    QTemporaryDir dir;
    const QString gate = dir.filePath(QStringLiteral("weiter"));
    // The child prints "eins", then polls every 20 ms until the gate file exists, and only then
    // prints "zwei".
    std::unique_ptr<ChildJob> run(ChildJob::captured(
        shell(QStringLiteral("echo eins; while [ ! -e '%1' ]; do sleep 0.02; done; echo zwei")
                  .arg(gate)),
        {}, nullptr));
    QSignalSpy arrived(run.get(), &Job::outputArrived);
    QSignalSpy ended(run.get(), &Job::finished);
    // The first outputArrived must come while the child is still waiting at the gate.
    QVERIFY(arrived.wait(10000));
    QVERIFY(run->isRunning());
    QCOMPARE(arrived.last().at(0).toStringList(), QStringList{QStringLiteral("eins")});

    // Opening the file for writing creates it, which lets the child's loop go on.
    QFile go(gate);
    QVERIFY(go.open(QIODevice::WriteOnly));
    QVERIFY(ended.wait(10000));
    const QStringList all{QStringLiteral("eins"), QStringLiteral("zwei")};
    // The last signal carries both lines, so each outputArrived holds all lines so far, not only
    // the new ones.
    QCOMPARE(arrived.last().at(0).toStringList(), all);
    QCOMPARE(ended.takeFirst().at(0).value<RunResult>().lines, all);
}

void TestCommandRunner::utf8Environment_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("expected");
    const QStringList other{QStringLiteral("HOME=/h")};
    QTest::newRow("UTF-8 already")
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8"), other.first()}
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8"), other.first()};
    // With no locale set, only LC_CTYPE=C.UTF-8 is added at the end. Other variables keep their
    // place.
    QTest::newRow("nothing set") << other
                                 << QStringList{other.first(), QStringLiteral("LC_CTYPE=C.UTF-8")};
    // A LANG in another character set is kept for its language, and LC_CTYPE=C.UTF-8 overrides
    // just the character type.
    QTest::newRow("Latin-1 LANG keeps the language")
        << QStringList{QStringLiteral("LANG=de_DE.ISO-8859-1")}
        << QStringList{QStringLiteral("LANG=de_DE.ISO-8859-1"), QStringLiteral("LC_CTYPE=C.UTF-8")};
    // LC_ALL overrides every category, so it is removed and spread into the single categories with
    // its value C. An earlier LC_MESSAGES is replaced, and the character type alone becomes
    // C.UTF-8. QCOMPARE also fixes the order.
    QTest::newRow("LC_ALL=C becomes every category but the character type")
        << QStringList{QStringLiteral("LC_ALL=C"), QStringLiteral("LC_MESSAGES=de_DE.UTF-8")}
        << QStringList{QStringLiteral("LC_MESSAGES=C"), QStringLiteral("LC_COLLATE=C"),
                       QStringLiteral("LC_NUMERIC=C"),  QStringLiteral("LC_TIME=C"),
                       QStringLiteral("LC_MONETARY=C"), QStringLiteral("LC_CTYPE=C.UTF-8")};
}

void TestCommandRunner::utf8Environment()
{
#ifdef Q_OS_WIN
    QSKIP("no locales there: the environment passes unchanged");
#endif
    QFETCH(QStringList, environment);
    QFETCH(QStringList, expected);
    QCOMPARE(CommandRunner::utf8Environment(environment), expected);
}

// gpg asks on /dev/tty; without a terminal of its own it must give up at
// once instead of waiting for an answer that cannot come.
void TestCommandRunner::askingGpgFailsAtOnce()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(TestKeys::copyHome(home));
    const QString plain = dir.filePath(QStringLiteral("brief.txt"));
    const QString encrypted = plain + QStringLiteral(".gpg");
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Befund\n");
    file.close();
    int code = -1;
    // The file is encrypted to the key that has a passphrase; --trust-model always lets gpg use
    // that key without a trust check.
    runGpg1(home,
            {QStringLiteral("--trust-model"), QStringLiteral("always"), QStringLiteral("-o"),
             encrypted, QStringLiteral("-r"), TestKeys::keyIdWithPass(),
             QStringLiteral("--encrypt"), plain},
            &code);
    QCOMPARE(code, 0);

#ifdef Q_OS_WIN
    // The build puts gpg.exe beside the tests.
    const QString gpg = QCoreApplication::applicationDirPath() + QStringLiteral("/gpg/gpg.exe");
#else
    const QString gpg = QStringLiteral("gpg1");
#endif
    const RunResult run =
        runCaptured(Command(gpg, {plainArg(QStringLiteral("--homedir")), quotedArg(home),
                                  plainArg(QStringLiteral("-o")),
                                  quotedArg(dir.filePath(QStringLiteral("out.txt"))),
                                  plainArg(QStringLiteral("--decrypt")), quotedArg(encrypted)}),
                    {60000, 0});
    // The run has to end by gpg's own exit, not by the time bound. On failure, the message shows
    // the captured lines.
    QVERIFY2(run.end == RunResult::End::Exited, qPrintable(run.lines.join(QLatin1Char('\n'))));
    QVERIFY(run.exitCode != 0);
    // A failed decryption must leave no output file behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.txt"))));
}

// Provides main with a QCoreApplication and no GUI. QSignalSpy::wait and QTimer need this
// application's event loop.
QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
