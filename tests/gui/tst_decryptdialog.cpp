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
#include "X11.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QDateTime Afternoon(QDate(2018, 3, 15), QTime(14, 35, 7));
const QString DT = QStringLiteral("20180315_143507_");
const QString OpenError = QStringLiteral("Datei kann nicht geöffnet werden!");

// --- the test installation ----------------------------------------------------

struct Fixture
{
    TestEnv env;
    ScriptedPrompts dialogs;
    QString home;
    QString docs;
    QString outDir;
    QString gpgLog;
    AppWindows windows;
    DecryptDialog& window = windows.decrypt();

    Fixture()
        : home(env.root() + "/home"), docs(env.root() + "/Post eingang"),
          outDir(env.root() + "/Aus gabe ä"), gpgLog(env.root() + "/gpg.log")
    {
        TestKeys::copyHome(home);
        QDir().mkpath(docs);
        QDir().mkpath(outDir);
        env.writeGnuIni(home, outDir);
        installRecordingGpg(env.progDir(), gpgLog);
        writeFile(gpgLog, {}); // there from the start: the root's listing stays put
    }

    QString terminalTitle() const { return env.progDir() + "/gpg"; }

    // Writes `plain` as docs/<name without .gpg> and encrypts it to docs/<name>.
    QString encryptedDocument(const QString& name, const QByteArray& plain, const QString& keyId)
    {
        const QString plainPath = env.root() + "/klartext";
        const QString encrypted = docs + "/" + name;
        writeFile(plainPath, plain);
        int exitCode = -1;
        runGpg1(home,
                {"--batch", "--yes", "--trust-model", "always", "-r", keyId, "-o", encrypted,
                 "--encrypt", plainPath},
                &exitCode);
        QFile::remove(plainPath);
        return exitCode == 0 ? encrypted : QString();
    }

    QStringList outputFiles() const
    {
        return QDir(outDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                      QDir::Hidden);
    }

    template <typename T> T* child(const char* name)
    {
        return window.findChild<T*>(QLatin1String(name));
    }

    // Shows the window through the seam, as the toolbox does; `inWindow` is
    // what the user does while it is open.
    int showModal(const std::function<void()>& inWindow)
    {
        dialogs.onModal = [&](QDialog* dialog) {
            QTimer::singleShot(0, dialog, inWindow);
            return dialog->exec();
        };
        return Prompts::current().execModal(&window);
    }

    void choose(int position)
    {
        auto* combo = child<QComboBox>("ComboBox1");
        while (combo->currentIndex() < position)
            QTest::keyClick(combo, Qt::Key_Down);
    }

    void clickDecrypt()
    {
        QTest::mouseClick(child<QPushButton>("ButtonEntschluesseln"), Qt::LeftButton);
    }
};

QString lastDecrypt()
{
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
    void failedRunShowsOpenError_data();
    void failedRunShowsOpenError();
    void failedRunOpensNothingOld_data();
    void failedRunOpensNothingOld();

private:
    QStringList opened() const
    {
        return QString::fromUtf8(readFile(m_viewerLog)).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_desktop;
    QString m_viewerLog;
};

void TestDecryptWindow::initTestCase()
{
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
    QVERIFY(writeFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$SIGILLA_VIEWER_LOG\"\n"));
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QVERIFY(writeFile(root + "/data/applications/sigilla-test-viewer.desktop",
                      "[Desktop Entry]\nType=Application\nName=Testanzeige\nExec=" +
                          viewer.toUtf8() + " %f\nNoDisplay=true\n"));
    QByteArray defaults = "[Default Applications]\n";
    for (const char* type : {"text/plain", "application/pdf", "application/octet-stream"})
        defaults += QByteArray(type) + "=sigilla-test-viewer.desktop\n";
    QVERIFY(writeFile(root + "/config/mimeapps.list", defaults));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    qputenv("XDG_CURRENT_DESKTOP", "");
    qunsetenv("DE");
    qputenv("SIGILLA_VIEWER_LOG", QFile::encodeName(m_viewerLog));
}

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
            QTest::mouseClick(f.child<QPushButton>("ButtonAbbrechen"), Qt::LeftButton);
        else if (how == "Escape")
            QTest::keyClick(&f.window, Qt::Key_Escape);
        else
            f.window.close();
    });
    QCOMPARE(result, 1);
    QVERIFY(f.window.isHidden());
    QVERIFY(recordedCalls(f.gpgLog).isEmpty());
    QCOMPARE(f.dialogs.events.size(), 1); // only the showing itself
}

void TestDecryptWindow::folderChooser()
{
    Fixture f;
    f.dialogs.folderAnswers = {f.env.root() + "/gewählt", QString()};
    f.window.show();
    auto* edit2 = f.child<QLineEdit>("Edit2");
    QCOMPARE(edit2->text(), f.outDir);

    f.window.chooseOutputFolder();
    QCOMPARE(edit2->text(), f.env.root() + "/gewählt");
    f.window.chooseOutputFolder(); // cancelled
    QCOMPARE(edit2->text(), f.env.root() + "/gewählt");
    QCOMPARE(f.dialogs.texts(ScriptedPrompts::Kind::Folder),
             QStringList({"Entschlüsseln nach...", "Entschlüsseln nach..."}));
}

void TestDecryptWindow::eachShowRereadsSettingsAndResetsType()
{
    Fixture f;
    auto* edit1 = f.child<QLineEdit>("Edit1");
    auto* edit2 = f.child<QLineEdit>("Edit2");
    auto* combo = f.child<QComboBox>("ComboBox1");
    QVERIFY(f.child<QCheckBox>("CheckBox1")->isChecked());

    f.window.prepare(f.docs + "/Konto.pdf.gpg");
    f.window.show();
    f.choose(1);
    edit2->setText(f.env.root() + "/anderswo");
    f.window.close();

    f.window.show();
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), QStringLiteral("Vorgabe"));
    QCOMPARE(edit1->text(), "KTO_" + DT + "Konto.pdf");
    QCOMPARE(edit2->text(), f.outDir);

    // A new file replaces the name but leaves folder and type alone.
    edit2->setText(f.env.root() + "/anderswo");
    f.choose(3);
    f.window.prepare(f.docs + "/Liste.csv.gpg");
    QCOMPARE(edit1->text(), DT + "Liste.csv");
    QCOMPARE(edit2->text(), f.env.root() + "/anderswo");
    QCOMPARE(combo->currentIndex(), 3);
}

void TestDecryptWindow::decryptsIntoFolderAndOpens()
{
    Fixture f;
    const QByteArray plain = QByteArray("%PDF-1.4\n% Kontoauszug\n") + QByteArray(300, '\xff') +
                             QByteArray(5, '\0') + "\n%%EOF\n";
    const QString encrypted =
        f.encryptedDocument("Kontoauszug 03.pdf.gpg", plain, TestKeys::keyIdNoPass());
    QVERIFY(!encrypted.isEmpty());
    const QByteArray encryptedBytes = readFile(encrypted);

    f.window.prepare(encrypted);
    const int result = f.showModal([&] {
        f.choose(1);
        f.child<QLineEdit>("Edit2")->setText("  " + f.outDir + " ");
        f.clickDecrypt();
    });

    const QString output = f.outDir + "/KTO_" + DT + "Kontoauszug03.pdf";
    QCOMPARE(result, 1);
    QCOMPARE(f.outputFiles(), QStringList{QFileInfo(output).fileName()});
    QVERIFY(readFile(output) == plain);
    QCOMPARE(recordedCalls(f.gpgLog), QList<QStringList>({{"--homedir", f.home, "--output", output,
                                                           "--decrypt", encrypted}}));
    QCOMPARE(opened(), QStringList{output});
    QCOMPARE(lastDecrypt(), f.outDir);
    QVERIFY(readFile(encrypted) == encryptedBytes);
    QCOMPARE(f.dialogs.messages(), QStringList());
}

void TestDecryptWindow::passphraseTypedInTerminal()
{
    Fixture f;
    const QByteArray plain = "Offene Posten\nPatient;Betrag\nMüller;12,50\n";
    const QString encrypted =
        f.encryptedDocument("OP Liste.csv.gpg", plain, TestKeys::keyIdWithPass());
    QVERIFY(!encrypted.isEmpty());

    f.window.prepare(encrypted);
    TerminalScript terminal(f.terminalTitle(), {QString::fromLatin1(TestKeys::Passphrase)});
    const int result = f.showModal([&] {
        f.choose(3);
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        f.clickDecrypt();
    });

    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    const QString output = f.outDir + "/OP_" + DT + "OPListe.csv";
    QCOMPARE(result, 1);
    QVERIFY(readFile(output) == plain);
    QCOMPARE(opened(), QStringList{output});
    QCOMPARE(lastDecrypt(), f.outDir);
    QCOMPARE(f.dialogs.messages(), QStringList());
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
        f.child<QCheckBox>("CheckBox1")->setChecked(false);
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
        f.child<QLineEdit>("Edit2")->setText(QFileInfo(encrypted).path() + "  ");
        f.child<QLineEdit>("Edit1")->setText(" " + QFileInfo(encrypted).fileName());
        f.clickDecrypt();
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

    QTest::newRow("quotes and $()") << "Brief \"neu\" $(touch gekapert).pdf.gpg" << QString()
                                    << DT + "Brief\"neu\"$(touchgekapert).pdf";
    QTest::newRow("umlauts") << "Überweisung März.csv.gpg" << QString()
                             << DT + "ÜberweisungMärz.csv";
    QTest::newRow("no extension") << "Anlage" << QString() << DT + "Anlage";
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
    const QStringList rootBefore =
        QDir(f.env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    f.window.prepare(encrypted);
    const int result = f.showModal([&] {
        if (!typedName.isEmpty())
            f.child<QLineEdit>("Edit1")->setText(typedName);
        f.clickDecrypt();
    });

    QCOMPARE(result, 1);
    QCOMPARE(f.outputFiles(), QStringList{expected});
    QVERIFY(readFile(f.outDir + "/" + expected) == plain);
    QCOMPARE(opened(), QStringList{f.outDir + "/" + expected});
    QCOMPARE(QDir(f.env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
    QVERIFY(!QFile::exists("gekapert"));
    QVERIFY(!QFile::exists(f.docs + "/gekapert"));
    QCOMPARE(f.dialogs.messages(), QStringList());
}

void TestDecryptWindow::failedRunShowsOpenError_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("output folder missing") << "folder";
    QTest::newRow("document vanished") << "vanished";
    QTest::newRow("a folder was dropped") << "dropped folder";
}

void TestDecryptWindow::failedRunShowsOpenError()
{
    QFETCH(QString, fault);

    Fixture f;
    QString document =
        f.encryptedDocument("Rechnung.pdf.gpg", "Rechnung\n", TestKeys::keyIdNoPass());
    QVERIFY(!document.isEmpty());
    if (fault == "dropped folder") {
        document = f.docs + "/Ordner.pdf.gpg";
        QVERIFY(QDir().mkpath(document));
    }
    const QByteArray gnuIni = readFile(Paths::gnuIniPath());

    f.window.prepare(document);
    if (fault == "vanished")
        QVERIFY(QFile::remove(document));
    // gpg fails; the terminal then waits for Enter so the user can read why.
    TerminalScript terminal(f.terminalTitle(), {QString()});
    const int result = f.showModal([&] {
        if (fault == "folder")
            f.child<QLineEdit>("Edit2")->setText(f.outDir + "/fehlt");
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        f.clickDecrypt();
    });

    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    QCOMPARE(result, 1);
    QCOMPARE(f.dialogs.messages(), QStringList{OpenError});
    QCOMPARE(recordedCalls(f.gpgLog).size(), 1);
    QCOMPARE(f.outputFiles(), QStringList());
    QVERIFY(readFile(Paths::gnuIniPath()) == gnuIni);
    QCOMPARE(opened(), QStringList());
}

void TestDecryptWindow::failedRunOpensNothingOld_data()
{
    QTest::addColumn<bool>("existedBefore");
    QTest::addColumn<QByteArray>("gpgWrites");
    QTest::newRow("declined overwrite of an older file") << true << QByteArray();
    QTest::newRow("half a file, then failure") << false << QByteArray("halb");
}

// Whatever a failed gpg leaves, nothing is opened, lastdecrypt stays, a file
// that was there before stays as it was and a half one goes.
void TestDecryptWindow::failedRunOpensNothingOld()
{
    QFETCH(bool, existedBefore);
    QFETCH(QByteArray, gpgWrites);

    Fixture f;
    const QString document =
        f.encryptedDocument("Rechnung.pdf.gpg", "Rechnung\n", TestKeys::keyIdNoPass());
    QVERIFY(!document.isEmpty());
    const QString gpg = f.env.progDir() + "/gpg";
    QFile::remove(gpg);
    QVERIFY(writeFile(
        gpg, "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --output ] && out=$2; shift; done\n" +
                 (gpgWrites.isEmpty() ? QByteArray() : "printf '" + gpgWrites + "' > \"$out\"\n") +
                 "exit 2\n"));
    QFile::setPermissions(gpg,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray gnuIni = readFile(Paths::gnuIniPath());

    f.window.prepare(document);
    const QString output = f.outDir + "/" + DT + "Rechnung.pdf";
    if (existedBefore)
        QVERIFY(writeFile(output, "alt"));
    TerminalScript terminal(f.terminalTitle(), {QString()});
    const int result = f.showModal([&] {
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        f.clickDecrypt();
    });

    QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));
    QCOMPARE(result, 1);
    QCOMPARE(f.dialogs.messages(), QStringList{OpenError});
    QCOMPARE(opened(), QStringList());
    QVERIFY(readFile(Paths::gnuIniPath()) == gnuIni);
    if (existedBefore)
        QVERIFY(readFile(output) == "alt");
    else
        QVERIFY(!QFile::exists(output));
}

QTEST_MAIN(TestDecryptWindow)
#include "tst_decryptdialog.moc"
