// The decrypt window as the user meets it: real gpg1 in a real xterm, the
// passphrase typed into the terminal, the result opened through xdg-open with
// a recording viewer.

#include "AppWindows.h"
#include "Clock.h"
#include "CommandRunner.h"
#include "DecryptDialog.h"
#include "DecryptFileCommand.h"
#include "Paths.h"
#include "ProfileFile.h"
#include "Resources.h"
#include "ScriptedPrompts.h"
#include "TerminalScript.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "ToolboxWindow.h"
#include "X11.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Every proposed name begins with this fixed time: 2018-03-15 14:35:07 becomes the prefix
// 20180315_143507_, which init() sets through Clock before each test.
const QDateTime Afternoon(QDate(2018, 3, 15), QTime(14, 35, 7));
const QString DT = QStringLiteral("20180315_143507_");

// --- the test installation ----------------------------------------------------

struct Fixture
{
    TestEnv env;
    ScriptedPrompts dialogs;
    // The gpg home with the test keys copied in; every recorded call must name it after --homedir.
    QString home;
    // docs and outDir hold a space, outDir also an umlaut, so every run passes such paths to gpg
    // and xdg-open.
    QString docs;
    QString outDir;
    QString gpgLog;
    // window is a reference into windows, so windows must stay declared first: members are
    // initialised in declaration order.
    AppWindows windows;
    DecryptDialog& window = windows.decrypt();

    Fixture()
        : home(env.root() + "/home"), docs(env.root() + "/Post eingang"),
          outDir(env.root() + "/Aus gabe ä"), gpgLog(env.root() + "/gpg.log")
    {
        TestKeys::copyHome(home);
        QDir().mkpath(docs);
        QDir().mkpath(outDir);
        // The ini names outDir, which is why outputFolderEdit starts with it and lastDecrypt() is
        // compared with it.
        env.writeGnuIni(home, outDir);
        // From here gpg in progDir records its calls in gpgLog; runGpg1 below leaves no entry
        // there, since calledOnce expects one call after encryptedDocument has run gpg1.
        installRecordingGpg(env.progDir(), gpgLog);
        writeFile(gpgLog, {}); // there from the start: the root's listing stays put
    }

    // TerminalScript finds the terminal by this title, the path of the recording gpg in progDir.
    QString terminalTitle() const { return env.progDir() + "/gpg"; }

    // Writes `plain` as docs/<name without .gpg> and encrypts it to docs/<name>.
    QString encryptedDocument(const QString& name, const QByteArray& plain, const QString& keyId)
    {
        // The plaintext exists only while gpg1 encrypts it and lies in the root, so it is removed
        // before tests take a listing of the root.
        const QString plainPath = env.root() + "/klartext";
        const QString encrypted = docs + "/" + name;
        writeFile(plainPath, plain);
        int exitCode = -1;
        // --trust-model always lets gpg encrypt to the key without trust setup; on a nonzero exit
        // the caller gets an empty path, which each test rejects with QVERIFY.
        runGpg1(home,
                {"--batch", "--yes", "--trust-model", "always", "-r", keyId, "-o", encrypted,
                 "--encrypt", plainPath},
                &exitCode);
        QFile::remove(plainPath);
        return exitCode == 0 ? encrypted : QString();
    }

    // A document encrypted for a key this home has no secret of.
    QString foreignDocument(const QString& name)
    {
        const QString foreignHome = env.root() + "/fremd";
        QDir().mkpath(foreignHome);
        // Owner-only permissions on the new home, as gpg expects of a home directory.
        QFile::setPermissions(foreignHome, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        int exitCode = -1;
        // A key without passphrase, generated in batch mode, exists only in foreignHome, so the
        // fixture's home has no secret key for documents encrypted to it.
        runGpg1(foreignHome, {"--batch", "--gen-key"}, &exitCode,
                "Key-Type: RSA\nKey-Length: 1024\nName-Real: Fremde Praxis\n"
                "Name-Email: fremd@praxis.test\n%no-protection\n%commit\n");
        if (exitCode != 0)
            return {};
        const QString plainPath = env.root() + "/klartext";
        const QString encrypted = docs + "/" + name;
        writeFile(plainPath, "nicht für uns\n");
        runGpg1(foreignHome,
                {"--batch", "--yes", "--trust-model", "always", "-r", "fremd@praxis.test", "-o",
                 encrypted, "--encrypt", plainPath},
                &exitCode);
        QFile::remove(plainPath);
        return exitCode == 0 ? encrypted : QString();
    }

    // The one recorded gpg call, checked for its form: the status report,
    // then the output beside `output` under a new name, then the document.
    bool calledOnce(const QString& output, const QString& document) const
    {
        const QList<QStringList> calls = recordedCalls(gpgLog);
        // Exactly eight arguments in the order checked below; any other count fails with the calls
        // printed.
        if (calls.size() != 1 || calls[0].size() != 8) {
            qWarning() << "calls:" << calls;
            return false;
        }
        const QStringList& call = calls[0];
        const QFileInfo written(call[5]);
        // The status file must lie outside outDir, and --output must name a hidden file beside the
        // target: for outDir/X.pdf a name starting with .X.pdf. in outDir; as outputFiles() later
        // lists only X.pdf, that hidden file does not stay.
        const bool ok = call[0] == "--homedir" && call[1] == home && call[2] == "--status-file" &&
                        !call[3].startsWith(outDir) && call[4] == "--output" &&
                        written.path() == QFileInfo(output).path() &&
                        written.fileName().startsWith("." + QFileInfo(output).fileName() + ".") &&
                        call[6] == "--decrypt" && call[7] == document;
        if (!ok)
            qWarning() << "call:" << call;
        return ok;
    }

    QStringList outputFiles() const
    {
        // Hidden entries and folders count, so a leftover temporary file or directory in outDir
        // shows up in comparisons.
        return QDir(outDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                      QDir::Hidden);
    }

    template <typename T> T* child(const char* name)
    {
        // Looks the widget up by objectName among all the window's descendants; an unknown name
        // gives null.
        return window.findChild<T*>(QLatin1String(name));
    }

    // Shows the window through the seam, as the toolbox does; `inWindow` is
    // what the user does while it is open.
    int showModal(const std::function<void()>& inWindow)
    {
        // The zero timer runs inWindow once exec() has its event loop going, so the user's steps
        // happen inside the modal window; exec()'s result is returned.
        dialogs.onModal = [&](QDialog* dialog) {
            QTimer::singleShot(0, dialog, inWindow);
            return dialog->exec();
        };
        // Every test expects 1 here, whether the window was cancelled or decrypted.
        return Prompts::current().execModal(&window);
    }

    void choose(int position)
    {
        auto* combo = child<QComboBox>("documentTypeCombo");
        // Moves down only, one key press at a time as a user would; a position at or below the
        // current index leaves the combo as it is.
        while (combo->currentIndex() < position)
            QTest::keyClick(combo, Qt::Key_Down);
    }

    // The decryption goes on from the event loop; returns once it is over.
    void clickDecrypt()
    {
        QTest::mouseClick(child<QPushButton>("decryptButton"), Qt::LeftButton);
        // Waits up to 60 seconds; on a timeout QVERIFY returns from this helper only, and the
        // failure is still recorded for the test.
        QVERIFY(QTest::qWaitFor([&] { return !window.isDecrypting(); }, 60000));
    }
};

QString lastDecrypt()
{
    // Reads lastdecrypt from the ini's Settings group; tests compare it with outDir after a shown
    // result, and compare the whole ini unchanged when nothing was shown or the run failed.
    return ProfileFile(Paths::gnuIniPath())
        .readString(QStringLiteral("Settings"), QStringLiteral("lastdecrypt"));
}

} // namespace

class TestDecryptWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init()
    {
        Clock::setFixed(Afternoon);
        // Each test starts from an empty viewer log, so opened() sees only the files that test had
        // opened.
        QFile::remove(m_viewerLog);
    }
    void cleanup() { Clock::setFixed(QDateTime()); }

    void everyWayOfClosingEndsWithOne_data();
    void everyWayOfClosingEndsWithOne();
    void folderChooser();
    void eachShowRereadsSettingsAndResetsType();

    void decryptsIntoFolderAndOpens();
    void passphraseTypedInTerminal();
    void withoutShowingNothingIsWritten();
    void neverOverwritesTheEncryptedFile();
    void awkwardNamesStayInFolder_data();
    void awkwardNamesStayInFolder();
    void failedRunSaysWhy_data();
    void failedRunSaysWhy();
    void olderFileAskedAboutFirst_data();
    void olderFileAskedAboutFirst();
    void runCountsOnlyWithItsFile_data();
    void runCountsOnlyWithItsFile();
    void savedButNotOpened_data();
    void savedButNotOpened();
    void chooserWhenNothingDropped();
    void returnDecrypts_data();
    void returnDecrypts();
    void windowNamesItsDocumentAndToolboxTheResult();
    void greyedWindowsLeadToTheWaitingTerminal();

private:
    QStringList opened() const
    {
        // One path per line, in the order the viewer was started; an empty log gives an empty
        // list.
        return QString::fromUtf8(readFile(m_viewerLog)).split('\n', Qt::SkipEmptyParts);
    }

    // Holds the private desktop for the whole run; the viewer log lives inside it.
    QTemporaryDir m_desktop;
    QString m_viewerLog;
};

void TestDecryptWindow::initTestCase()
{
    // The window, the terminal and xdotool all need a display.
    if (!X11::available())
        QSKIP("needs an X server");
    initSigillaResources();

    // A desktop of our own for xdg-open: one viewer that notes what it was
    // asked to open, the default for the types our documents have.
    const QString root = m_desktop.path();
    m_viewerLog = root + "/opened.log";
    const QString viewer = root + "/viewer";
    QDir().mkpath(root + "/data/applications");
    QDir().mkpath(root + "/config");
    // The viewer appends its first argument to the log named by the environment variable set
    // below, and is made executable for its owner.
    QVERIFY(writeFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$SIGILLA_VIEWER_LOG\"\n"));
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // %f makes xdg-open hand the file's path to the viewer; NoDisplay keeps the entry out of
    // menus.
    QVERIFY(writeFile(root + "/data/applications/sigilla-test-viewer.desktop",
                      "[Desktop Entry]\nType=Application\nName=Testanzeige\nExec=" +
                          viewer.toUtf8() + " %f\nNoDisplay=true\n"));
    QByteArray defaults = "[Default Applications]\n";
    // inode/directory is included so that opening a folder is recorded too; a type missing here,
    // as in savedButNotOpened, has no program and xdg-open fails.
    for (const char* type :
         {"text/plain", "application/pdf", "application/octet-stream", "inode/directory"})
        defaults += QByteArray(type) + "=sigilla-test-viewer.desktop\n";
    QVERIFY(writeFile(root + "/config/mimeapps.list", defaults));
    // xdg-open reads its defaults from these directories; an empty XDG_CURRENT_DESKTOP and no DE
    // make it take its generic path instead of a desktop's own opener.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    qputenv("XDG_CURRENT_DESKTOP", "");
    qunsetenv("DE");
    qputenv("SIGILLA_VIEWER_LOG", QFile::encodeName(m_viewerLog));
#ifndef Q_OS_WIN
    // A desktop session's usual mask, which lets others read new files: the
    // mode of a decrypted document is then the program's doing alone.
    ::umask(022);
#endif
}

// Three ways to leave the window without decrypting, each expected to end the same way.
void TestDecryptWindow::everyWayOfClosingEndsWithOne_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Abbrechen") << "Abbrechen";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("title-bar close") << "close";
}

void TestDecryptWindow::everyWayOfClosingEndsWithOne()
{
    QFETCH(QString, how);
    Fixture f;
    f.window.prepare(f.docs + "/Brief.pdf.gpg");
    const int result = f.showModal([&] {
        if (how == "Abbrechen")
            QTest::mouseClick(f.child<QPushButton>("cancelButton"), Qt::LeftButton);
        else if (how == "Escape")
            QTest::keyClick(&f.window, Qt::Key_Escape);
        else
            f.window.close();
    });
    // Every way returns 1, hides the window and never starts gpg.
    QCOMPARE(result, 1);
    QVERIFY(f.window.isHidden());
    QVERIFY(recordedCalls(f.gpgLog).isEmpty());
    QCOMPARE(f.dialogs.events.size(), 1); // only the showing itself
}

void TestDecryptWindow::folderChooser()
{
    Fixture f;
    // Answers are used in order: the first folder choice returns a path, the second an empty
    // string, which the window treats as cancelled.
    f.dialogs.folderAnswers = {f.env.root() + "/gewählt", QString()};
    f.dialogs.openFileAnswers = {QString()}; // no document: the window offers a chooser
    f.window.show();
    auto* outputFolderEdit = f.child<QLineEdit>("outputFolderEdit");
    QCOMPARE(outputFolderEdit->text(), f.outDir);

    f.window.chooseOutputFolder();
    QCOMPARE(outputFolderEdit->text(), f.env.root() + "/gewählt");
    f.window.chooseOutputFolder(); // cancelled
    QCOMPARE(outputFolderEdit->text(), f.env.root() + "/gewählt");
    // Both calls show the same caption, whether chosen or cancelled.
    QCOMPARE(f.dialogs.texts(ScriptedPrompts::Kind::Folder),
             QStringList({"Entschlüsseln nach...", "Entschlüsseln nach..."}));
}

void TestDecryptWindow::eachShowRereadsSettingsAndResetsType()
{
    Fixture f;
    auto* fileNameEdit = f.child<QLineEdit>("fileNameEdit");
    auto* outputFolderEdit = f.child<QLineEdit>("outputFolderEdit");
    auto* combo = f.child<QComboBox>("documentTypeCombo");
    // Opening the result is on by default, which the other tests rely on unless they untick it.
    QVERIFY(f.child<QCheckBox>("showAfterSavingCheck")->isChecked());

    f.window.prepare(f.docs + "/Konto.pdf.gpg");
    f.window.show();
    f.choose(1);
    outputFolderEdit->setText(f.env.root() + "/anderswo");
    // Closed after changing type and folder; the next show must undo both.
    f.window.close();

    f.window.show();
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), QStringLiteral("Vorgabe"));
    // The name still carries the KTO_ prefix proposed while type 1 was chosen; the folder comes
    // back from the ini, not from the edited text.
    QCOMPARE(fileNameEdit->text(), "KTO_" + DT + "Konto.pdf");
    QCOMPARE(outputFolderEdit->text(), f.outDir);

    // A new file replaces the name but leaves folder and type alone.
    outputFolderEdit->setText(f.env.root() + "/anderswo");
    f.choose(3);
    // For Liste.csv.gpg the new name is the time prefix plus the name without .gpg and no type
    // prefix, although the combo stays at 3.
    f.window.prepare(f.docs + "/Liste.csv.gpg");
    QCOMPARE(fileNameEdit->text(), DT + "Liste.csv");
    QCOMPARE(outputFolderEdit->text(), f.env.root() + "/anderswo");
    QCOMPARE(combo->currentIndex(), 3);
}

void TestDecryptWindow::decryptsIntoFolderAndOpens()
{
    Fixture f;
    // The 0xff and NUL bytes make the byte-for-byte comparison catch any text conversion of the
    // output.
    const QByteArray plain = QByteArray("%PDF-1.4\n% Kontoauszug\n") + QByteArray(300, '\xff') +
                             QByteArray(5, '\0') + "\n%%EOF\n";
    const QString encrypted =
        f.encryptedDocument("Kontoauszug 03.pdf.gpg", plain, TestKeys::keyIdNoPass());
    QVERIFY(!encrypted.isEmpty());
    const QByteArray encryptedBytes = readFile(encrypted);

    f.window.prepare(encrypted);
    const int result = f.showModal([&] {
        f.choose(1);
        // Spaces around the folder must be trimmed: the file lands in outDir itself.
        f.child<QLineEdit>("outputFolderEdit")->setText("  " + f.outDir + " ");
        f.clickDecrypt();
    });

    // Kontoauszug 03.pdf.gpg loses .gpg and its space, the time prefix goes in front and type 1
    // adds KTO_: KTO_20180315_143507_Kontoauszug03.pdf.
    const QString output = f.outDir + "/KTO_" + DT + "Kontoauszug03.pdf";
    QCOMPARE(result, 1);
    // Only the final name: no hidden temporary file remains beside it.
    QCOMPARE(f.outputFiles(), QStringList{QFileInfo(output).fileName()});
    QVERIFY(readFile(output) == plain);
    QVERIFY(f.calledOnce(output, encrypted));
    QCOMPARE(opened(), QStringList{output});
    QCOMPARE(lastDecrypt(), f.outDir);
    QVERIFY(readFile(encrypted) == encryptedBytes);
    QCOMPARE(f.dialogs.messages(), QStringList());
#ifndef Q_OS_WIN
    // The practice's document is its user's alone, whatever the folder.
    QCOMPARE(fileMode(output), 0600u);
#endif
}

void TestDecryptWindow::passphraseTypedInTerminal()
{
    Fixture f;
    const QByteArray plain = "Offene Posten\nPatient;Betrag\nMüller;12,50\n";
    const QString encrypted =
        f.encryptedDocument("OP Liste.csv.gpg", plain, TestKeys::keyIdWithPass());
    QVERIFY(!encrypted.isEmpty());

    f.window.prepare(encrypted);
    // The script waits for the terminal with this title and types the passphrase as its one
    // answer.
    TerminalScript terminal(f.terminalTitle(), {QString::fromLatin1(TestKeys::Passphrase)});
    const int result = f.showModal([&] {
        f.choose(3);
        // Scheduled before clickDecrypt starts waiting, so the script runs inside that wait and
        // answers gpg while decryption is still going on.
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        f.clickDecrypt();
    });

    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    // Type 3 adds OP_; OP Liste.csv.gpg becomes OPListe.csv.
    const QString output = f.outDir + "/OP_" + DT + "OPListe.csv";
    QCOMPARE(result, 1);
    QVERIFY(readFile(output) == plain);
    QCOMPARE(opened(), QStringList{output});
    QCOMPARE(lastDecrypt(), f.outDir);
    QCOMPARE(f.dialogs.messages(), QStringList());
#ifndef Q_OS_WIN
    // The practice's document is its user's alone, whatever the folder.
    QCOMPARE(fileMode(output), 0600u);
#endif
}

void TestDecryptWindow::withoutShowingNothingIsWritten()
{
    Fixture f;
    const QByteArray plain = "Sachkosten 2018\n";
    const QString encrypted = f.encryptedDocument("SK.txt.gpg", plain, TestKeys::keyIdNoPass());
    QVERIFY(!encrypted.isEmpty());
    const QByteArray gnuIni = readFile(Paths::gnuIniPath());

    f.window.prepare(encrypted);
    const int result = f.showModal([&] {
        // With showing after saving turned off the file is still written, but not opened, and the
        // ini keeps its lastdecrypt.
        f.child<QCheckBox>("showAfterSavingCheck")->setChecked(false);
        f.clickDecrypt();
    });

    QCOMPARE(result, 1);
    QVERIFY(readFile(f.outDir + "/" + DT + "SK.txt") == plain);
    QVERIFY(readFile(Paths::gnuIniPath()) == gnuIni);
    QCOMPARE(opened(), QStringList());
    QCOMPARE(f.dialogs.messages(), QStringList());
}

void TestDecryptWindow::neverOverwritesTheEncryptedFile()
{
    Fixture f;
    const QString encrypted =
        f.encryptedDocument("RAB.pdf.gpg", "Liste\n", TestKeys::keyIdNoPass());
    QVERIFY(!encrypted.isEmpty());
    const QByteArray before = readFile(encrypted);

    f.window.prepare(encrypted);
    bool stayedOpen = false;
    const int result = f.showModal([&] {
        // Folder and name, once trimmed, point at the encrypted document itself.
        f.child<QLineEdit>("outputFolderEdit")->setText(QFileInfo(encrypted).path() + "  ");
        f.child<QLineEdit>("fileNameEdit")->setText(" " + QFileInfo(encrypted).fileName());
        f.clickDecrypt();
        // The window must refuse with SameFileMessage and stay open; reject() then closes it so
        // exec() returns.
        stayedOpen = f.window.isVisible();
        f.window.reject();
    });

    QCOMPARE(result, 1);
    QVERIFY(stayedOpen);
    QCOMPARE(f.dialogs.messages(), QStringList{DecryptFileCommand::SameFileMessage});
    QVERIFY(readFile(encrypted) == before);
    QCOMPARE(opened(), QStringList());
}

void TestDecryptWindow::awkwardNamesStayInFolder_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("typedName"); // empty: keep the proposal
    QTest::addColumn<QString>("expected");

    // Quotes and $() stay in the name literally and only spaces are dropped; no shell may run it,
    // which the gekapert checks below confirm.
    QTest::newRow("quotes and $()") << "Brief \"neu\" $(touch gekapert).pdf.gpg" << QString()
                                    << DT + "Brief\"neu\"$(touchgekapert).pdf";
    QTest::newRow("umlauts") << "Überweisung März.csv.gpg" << QString()
                             << DT + "ÜberweisungMärz.csv";
    QTest::newRow("no extension") << "Anlage" << QString() << DT + "Anlage";
    // A typed name with ../ keeps only its last part, so the file stays in outDir.
    QTest::newRow("typed name leading out") << "Beleg.pdf.gpg"
                                            << "../entkommen.pdf"
                                            << "entkommen.pdf";
}

void TestDecryptWindow::awkwardNamesStayInFolder()
{
    QFETCH(QString, document);
    QFETCH(QString, typedName);
    QFETCH(QString, expected);

    Fixture f;
    const QByteArray plain = "Inhalt von " + document.toUtf8() + "\n";
    const QString encrypted = f.encryptedDocument(document, plain, TestKeys::keyIdNoPass());
    QVERIFY(!encrypted.isEmpty());
    // Taken after encryptedDocument has removed its plaintext; any file escaping outDir into the
    // root would change this listing.
    const QStringList rootBefore =
        QDir(f.env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    f.window.prepare(encrypted);
    const int result = f.showModal([&] {
        if (!typedName.isEmpty())
            f.child<QLineEdit>("fileNameEdit")->setText(typedName);
        f.clickDecrypt();
    });

    QCOMPARE(result, 1);
    QCOMPARE(f.outputFiles(), QStringList{expected});
    QVERIFY(readFile(f.outDir + "/" + expected) == plain);
    QCOMPARE(opened(), QStringList{f.outDir + "/" + expected});
    QCOMPARE(QDir(f.env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
    // A shell that ran the $() part would create gekapert; it is checked in the current directory
    // and in docs.
    QVERIFY(!QFile::exists("gekapert"));
    QVERIFY(!QFile::exists(f.docs + "/gekapert"));
    QCOMPARE(f.dialogs.messages(), QStringList());
}

void TestDecryptWindow::failedRunSaysWhy_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("typed"); // into the terminal; "" is the Enter after gpg failed
    QTest::addColumn<QString>("reason");    // second line of the message; %1 the document

    // gpg1 asks three times; the wrong answers use every try before the final Enter.
    QTest::newRow("wrong passphrase three times")
        << "wrong passphrase" << QStringList{"falsch", "auch falsch", "wieder falsch", ""}
        << "Die Passphrase war falsch.";
    QTest::newRow("cancelled with Ctrl+C")
        << "cancelled" << QStringList{TerminalScript::Interrupt, ""}
        << "Die Entschlüsselung wurde abgebrochen.";
    // Rows without answers need only the Enter after gpg fails, as gpg asks nothing before
    // failing.
    QTest::newRow("not for this key")
        << "foreign" << QStringList{""}
        << "Das Dokument ist nicht für Ihren Schlüssel verschlüsselt: der geheime Schlüssel "
           "dazu fehlt.";
    QTest::newRow("not encrypted")
        << "plain" << QStringList{""} << "Die Datei ist kein verschlüsseltes Dokument.";
    // Both a vanished file and a folder give the not-found text, with %1 filled in by the test
    // with the document's path.
    QTest::newRow("document vanished")
        << "vanished" << QStringList{""} << "Das verschlüsselte Dokument wurde nicht gefunden:\n%1";
    QTest::newRow("a folder was dropped")
        << "dropped folder" << QStringList{""}
        << "Das verschlüsselte Dokument wurde nicht gefunden:\n%1";
}

// A run that did not decrypt says why, saves nothing, opens nothing, and
// leaves the window open for another try.
void TestDecryptWindow::failedRunSaysWhy()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, typed);
    QFETCH(QString, reason);

    Fixture f;
    QString document;
    // Each fault gets its own kind of document; the rest use a real document for the passphrase
    // key so gpg asks in the terminal.
    if (fault == "foreign") {
        document = f.foreignDocument("Rechnung.pdf.gpg");
    } else if (fault == "plain") {
        document = f.docs + "/Rechnung.pdf.gpg";
        QVERIFY(writeFile(document, "Rechnung, unverschlüsselt\n"));
    } else if (fault == "dropped folder") {
        document = f.docs + "/Ordner.pdf.gpg";
        // A folder named like a document, as if one had been dropped.
        QVERIFY(QDir().mkpath(document));
    } else {
        document = f.encryptedDocument("Rechnung.pdf.gpg", "Rechnung\n", TestKeys::keyIdWithPass());
    }
    QVERIFY(!document.isEmpty());
    const QByteArray gnuIni = readFile(Paths::gnuIniPath());

    f.window.prepare(document);
    // Removed after prepare(), so the window names a document that is gone by the time
    // Entschlüsseln is clicked.
    if (fault == "vanished")
        QVERIFY(QFile::remove(document));
    if (reason.contains("%1"))
        reason = reason.arg(document);
    TerminalScript terminal(f.terminalTitle(), typed);
    bool stayedOpen = false;
    const int result = f.showModal([&] {
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        f.clickDecrypt();
        stayedOpen = f.window.isVisible();
        f.window.reject();
    });

    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    QCOMPARE(result, 1);
    QVERIFY(stayedOpen);
    QCOMPARE(f.dialogs.messages(), QStringList{"Die Datei wurde nicht entschlüsselt.\n" + reason});
    // gpg is called exactly once in every row, including the vanished document and the folder.
    QCOMPARE(recordedCalls(f.gpgLog).size(), 1);
    QCOMPARE(f.outputFiles(), QStringList());
    // A failed run leaves lastdecrypt and the rest of the ini untouched.
    QVERIFY(readFile(Paths::gnuIniPath()) == gnuIni);
    QCOMPARE(opened(), QStringList());
}

void TestDecryptWindow::olderFileAskedAboutFirst_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("Nein: gpg does not start") << false;
    QTest::newRow("Ja: replaced by the decrypted file") << true;
}

// The question comes from the window before gpg starts; gpg writes beside
// the older file and never asks itself.
void TestDecryptWindow::olderFileAskedAboutFirst()
{
    QFETCH(bool, replace);

    Fixture f;
    const QByteArray plain = "Rechnungskopie\n";
    const QString document = f.encryptedDocument("RGK.pdf.gpg", plain, TestKeys::keyIdNoPass());
    QVERIFY(!document.isEmpty());
    f.window.prepare(document);
    const QString output = f.outDir + "/" + DT + "RGK.pdf";
    QVERIFY(writeFile(output, "alt"));
    // The one answer to the overwrite question: false keeps the older file, true lets gpg run.
    f.dialogs.confirmAnswers = {replace};

    bool stayedOpen = false;
    const int result = f.showModal([&] {
        f.clickDecrypt();
        stayedOpen = f.window.isVisible();
        if (stayedOpen)
            f.window.reject();
    });

    QCOMPARE(result, 1);
    QCOMPARE(
        f.dialogs.texts(ScriptedPrompts::Kind::Confirm),
        QStringList{"Die Datei\n" + output + "\ngibt es schon. Soll sie überschrieben werden?"});
    // Return alone never replaces a document.
    QCOMPARE(f.dialogs.confirmPresets, QList<Prompts::Preset>{Prompts::Preset::No});
    // Either way only one file remains: when replaced, the decrypted content is found under the
    // older name and no hidden file stays.
    QCOMPARE(f.outputFiles(), QStringList{QFileInfo(output).fileName()});
    QCOMPARE(f.dialogs.messages(), QStringList());
    // Answering No leaves the window open for another choice; Yes runs gpg and the window closes.
    QCOMPARE(stayedOpen, !replace);
    if (replace) {
        QVERIFY(f.calledOnce(output, document));
        QVERIFY(readFile(output) == plain);
        QCOMPARE(opened(), QStringList{output});
    } else {
        QCOMPARE(recordedCalls(f.gpgLog).size(), 0);
        QVERIFY(readFile(output) == "alt");
        QCOMPARE(opened(), QStringList());
    }
}

void TestDecryptWindow::runCountsOnlyWithItsFile_data()
{
    QTest::addColumn<QByteArray>("gpgDoes");
    // Real gpg1 does this after "n" to its overwrite question and an empty
    // new name: exit 0, nothing written.
    QTest::newRow("exit 0, nothing written") << QByteArray("exit 0\n");
    // The second row writes halb into the output path gpg was given, then fails.
    QTest::newRow("half a file, then failure") << QByteArray("printf halb > \"$out\"\nexit 2\n");
}

// Whatever gpg leaves, an older file of that name stays as it was, nothing
// half-written stays beside it, nothing is opened and lastdecrypt stays.
void TestDecryptWindow::runCountsOnlyWithItsFile()
{
    QFETCH(QByteArray, gpgDoes);

    Fixture f;
    const QString document =
        f.encryptedDocument("Rechnung.pdf.gpg", "Rechnung\n", TestKeys::keyIdNoPass());
    QVERIFY(!document.isEmpty());
    // The recording gpg is replaced by a script that takes the path after --output into out and
    // then does what the row says.
    const QString gpg = f.env.progDir() + "/gpg";
    QFile::remove(gpg);
    QVERIFY(writeFile(
        gpg, "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --output ] && out=$2; shift; done\n" +
                 gpgDoes));
    QFile::setPermissions(gpg,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray gnuIni = readFile(Paths::gnuIniPath());

    f.window.prepare(document);
    const QString output = f.outDir + "/" + DT + "Rechnung.pdf";
    QVERIFY(writeFile(output, "alt"));
    // Yes to the overwrite question, so gpg is started over the older file.
    f.dialogs.confirmAnswers = {true};
    const bool fails = gpgDoes.contains("exit 2");
    // Only the failing row needs an Enter in the terminal; exit 0 leaves nothing to answer.
    TerminalScript terminal(f.terminalTitle(), fails ? QStringList{QString()} : QStringList());
    const int result = f.showModal([&] {
        if (fails)
            QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        f.clickDecrypt();
        f.window.reject();
    });

    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    QCOMPARE(result, 1);
    // Both rows give the same error: a run that exits 0 without writing its file counts as failed
    // too.
    QCOMPARE(f.dialogs.messages(),
             QStringList{"Die Datei wurde nicht entschlüsselt.\n"
                         "gpg hat die Entschlüsselung mit einem Fehler beendet."});
    QCOMPARE(opened(), QStringList());
    QVERIFY(readFile(Paths::gnuIniPath()) == gnuIni);
    // The older file keeps its content and nothing half-written remains, hidden or not.
    QVERIFY(readFile(output) == "alt");
    QCOMPARE(f.outputFiles(), QStringList{QFileInfo(output).fileName()});
}

void TestDecryptWindow::savedButNotOpened_data()
{
    QTest::addColumn<bool>("openFolder");
    QTest::newRow("Ja: the folder opens") << true;
    QTest::newRow("Nein") << false;
}

// The desktop has no program for the document: the message says where it
// was saved and offers its folder.
void TestDecryptWindow::savedButNotOpened()
{
    QFETCH(bool, openFolder);

    Fixture f;
    // "hallo" packed by gzip: a type this desktop has no program for.
    const QByteArray plain =
        QByteArray::fromHex("1f8b0800000000000003cb48ccc9c9e70200e096bac306000000");
    const QString document = f.encryptedDocument("Archiv.gz.gpg", plain, TestKeys::keyIdNoPass());
    QVERIFY(!document.isEmpty());
    const QByteArray gnuIni = readFile(Paths::gnuIniPath());
    f.window.prepare(document);
    // The answer to the question offering the folder.
    f.dialogs.confirmAnswers = {openFolder};
    const int result = f.showModal([&] { f.clickDecrypt(); });

    const QString output = f.outDir + "/" + DT + "Archiv.gz";
    QCOMPARE(result, 1);
    QVERIFY(readFile(output) == plain);
    QCOMPARE(f.dialogs.texts(ScriptedPrompts::Kind::Confirm),
             QStringList{"Datei kann nicht geöffnet werden!\n"
                         "Die entschlüsselte Datei wurde gespeichert unter:\n" +
                         output + "\nSoll der Ordner geöffnet werden?"});
    // Yes opens outDir through the inode/directory entry, which the viewer logs.
    QCOMPARE(opened(), openFolder ? QStringList{f.outDir} : QStringList());
    QCOMPARE(f.dialogs.messages(), QStringList());
    // A result that was saved but not opened leaves lastdecrypt unchanged.
    QVERIFY(readFile(Paths::gnuIniPath()) == gnuIni);
}

void TestDecryptWindow::chooserWhenNothingDropped()
{
    Fixture f;
    const QByteArray plain = "Kontoauszug April\n";
    const QString document = f.encryptedDocument("April.csv.gpg", plain, TestKeys::keyIdNoPass());
    QVERIFY(!document.isEmpty());
    // Cancelled when the window opens, chosen on Entschlüsseln.
    f.dialogs.openFileAnswers = {QString(), document};

    QString nameAfterCancel;
    const int result = f.showModal([&] {
        // The chooser opens after the window is shown, so the test waits until it has been asked
        // before reading the name.
        QVERIFY(QTest::qWaitFor(
            [&] { return !f.dialogs.texts(ScriptedPrompts::Kind::OpenFile).isEmpty(); }));
        nameAfterCancel = f.child<QLineEdit>("fileNameEdit")->text();
        f.clickDecrypt();
    });

    const QString output = f.outDir + "/" + DT + "April.csv";
    QCOMPARE(result, 1);
    // After a cancelled chooser the name field is empty.
    QCOMPARE(nameAfterCancel, QString());
    // The recorded text is the start folder and the filter joined by |; both calls start in the
    // home folder.
    const QString chooser = QDir::homePath() + "|" + DecryptDialog::DocumentFilter;
    QCOMPARE(f.dialogs.texts(ScriptedPrompts::Kind::OpenFile), QStringList({chooser, chooser}));
    QCOMPARE(DecryptDialog::DocumentFilter,
             QStringLiteral("Verschlüsselte Dokumente (*.gpg *.pgp *.asc);;Alle Dateien (*)"));
    QVERIFY(f.calledOnce(output, document));
    QVERIFY(readFile(output) == plain);
}

void TestDecryptWindow::returnDecrypts_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("in the name field") << "fileNameEdit";
    QTest::newRow("in the folder field") << "outputFolderEdit";
    QTest::newRow("as the window opens") << QString();
}

void TestDecryptWindow::returnDecrypts()
{
    QFETCH(QString, field);
    Fixture f;
    const QByteArray plain = "GSG-Liste\n";
    const QString document = f.encryptedDocument("GSG.pdf.gpg", plain, TestKeys::keyIdNoPass());
    QVERIFY(!document.isEmpty());
    f.window.prepare(document);
    const int result = f.showModal([&] {
        // An empty field means Return goes to whichever widget has focus as the window opens.
        QWidget* target = field.isEmpty() ? f.window.focusWidget()
                                          : f.child<QLineEdit>(field.toLatin1().constData());
        QVERIFY(target);
        target->setFocus();
        // No wait follows: exec() returns only when the window closes, which a successful run does
        // by itself, so the file is checked after showModal().
        QTest::keyClick(target, Qt::Key_Return);
    });
    QCOMPARE(result, 1);
    QVERIFY(readFile(f.outDir + "/" + DT + "GSG.pdf") == plain);
}

// The window names the document it will decrypt and says when that one was
// decrypted already, offering another; the toolbox tells where the result
// went until the next action.
void TestDecryptWindow::windowNamesItsDocumentAndToolboxTheResult()
{
    Fixture f;
    const QString first =
        f.encryptedDocument("Befund.pdf.gpg", "Befund\n", TestKeys::keyIdNoPass());
    const QString second =
        f.encryptedDocument("Rechnung <b>2<i>.pdf.gpg", "Rechnung\n", TestKeys::keyIdNoPass());
    QVERIFY(!first.isEmpty());
    QVERIFY(!second.isEmpty());
    ToolboxWindow& toolbox = f.windows.toolbox();
    auto* label = f.child<QLabel>("documentLabel");
    // The label shows the file name and, on a second line, its folder.
    const QString folderLine = QStringLiteral("\nim Ordner ") + f.docs;

    // A drop on the toolbox hands the document to the decrypt window, whose label changes at once.
    toolbox.filesDropped({first});
    QCOMPARE(label->text(), QStringLiteral("Befund.pdf.gpg") + folderLine);
    f.dialogs.onModal = [&](QDialog* dialog) {
        QTimer::singleShot(0, dialog, [&] { f.clickDecrypt(); });
        return dialog->exec();
    };
    // Ctrl+D shows the window through the same onModal seam, where the zero timer clicks
    // Entschlüsseln.
    QVERIFY(toolbox.handleHotKey(Qt::Key_D, Qt::ControlModifier));
    const QString output = f.outDir + "/" + DT + "Befund.pdf";
    QVERIFY(QFile::exists(output));
    // After the run the toolbox is Ready and its notice names the new file and its folder.
    QCOMPARE(toolbox.state(), ToolboxWindow::State::Ready);
    QCOMPARE(toolbox.notice(),
             QStringLiteral("Entschlüsselt: ") + DT + QStringLiteral("Befund.pdf in ") + f.outDir);

    // Ctrl+D again: the same document, told as decrypted; another is chosen
    // from the window. The file name is shown as text, never as markup.
    QString labelOnShow;
    QString decryptedOnShow;
    QString labelAfterChoice;
    // Starts true so the check fails if the timer's steps never ran.
    bool decryptedShownAfterChoice = true;
    f.dialogs.openFileAnswers = {second};
    f.dialogs.onModal = [&](QDialog* dialog) {
        QTimer::singleShot(0, dialog, [&] {
            labelOnShow = label->text();
            decryptedOnShow = f.child<QLabel>("decryptedLabel")->text();
            // Choosing another document takes the next answer, second, and must hide the line
            // saying it was decrypted.
            QTest::mouseClick(f.child<QPushButton>("chooseDocumentButton"), Qt::LeftButton);
            labelAfterChoice = label->text();
            decryptedShownAfterChoice = f.child<QLabel>("decryptedLabel")->isVisible();
            // Cancelling clears the toolbox notice and the window's last decrypted path.
            QTest::mouseClick(f.child<QPushButton>("cancelButton"), Qt::LeftButton);
        });
        return dialog->exec();
    };
    QVERIFY(toolbox.handleHotKey(Qt::Key_D, Qt::ControlModifier));
    QCOMPARE(labelOnShow, QStringLiteral("Befund.pdf.gpg") + folderLine);
    QCOMPARE(decryptedOnShow,
             QStringLiteral("Dieses Dokument wurde bereits entschlüsselt: ") + output);
    QVERIFY(!decryptedShownAfterChoice);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(labelAfterChoice, QStringLiteral("Rechnung <b>2<i>.pdf.gpg") + folderLine);
    QCOMPARE(toolbox.notice(), QString());
    QCOMPARE(f.window.lastDecryptedPath(), QString());
}

// While gpg waits in its terminal the toolbox says so, and a click on a
// greyed window brings the terminal back to the front.
void TestDecryptWindow::greyedWindowsLeadToTheWaitingTerminal()
{
    Fixture f;
    const QString encrypted =
        f.encryptedDocument("Befund.pdf.gpg", "Befund\n", TestKeys::keyIdWithPass());
    QVERIFY(!encrypted.isEmpty());
    ToolboxWindow& toolbox = f.windows.toolbox();
    toolbox.show();
    // The toolbox is shown and waited for, so it is on screen while gpg waits.
    QVERIFY(QTest::qWaitForWindowExposed(&toolbox));
    f.window.prepare(encrypted);
    QString noticeWhileWaiting;
    QString focusAfterClick;
    QString terminalWindow;
    TerminalScript terminal(f.terminalTitle(), {QString::fromLatin1(TestKeys::Passphrase)});
    // Runs when gpg first asks in its terminal, before the passphrase is typed; window identifies
    // the terminal in the form xdotool getwindowfocus prints.
    terminal.atFirstQuestion = [&](const QString& window) {
        terminalWindow = window;
        noticeWhileWaiting = toolbox.notice();
        // The user looks for the program in its own window instead.
        X11::xdotool({QStringLiteral("windowfocus"), QString::number(f.window.winId())});
        QTest::mouseClick(f.child<QPushButton>("decryptButton"), Qt::LeftButton);
        // Checked after the run: the answer must be typed whatever happens.
        (void)QTest::qWaitFor([&] {
            X11::xdotool({QStringLiteral("getwindowfocus")}, &focusAfterClick);
            return focusAfterClick.trimmed() == window;
        });
    };
    f.showModal([&] {
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        f.clickDecrypt();
    });
    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    // While gpg waited the toolbox showed TerminalWaitNotice, and the click on the greyed window
    // moved focus to the terminal.
    QCOMPARE(noticeWhileWaiting, ToolboxWindow::TerminalWaitNotice);
    QCOMPARE(focusAfterClick.trimmed(), terminalWindow);
    // The notice clears once the run is over.
    QCOMPARE(toolbox.notice(), QString());
}

QTEST_MAIN(TestDecryptWindow)
#include "tst_decryptdialog.moc"
