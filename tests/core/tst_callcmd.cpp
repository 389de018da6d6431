// The captured run and the form of every command line.
#include "CallCmd.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Registers Command as a metatype so that QTest can hold it in a data column; addColumn<Command>
// below needs this.
Q_DECLARE_METATYPE(Command)

class TestCallCmd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandText_data();
    void commandText();
    void hostileHomeDirIsOneArgument();
    void capturedOutput_data();
    void capturedOutput();
    void outputReplacedErrorsUntouched();
    void missingProgramLeavesOutput();
    void largeOutputCapturedWhole();
    void exitStatusReported();
    void timeoutEndsTheProgram();
    void askingGpgFailsAtOnce();
};

// Each row builds a gpg Command from the program directory g and the home h, and gives two
// expected strings: the parameters alone, and the full line with the quoted program in front.
// Values passed as plainArg must appear bare, and values passed as quotedArg must appear inside
// double quotes.
void TestCallCmd::commandText_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parameters");

    // The space in this directory is why the expected program text is wrapped in quotes, as in
    // prefix.
    const QString g = QStringLiteral("/opt/praxis sw/gnupg");
    const QString h = QStringLiteral("/home/empfang/.config/gnupg");
    const QString key = QStringLiteral("19C6618C");
    const QString prefix = QStringLiteral("\"/opt/praxis sw/gnupg/gpg\" ");

    // The full text is built as prefix + parameters, so every row also states that text() is
    // programText(), a space, then parameterText().
    auto row = [&](const char* name, const QList<CmdArg>& args, const QString& parameters) {
        QTest::newRow(name) << Command::gpg(g, h, args) << prefix + parameters << parameters;
    };
    // Every row starts with --homedir and the quoted home before its own arguments, so
    // Command::gpg must insert these first for each command.
    const QString home = QStringLiteral("--homedir \"") + h + QStringLiteral("\"");
    row("public listing", {plainArg(QStringLiteral("--list-keys"))}, home + QStringLiteral(" --list-keys"));
    row("secret listing", {plainArg(QStringLiteral("--list-secret-keys"))},
        home + QStringLiteral(" --list-secret-keys"));
    row("fingerprint", {plainArg(QStringLiteral("--fingerprint")), plainArg(key)},
        home + QStringLiteral(" --fingerprint 19C6618C"));
    row("delete secret", {plainArg(QStringLiteral("--delete-secret-key")), plainArg(key)},
        home + QStringLiteral(" --delete-secret-key 19C6618C"));
    // Arguments keep the order given: --batch --yes stay in front of --delete-key and the key id.
    row("delete public",
        {plainArg(QStringLiteral("--batch")), plainArg(QStringLiteral("--yes")),
         plainArg(QStringLiteral("--delete-key")), plainArg(key)},
        home + QStringLiteral(" --batch --yes --delete-key 19C6618C"));
    row("change passphrase",
        {plainArg(QStringLiteral("--edit-key")), plainArg(key), plainArg(QStringLiteral("passwd"))},
        home + QStringLiteral(" --edit-key 19C6618C passwd"));
    // The path is a quotedArg, so it appears in quotes even though it has no space.
    row("import", {plainArg(QStringLiteral("--import")), quotedArg(QStringLiteral("/media/stick/k.asc"))},
        home + QStringLiteral(" --import \"/media/stick/k.asc\""));
    row("public export",
        {plainArg(QStringLiteral("-o")), quotedArg(h + QStringLiteral("/export/19C6618C_pubkey.asc")),
         plainArg(QStringLiteral("--export")), plainArg(key)},
        home + QStringLiteral(" -o \"") + h + QStringLiteral("/export/19C6618C_pubkey.asc\" --export 19C6618C"));
    row("secret export",
        {plainArg(QStringLiteral("-o")), quotedArg(h + QStringLiteral("/export/19C6618C_sec_key.asc")),
         plainArg(QStringLiteral("--armor")), plainArg(QStringLiteral("--export-secret-key")), plainArg(key)},
        home + QStringLiteral(" -o \"") + h +
            QStringLiteral("/export/19C6618C_sec_key.asc\" --armor --export-secret-key 19C6618C"));
    row("generation",
        {plainArg(QStringLiteral("--batch")), plainArg(QStringLiteral("--gen-key")),
         quotedArg(h + QStringLiteral("/create.txt"))},
        home + QStringLiteral(" --batch --gen-key \"") + h + QStringLiteral("/create.txt\""));
    row("office key import",
        {plainArg(QStringLiteral("--import")), quotedArg(g + QStringLiteral("/sign_key.asc"))},
        home + QStringLiteral(" --import \"") + g + QStringLiteral("/sign_key.asc\""));
    row("listing after generation", {plainArg(QStringLiteral("--list-key"))},
        home + QStringLiteral(" --list-key"));
    // "Konto auszug" has a space, and it must stay inside one pair of quotes with the rest of its
    // path.
    row("decryption",
        {plainArg(QStringLiteral("--output")), quotedArg(QStringLiteral("/home/empfang/Ausgabe/KTO_x.pdf")),
         plainArg(QStringLiteral("--decrypt")), quotedArg(QStringLiteral("/tmp/Konto auszug.pdf.gpg"))},
        home + QStringLiteral(" --output \"/home/empfang/Ausgabe/KTO_x.pdf\" --decrypt \"/tmp/Konto auszug.pdf.gpg\""));
}

// The same Command is checked three ways: as a whole line, as the program alone and as the
// parameters alone.
void TestCallCmd::commandText()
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
void TestCallCmd::hostileHomeDirIsOneArgument()
{
    // The directory and everything in it, including the copied home, is removed when dir goes out
    // of scope.
    QTemporaryDir dir;
    // This name holds quotes, a command substitution, a semicolon, a newline and non-ASCII
    // letters. If it were pasted into a shell line it would split into several words and run
    // touch.
    const QString home = dir.filePath(QStringLiteral("a \"b\" $(touch pwned); c\nd äöü"));
    QVERIFY(TestKeys::copyHome(home));
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    // The gpg installed in dir.path() writes down the arguments it receives in log; recordedCalls
    // reads them back as one list per call.
    installRecordingGpg(dir.path(), log);

    QStringList output, errors;
    RunStatus status;
    // Passing dir.path() as the program directory makes the installed recording gpg the program
    // that runs.
    QVERIFY(GetDosOutput(Command::gpg(dir.path(), home, {plainArg(QStringLiteral("--list-keys"))}),
                         output, errors, &status));
    QVERIFY(status.succeeded());

    const QList<QStringList> calls = recordedCalls(log);
    QCOMPARE(calls.size(), 1);
    // The home must arrive as exactly one argument, equal to the original string, with the quotes
    // and the newline intact.
    QCOMPARE(calls.first(), (QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--list-keys")}));
    // The listing still has to show the copied key's email, so the run also used that home.
    QVERIFY(output.join(QLatin1Char('\n')).contains(QLatin1String(TestKeys::WithPassEmail)));
    // Both directories are checked because a shell would run touch in its working directory, which
    // could be either one.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

// Each script runs through /bin/sh -c. The expected lines are the merged output split at line
// breaks.
void TestCallCmd::capturedOutput_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("nothing") << QStringLiteral("true") << QStringList{};
    // A final line break ends the last line and does not start an empty one.
    QTest::newRow("trailing break adds no line")
        << QStringLiteral("printf 'a\\nb\\n'") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // Trace of a\r\nb\rc\n\nd: CR LF is one break giving "a", a lone CR ends "b", LF ends "c", the
    // second LF gives an empty line, and the unterminated "d" still counts as a line.
    QTest::newRow("CR, LF and CR LF; empty line kept")
        << QStringLiteral("printf 'a\\r\\nb\\rc\\n\\nd'")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString(),
                       QStringLiteral("d")};
    // Lines from stderr land in the same list as stdout, in the order the shell wrote them.
    QTest::newRow("stdout and stderr in the order written")
        << QStringLiteral("echo eins; echo zwei >&2; echo drei; echo vier >&2")
        << QStringList{QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei"),
                       QStringLiteral("vier")};
    // The umlauts must come back as the same characters, so the output is decoded and not taken
    // byte by byte.
    QTest::newRow("umlauts") << QStringLiteral("echo 'Schlüssel für Müller'")
                             << QStringList{QStringLiteral("Schlüssel für Müller")};
}

void TestCallCmd::capturedOutput()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    // output starts with a stale line that has to vanish. The "nothing" row must leave an empty
    // list, so the result replaces the list rather than adding to it.
    QStringList output{QStringLiteral("old")}, errors;
    // The script is passed as one quotedArg, so the shell gets it whole as the argument to -c.
    QVERIFY(GetDosOutput(Command(QStringLiteral("/bin/sh"),
                                 {plainArg(QStringLiteral("-c")), quotedArg(script)}),
                         output, errors));
    QCOMPARE(output, lines);
}

// A line written only to stderr ends up in output, while the caller's errors list keeps what it
// had.
void TestCallCmd::outputReplacedErrorsUntouched()
{
    QStringList output{QStringLiteral("vorher 1"), QStringLiteral("vorher 2")};
    QStringList errors{QStringLiteral("vom Aufrufer")};
    QVERIFY(GetDosOutput(Command(QStringLiteral("/bin/sh"),
                                 {plainArg(QStringLiteral("-c")), plainArg(QStringLiteral("echo neu >&2"))}),
                         output, errors));
    QCOMPARE(output, QStringList{QStringLiteral("neu")});
    QCOMPARE(errors, QStringList{QStringLiteral("vom Aufrufer")});
}

// When nothing can be started, GetDosOutput returns false, leaves output as the caller filled it
// and reports started as false.
void TestCallCmd::missingProgramLeavesOutput()
{
    QTemporaryDir empty;
    QStringList output{QStringLiteral("bleibt")}, errors;
    RunStatus status;
    QVERIFY(!GetDosOutput(Command::gpg(empty.path(), empty.path(), {plainArg(QStringLiteral("--list-keys"))}),
                          output, errors, &status));
    QCOMPARE(output, QStringList{QStringLiteral("bleibt")});
    QVERIFY(!status.started);

    // A gpg that exists but may not be executed is just as missing.
    QFile notExecutable(empty.filePath(QStringLiteral("gpg")));
    QVERIFY(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    QVERIFY(!GetDosOutput(Command::gpg(empty.path(), empty.path(), {plainArg(QStringLiteral("--list-keys"))}),
                          output, errors));
    QCOMPARE(output, QStringList{QStringLiteral("bleibt")});
}

// Each line is 32 bytes with its break, so 200000 lines are 6,400,000 bytes. The stderr line
// "Ende" is written only after head has finished, so it must be the last line.
void TestCallCmd::largeOutputCapturedWhole()
{
    QStringList output, errors;
    QVERIFY(GetDosOutput(Command(QStringLiteral("/bin/sh"),
                                 {plainArg(QStringLiteral("-c")),
                                  plainArg(QStringLiteral("yes 'Zeile mit etwas Text 0123456789' | head -n 200000; echo Ende >&2"))}),
                         output, errors));
    // There are 200000 lines from head plus "Ende", which gives 200001; index 199999 is the last
    // line from head.
    QCOMPARE(output.size(), 200001);
    QCOMPARE(output.at(199999), QStringLiteral("Zeile mit etwas Text 0123456789"));
    QCOMPARE(output.last(), QStringLiteral("Ende"));
}

void TestCallCmd::exitStatusReported()
{
    QStringList output, errors;
    RunStatus status;
    // A failing program still counts as started.
    QVERIFY(GetDosOutput(Command(QStringLiteral("/bin/sh"),
                                 {plainArg(QStringLiteral("-c")), plainArg(QStringLiteral("echo kaputt; exit 3"))}),
                         output, errors, &status));
    QVERIFY(status.started && status.finished);
    QCOMPARE(status.exitCode, 3);
    QVERIFY(!status.succeeded());
}

void TestCallCmd::timeoutEndsTheProgram()
{
    // The timeout is a setting on CallCmd shared by every later run. It is set back to 0 before
    // any QVERIFY, because a failing check returns from the test and would leave the 1000 ms bound
    // on the tests that follow.
    CallCmd::setCapturedTimeoutMs(1000);
    QStringList output, errors;
    RunStatus status;
    // exec makes sleep take the place of the shell, so the process that the timeout has to end is
    // the sleep itself.
    const bool started = GetDosOutput(
        Command(QStringLiteral("/bin/sh"),
                {plainArg(QStringLiteral("-c")), plainArg(QStringLiteral("echo angefangen; exec sleep 60"))}),
        output, errors, &status);
    CallCmd::setCapturedTimeoutMs(0);
    QVERIFY(started);
    QVERIFY(!status.finished);
    QVERIFY(!status.succeeded());
    // Output written before the timeout is kept, and timeoutLine(1000) is added as the last line.
    QCOMPARE(output, (QStringList{QStringLiteral("angefangen"), CallCmd::timeoutLine(1000)}));
    // 5 * 60 * 1000 ms is 300000 ms, and it must be written as minutes.
    QVERIFY(CallCmd::timeoutLine(5 * 60 * 1000).contains(QLatin1String("5 Minuten")));
}

// gpg asks on /dev/tty; without a terminal of its own it must give up at
// once instead of waiting for an answer that cannot come.
void TestCallCmd::askingGpgFailsAtOnce()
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
    // The file is encrypted to the key that has a passphrase. --trust-model always lets gpg use
    // that key without a trust check.
    runGpg1(home, {QStringLiteral("--trust-model"), QStringLiteral("always"), QStringLiteral("-o"), encrypted,
                   QStringLiteral("-r"), TestKeys::keyIdWithPass(), QStringLiteral("--encrypt"), plain},
            &code);
    QCOMPARE(code, 0);

    // The 60 s bound turns a gpg that hangs waiting for a passphrase into an unfinished run
    // instead of a stuck test; it is reset before the checks.
    CallCmd::setCapturedTimeoutMs(60000);
    QStringList output, errors;
    RunStatus status;
    QVERIFY(GetDosOutput(Command(QStringLiteral("gpg1"),
                                 {plainArg(QStringLiteral("--homedir")), quotedArg(home),
                                  plainArg(QStringLiteral("-o")), quotedArg(dir.filePath(QStringLiteral("out.txt"))),
                                  plainArg(QStringLiteral("--decrypt")), quotedArg(encrypted)}),
                         output, errors, &status));
    CallCmd::setCapturedTimeoutMs(0);
    // finished means gpg ended by itself before the bound. On failure, the message shows what gpg
    // printed.
    QVERIFY2(status.finished, qPrintable(output.join(QLatin1Char('\n'))));
    QVERIFY(status.exitCode != 0);
    // A failed decryption must leave no output file behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.txt"))));
}

// Provides main with a QCoreApplication and no GUI, then runs every private slot as a test.
QTEST_GUILESS_MAIN(TestCallCmd)
#include "tst_callcmd.moc"
