/*
 * Drives the options window and the online-settings window through their named child widgets and
 * actions, as Qt Test slots. Each test builds a fresh Fixture, which gives a temporary
 * installation, a ScriptedPrompts that records every prompt and hands out queued answers, and the
 * windows. A test seeds gnu.ini (and sometimes inst.ini) before showing a window, because a window
 * reads the settings when it is shown. It then edits fields or triggers actions and compares the
 * files, the recorded prompts and the enabled state of the save and apply commands. Keyring and
 * folder commands finish from the event loop, so those tests poll commandRunning() until it is
 * false.
 */
#include "AppWindows.h"
#include "KeyringBackup.h"
#include "OnlineSettingsDialog.h"
#include "OptionsDialog.h"
#include "Paths.h"
#include "Scrambler.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <unistd.h>

using Kind = ScriptedPrompts::Kind;

namespace {

// Mask of all twelve read, write and execute flags, so a permission comparison looks only at these
// bits and nothing else QFileInfo reports.
const QFile::Permissions AnyAccess = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Builds a settings file body the way the windows write it: the section header, then each line
// ending in CRLF. For example, ini({"a=1", "b=2"}) gives "[Settings]\r\na=1\r\nb=2\r\n", and an
// empty list gives only the header line.
QByteArray ini(const QByteArrayList& lines)
{
    return "[Settings]\r\n" + lines.join("\r\n") + (lines.isEmpty() ? "" : "\r\n");
}

// One run's installation and windows.
struct Fixture
{
    // Members are built in declaration order and destroyed in reverse, so the windows go before
    // the prompts and the environment they use.
    TestEnv env;
    // Tests read back what was asked through events, texts(kind) and messages(), and queue answers
    // in confirmAnswers and folderAnswers before the command that asks.
    ScriptedPrompts prompts;
    // options() and onlineSettings() return references, so a test can close and show the same
    // window again and watch it reread the files.
    AppWindows windows;

    // gnu.ini holds the user's settings; inst.ini holds the upload address, as the online tests
    // read it.
    QString gnuIni() const { return Paths::gnuIniPath(); }
    QString instIni() const { return Paths::instIniPath(); }

    // Finds a descendant by object name. This also works for QAction children, since findChild
    // searches QObjects. A missing control ends the whole run with qFatal, so a renamed control
    // cannot turn into a null dereference further down.
    template <class T = QWidget> T* in(QWidget* window, const char* name) const
    {
        T* child = window->findChild<T*>(QLatin1String(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
};

// The enabled state of the two saving commands, as "SÜ", "S-", "--".
QString savingState(QWidget* window, const char* save, const char* apply)
{
    const auto enabled = [window](const char* name) {
        return window->findChild<QAction*>(QLatin1String(name))->isEnabled();
    };
    // 'S' stands for an enabled save command and 'Ü' for an enabled apply command, with '-' for
    // each disabled one. For example, a pending edit gives "SÜ" and a freshly shown window gives
    // "--".
    return QString(enabled(save) ? u'S' : u'-') + QString(enabled(apply) ? u'Ü' : u'-');
}

} // namespace

// Each private slot is one test function for QTest; a slot with the suffix _data supplies the rows
// for the slot of the same name.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Tests of the options window come first, then tests of the online-settings window.
    void optionsShowFillsAndDisablesSaving_data();
    void optionsShowFillsAndDisablesSaving();
    void optionsChangesEnableSaving_data();
    void optionsChangesEnableSaving();
    void optionsSaveWritesAsTyped_data();
    void optionsSaveWritesAsTyped();
    void missingFolderIsOfferedToBeMade_data();
    void missingFolderIsOfferedToBeMade();
    void optionsRefusedWriteKeepsWindow();
    void optionsFolderButtons_data();
    void optionsFolderButtons();
    void optionsBackupUsesHomeReadOnShow();
    void optionsOpenOutputFolder();
    void optionsOpensOnlineSettings();
    void optionsHotKeysActInFields_data();
    void optionsHotKeysActInFields();
    void accessKeysOfBottomBars_data();
    void accessKeysOfBottomBars();
    void optionsOpensCentred();

    void onlineShow_data();
    void onlineShow();
    void onlineClickCascade_data();
    void onlineClickCascade();
    void onlineCheck_data();
    void onlineCheck();
    void onlineSaveWritesBothFiles();
    void onlinePortNotAnInteger_data();
    void onlinePortNotAnInteger();
    void onlineSaveLeavesAddressAlone_data();
    void onlineSaveLeavesAddressAlone();
};

// Only openexport=1 checks the box; 0 and the unknown value 2 both leave it clear.
void TestOptionsDialog::optionsShowFillsAndDisablesSaving_data()
{
    QTest::addColumn<int>("openExport");
    QTest::addColumn<bool>("checked");
    QTest::newRow("1 checks") << 1 << true;
    QTest::newRow("2 clears") << 2 << false;
    QTest::newRow("0 clears") << 0 << false;
}

void TestOptionsDialog::optionsShowFillsAndDisablesSaving()
{
    QFETCH(int, openExport);
    QFETCH(bool, checked);
    Fixture f;
    // All four keys are seeded before the first show, so every field has something to fill.
    QVERIFY(writeFile(
        f.gnuIni(), ini({"home=/praxis/gnupg", "outdir=/praxis/aus", "lastdecrypt=/praxis/zuletzt",
                         "openexport=" + QByteArray::number(openExport)})));
    OptionsDialog& window = f.windows.options();
    window.show();

    QCOMPARE(f.in<QLineEdit>(&window, "homeFolderEdit")->text(), QStringLiteral("/praxis/gnupg"));
    QCOMPARE(f.in<QLineEdit>(&window, "outputFolderEdit")->text(), QStringLiteral("/praxis/aus"));
    // The last decryption folder is shown only as label text, after a fixed prefix.
    QCOMPARE(f.in<QLabel>(&window, "lastDecryptionLabel")->text(),
             QStringLiteral("Letzte Datei entschlüsselt nach: /praxis/zuletzt"));
    QCOMPARE(f.in<QCheckBox>(&window, "sendAfterExportCheck")->isChecked(), checked);
    // The online settings command and its button follow the checkbox: enabled exactly when it is
    // checked.
    QCOMPARE(f.in<QAction>(&window, "onlineSettingsAction")->isEnabled(), checked);
    QCOMPARE(f.in<QToolButton>(&window, "onlineSettingsButton")->isEnabled(), checked);
    // Filling the fields on show is not itself a change, so nothing is pending.
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("--"));
    window.close();
}

// The seeded gnu.ini has no openexport, so the box starts clear; only the row that switches it on
// enables the online command.
void TestOptionsDialog::optionsChangesEnableSaving_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("onlineButton");
    QTest::newRow("key directory") << "homeFolderEdit" << false;
    QTest::newRow("output folder") << "outputFolderEdit" << false;
    QTest::newRow("switch on") << "sendAfterExportCheck" << true;
}

void TestOptionsDialog::optionsChangesEnableSaving()
{
    QFETCH(QString, change);
    QFETCH(bool, onlineButton);
    Fixture f;
    f.env.writeGnuIni(QStringLiteral("/praxis/gnupg"));
    OptionsDialog& window = f.windows.options();
    window.show();

    // The checkbox is clicked; in the two path fields, one typed character is enough to make a
    // change.
    if (change == QLatin1String("sendAfterExportCheck"))
        f.in<QCheckBox>(&window, "sendAfterExportCheck")->click();
    else
        QTest::keyClicks(f.in<QLineEdit>(&window, qPrintable(change)), QStringLiteral("x"));
    // Any of the three edits enables both saving commands at once.
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("SÜ"));
    QCOMPARE(f.in<QAction>(&window, "onlineSettingsAction")->isEnabled(), onlineButton);

    // Closing forgets the edits: the next show reads the settings again.
    f.in<QAction>(&window, "closeAction")->trigger();
    QVERIFY(!window.isVisible());
    // Closing drops the pending state as well as the window.
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("--"));
    window.show();
    QCOMPARE(f.in<QLineEdit>(&window, "homeFolderEdit")->text(), QStringLiteral("/praxis/gnupg"));
    QVERIFY(!f.in<QCheckBox>(&window, "sendAfterExportCheck")->isChecked());
    window.close();
}

// Speichern saves and closes with an accepted result; Übernehmen saves and leaves the window open.
void TestOptionsDialog::optionsSaveWritesAsTyped_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Speichern") << "saveAction" << true;
    QTest::newRow("Übernehmen") << "applyAction" << false;
}

void TestOptionsDialog::optionsSaveWritesAsTyped()
{
    QFETCH(QString, command);
    QFETCH(bool, closes);
    Fixture f;
    // Existing keys keep their place in the file: lastdecrypt stays first, openexport=2 is
    // rewritten as 0 because the box shows clear, and outdir and home are appended after them.
    QVERIFY(writeFile(f.gnuIni(), ini({"lastdecrypt=/alt", "openexport=2"})));
    const QString praxis = f.env.root() + QStringLiteral("/praxis");
    // Both folders exist beforehand, so saving has no reason to offer to create one and no prompt
    // is expected.
    QVERIFY(QDir().mkpath(praxis + QStringLiteral("/schlüssel")));
    QVERIFY(QDir().mkpath(praxis + QStringLiteral("/aus")));
    OptionsDialog& window = f.windows.options();
    window.show();
    // Blanks typed on either side of a path must not reach the file.
    f.in<QLineEdit>(&window, "homeFolderEdit")
        ->setText(QStringLiteral("  ") + praxis + QStringLiteral("/schlüssel "));
    f.in<QLineEdit>(&window, "outputFolderEdit")
        ->setText(QStringLiteral(" ") + praxis + QStringLiteral("/aus"));

    f.in<QAction>(&window, qPrintable(command))->trigger();

    // Written in the window's order; profile files keep no blanks around a
    // value, so the typed ones do not reach the file.
    QCOMPARE(readFileOrMissing(f.gnuIni()),
             ini({"lastdecrypt=/alt", "openexport=0", ("outdir=" + praxis + "/aus").toUtf8(),
                  ("home=" + praxis + "/schlüssel").toUtf8()}));
    QVERIFY(f.prompts.events.isEmpty());
    QCOMPARE(window.isVisible(), !closes);
    if (closes)
        QCOMPARE(window.result(), 1);
    // After saving, with or without closing, nothing is pending.
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("--"));
    window.close();
}

void TestOptionsDialog::missingFolderIsOfferedToBeMade_data()
{
    QTest::addColumn<bool>("make");
    QTest::newRow("Ja makes it, owner-only, and saves") << true;
    QTest::newRow("Nein keeps the window and saves nothing") << false;
}

void TestOptionsDialog::missingFolderIsOfferedToBeMade()
{
    QFETCH(bool, make);
    Fixture f;
    // A snapshot of the seeded file, so the Nein row can prove that not one byte was written.
    QVERIFY(writeFile(f.gnuIni(), ini({"openexport=1"})));
    const QByteArray before = readFile(f.gnuIni());
    // Neither the parent nor the folder exists, and the folder name contains a space, so the
    // folder is made two levels deep.
    const QString folder = f.env.root() + QStringLiteral("/neu/Befunde 2026");
    OptionsDialog& window = f.windows.options();
    window.show();
    // The trailing blank is trimmed before the question is put: the expected text shows the folder
    // without it.
    f.in<QLineEdit>(&window, "outputFolderEdit")->setText(folder + QStringLiteral(" "));
    // One queued answer to the single question that saving asks.
    f.prompts.confirmAnswers = {make};

    f.in<QAction>(&window, "saveAction")->trigger();

    QCOMPARE(f.prompts.texts(Kind::Confirm),
             QStringList{QStringLiteral("Der Ordner ") + folder +
                         QStringLiteral(" existiert nicht.\nSoll er angelegt werden?")});
    QCOMPARE(QFileInfo(folder).isDir(), make);
    QCOMPARE(window.isVisible(), !make);
    if (make) {
        // Both created levels, the folder and its parent, must carry owner bits only, with no
        // group or other access.
        for (const QString& made : {folder, f.env.root() + QStringLiteral("/neu")}) {
            QCOMPARE(QFileInfo(made).permissions() & AnyAccess,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                         QFile::WriteUser | QFile::ExeUser);
        }
        QVERIFY(readFile(f.gnuIni()).contains(("outdir=" + folder).toUtf8()));
    } else {
        QCOMPARE(readFile(f.gnuIni()), before);
        // After Nein the edits remain pending, so the user can correct the path and save again.
        QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("SÜ"));
    }
    window.close();
}

void TestOptionsDialog::optionsRefusedWriteKeepsWindow()
{
    Fixture f;
    // A folder where gnu.ini should be: every write of it is refused.
    QVERIFY(QDir().mkpath(f.gnuIni()));
    OptionsDialog& window = f.windows.options();
    window.show();
    f.in<QLineEdit>(&window, "outputFolderEdit")->setText(f.env.root());

    f.in<QAction>(&window, "saveAction")->trigger();

    // The failure shows one error box that names the file's path.
    QCOMPARE(f.prompts.texts(Kind::Error),
             QStringList{QStringLiteral("In %1 kann nicht geschrieben werden").arg(f.gnuIni())});
    QVERIFY(window.isVisible());
    // The failed save leaves the window open and the edits pending.
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("SÜ"));
    window.close();
}

void TestOptionsDialog::optionsFolderButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("homeFolder");
    QTest::addColumn<QString>("outputFolder");
    // A chosen folder goes only into the field that belongs to the pressed button; an empty answer
    // stands for cancelling and changes neither field.
    QTest::newRow("key directory") << "chooseHomeFolderButton"
                                   << "/gewählt"
                                   << "/gewählt"
                                   << "/aus";
    QTest::newRow("output folder") << "chooseOutputFolderButton"
                                   << "/gewählt"
                                   << "/home"
                                   << "/gewählt";
    QTest::newRow("cancelled") << "chooseHomeFolderButton"
                               << ""
                               << "/home"
                               << "/aus";
}

void TestOptionsDialog::optionsFolderButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, homeFolder);
    QFETCH(QString, outputFolder);
    Fixture f;
    f.env.writeGnuIni(QStringLiteral("/home"), QStringLiteral("/aus"));
    OptionsDialog& window = f.windows.options();
    window.show();
    // The answer that the folder chooser will return.
    f.prompts.folderAnswers = {answer};

    f.in<QToolButton>(&window, qPrintable(button))->click();

    // Both buttons open the chooser with the same title.
    QCOMPARE(f.prompts.texts(Kind::Folder), QStringList{QStringLiteral("Verzeichnis wählen ...")});
    QCOMPARE(f.in<QLineEdit>(&window, "homeFolderEdit")->text(), homeFolder);
    QCOMPARE(f.in<QLineEdit>(&window, "outputFolderEdit")->text(), outputFolder);
    window.close();
}

// The keyring commands take the home read on show, even after a saved
// change of the field; the flow's texts reach the user exactly.
void TestOptionsDialog::optionsBackupUsesHomeReadOnShow()
{
    Fixture f;
    const QString home = f.env.root() + QStringLiteral("/home");
    const QString save = f.env.root() + QStringLiteral("/Sicherung");
    // The test keyring gives three files; the later message "3 von 3" counts them.
    QVERIFY(TestKeys::copyHome(home));
    QVERIFY(QDir().mkpath(save));
    f.env.writeGnuIni(home);
    OptionsDialog& window = f.windows.options();
    window.show();
    QVERIFY(QDir().mkpath(f.env.root() + QStringLiteral("/anderswo")));
    f.in<QLineEdit>(&window, "homeFolderEdit")->setText(f.env.root() + QStringLiteral("/anderswo"));
    // The new home is saved through Übernehmen, and the commands below must still work on the home
    // that was read on show.
    f.in<QAction>(&window, "applyAction")->trigger();

    f.prompts.folderAnswers = {save};
    f.in<QAction>(&window, "backUpAction")->trigger();
    // The backup runs from the event loop; the wait allows up to 60 seconds for commandRunning()
    // to turn false.
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));
    QCOMPARE(f.prompts.texts(Kind::Folder),
             QStringList{QStringLiteral("Sicherungsverzeicnis wählen...")});
    QCOMPARE(f.prompts.messages(),
             QStringList{QStringLiteral("3 von 3 Dateien nach %1 gesichert").arg(save)});
    // Comparing with pubring.gpg of the original home shows which folder was copied.
    QCOMPARE(readFileOrMissing(save + QStringLiteral("/pubring.gpg")),
             readFileOrMissing(home + QStringLiteral("/pubring.gpg")));

    // Restoring over the home: one question per file, No to all.
    f.prompts.events.clear();
    f.prompts.folderAnswers = {save};
    // Three No answers, taken in the order the files are asked about: secring, pubring, trustdb.
    f.prompts.confirmAnswers = {false, false, false};
    f.in<QAction>(&window, "restoreAction")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));
    const QString question =
        QStringLiteral("Datei %1 existiert!\n\rSoll die Datei ersetzt werden?");
    QCOMPARE(f.prompts.texts(Kind::Confirm),
             (QStringList{question.arg(QStringLiteral("secring.gpg")),
                          question.arg(QStringLiteral("pubring.gpg")),
                          question.arg(QStringLiteral("trustdb.gpg"))}));
    // With no file replaced, one message reports that nothing was restored.
    QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Keine Dateien wiedehergestellt!")});

    // An empty backup of the secret keyring is not offered at all; the
    // error box says so, and the working keyring stays.
    f.prompts.events.clear();
    const QByteArray secring = readFileOrMissing(home + QStringLiteral("/secring.gpg"));
    // A zero-byte secring.gpg in the backup folder.
    QVERIFY(writeFile(save + QStringLiteral("/secring.gpg"), QByteArray()));
    f.prompts.folderAnswers = {save};
    // Only two answers are queued, because the empty secring.gpg is never asked about.
    f.prompts.confirmAnswers = {false, false};
    f.in<QAction>(&window, "restoreAction")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));
    QCOMPARE(f.prompts.texts(Kind::Confirm),
             (QStringList{question.arg(QStringLiteral("pubring.gpg")),
                          question.arg(QStringLiteral("trustdb.gpg"))}));
    // The error box joins the summary and the reason for each file left out with "\n\r".
    QCOMPARE(
        f.prompts.texts(Kind::Error),
        QStringList{QStringLiteral("Keine Dateien wiedehergestellt!\n\rDatei secring.gpg wurde "
                                   "nicht wiederhergestellt: Die gesicherte Datei ist leer.")});
    // The working secring.gpg keeps its bytes.
    QCOMPARE(readFileOrMissing(home + QStringLiteral("/secring.gpg")), secring);

    // A source that is no file at all is left out like an unfit one, and
    // the error box says so.
    f.prompts.events.clear();
    QVERIFY(QFile::remove(save + QStringLiteral("/secring.gpg")));
    // A directory now stands where the backup's secring.gpg was.
    QVERIFY(QDir().mkpath(save + QStringLiteral("/secring.gpg")));
    f.prompts.folderAnswers = {save};
    f.prompts.confirmAnswers = {false, false};
    f.in<QAction>(&window, "restoreAction")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));
    QCOMPARE(
        f.prompts.texts(Kind::Error),
        QStringList{QStringLiteral("Keine Dateien wiedehergestellt!\n\rDatei secring.gpg wurde "
                                   "nicht wiederhergestellt: %1/secring.gpg ist keine "
                                   "gewöhnliche Datei.")
                        .arg(QDir::toNativeSeparators(save))});
    QCOMPARE(readFileOrMissing(home + QStringLiteral("/secring.gpg")), secring);
    // In this case the result reaches the user only through the error box, not as a message.
    QVERIFY(f.prompts.messages().isEmpty());

    // Cancelling the chooser shows nothing.
    f.prompts.events.clear();
    // A null answer cancels the folder chooser.
    f.prompts.folderAnswers = {QString()};
    f.in<QAction>(&window, "backUpAction")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));
    // The chooser itself is the only recorded event.
    QCOMPARE(f.prompts.events.size(), qsizetype(1));
    window.close();
}

void TestOptionsDialog::optionsOpenOutputFolder()
{
    Fixture f;
    // No output folder: the command does nothing.
    f.env.writeGnuIni(QStringLiteral("/home"));
    OptionsDialog& window = f.windows.options();
    window.show();
    f.in<QAction>(&window, "openOutputFolderAction")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));
    // With no output folder, the command asks nothing and shows nothing.
    QVERIFY(f.prompts.events.isEmpty());
    // Closing here makes the next show reread the rewritten gnu.ini.
    window.close();

    // A folder that is not there cannot be opened.
    f.env.writeGnuIni(QStringLiteral("/home"), f.env.root() + QStringLiteral("/fehlt"));
    window.show();
    f.in<QAction>(&window, "openOutputFolderAction")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));
    // QTRY_COMPARE polls, since the failure is reported from the event loop after the command is
    // triggered.
    QTRY_COMPARE(f.prompts.messages(),
                 QStringList{QStringLiteral("Beim öffnen ist ein Fehler aufgetreten\n") +
                             f.env.root() + QStringLiteral("/fehlt\nDer Ordner existiert nicht.")});
    window.close();
}

void TestOptionsDialog::optionsOpensOnlineSettings()
{
    Fixture f;
    // openexport=1 enables the online settings button, as the first test shows.
    QVERIFY(writeFile(f.gnuIni(), ini({"openexport=1"})));
    OptionsDialog& window = f.windows.options();
    window.show();
    f.in<QToolButton>(&window, "onlineSettingsButton")->click();
    // Opening the online window modally is recorded as a Modal event whose text is the dialog's
    // class name.
    QCOMPARE(f.prompts.texts(Kind::Modal), QStringList{QStringLiteral("OnlineSettingsDialog")});
    window.close();
}

namespace {
// Shown and active, with the keyboard focus where the window put it.
bool showActive(QWidget* window)
{
    // Key events go to the active window, so this waits until the window is active; it returns
    // false on timeout.
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
} // namespace

// The window's hot keys act while the focus is in a path field, where Ctrl+V
// would otherwise paste over the field's text.
void TestOptionsDialog::optionsHotKeysActInFields_data()
{
    // Each row gives the key pressed with Ctrl, the kind and text of the single expected event,
    // and "<root>" as a placeholder replaced by the environment root at run time.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("Ctrl+V opens the output folder")
        << int(Qt::Key_V) << int(Kind::Message)
        << QStringLiteral("Beim öffnen ist ein Fehler aufgetreten\n<root>/fehlt\n"
                          "Der Ordner existiert nicht.");
    QTest::newRow("Ctrl+B backs up")
        << int(Qt::Key_B) << int(Kind::Folder) << KeyringBackup::BackupPrompt;
    QTest::newRow("Ctrl+R restores")
        << int(Qt::Key_R) << int(Kind::Folder) << KeyringBackup::RestorePrompt;
}

void TestOptionsDialog::optionsHotKeysActInFields()
{
    QFETCH(int, key);
    QFETCH(int, kind);
    QFETCH(QString, text);
    Fixture f;
    // An output folder that is not there: opening it reports the failure.
    f.env.writeGnuIni(QStringLiteral("/praxis/gnupg"), f.env.root() + QStringLiteral("/fehlt"));
    // Cancelling the chooser keeps backup and restore at one event each.
    f.prompts.folderAnswers = {QString()};
    // With text on the clipboard, a paste would visibly replace the field; the comparison of the
    // field text below proves no paste happened.
    QApplication::clipboard()->setText(QStringLiteral("Zwischenablage"));
    OptionsDialog& window = f.windows.options();
    QVERIFY(showActive(&window));
    auto* field = f.in<QLineEdit>(&window, "outputFolderEdit");
    // A QLineEdit selects all of its text on tab focus, which the next check confirms.
    field->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(field->hasSelectedText());

    // The key goes to the focused field, not to the window, so the field gets first chance at
    // Ctrl+V.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
    // Opening answers from the event loop.
    QVERIFY(QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000));

    QCOMPARE(f.prompts.events.size(), qsizetype(1));
    QCOMPARE(int(f.prompts.events.at(0).kind), kind);
    QCOMPARE(f.prompts.events.at(0).text, text.replace(QStringLiteral("<root>"), f.env.root()));
    QCOMPARE(field->text(), f.env.root() + QStringLiteral("/fehlt"));
    // The hot key changed no field, so nothing is pending.
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("--"));
    window.close();
}

// Alt and the underlined letter press a button of the bottom bar, also with
// the focus in a text field.
void TestOptionsDialog::accessKeysOfBottomBars_data()
{
    // Columns: which window, the key pressed with Alt, the button label with its access key marked
    // by '&', whether the change reaches gnu.ini, and whether the window stays open.
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("Optionen Alt+S") << false << int(Qt::Key_S) << "&Speichern" << true << false;
    QTest::newRow("Optionen Alt+B") << false << int(Qt::Key_B) << "Ü&bernehmen" << true << true;
    QTest::newRow("Optionen Alt+C") << false << int(Qt::Key_C) << "S&chließen" << false << false;
    QTest::newRow("Onlineparameter Alt+S")
        << true << int(Qt::Key_S) << "&Speichern" << true << false;
    QTest::newRow("Onlineparameter Alt+U")
        << true << int(Qt::Key_U) << "&Uebernehmen" << true << true;
}

void TestOptionsDialog::accessKeysOfBottomBars()
{
    QFETCH(bool, online);
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(bool, saved);
    QFETCH(bool, staysOpen);
    Fixture f;
    // The typed change names a folder that exists: saving asks nothing.
    const QByteArray output = (f.env.root() + QStringLiteral("/aus")).toUtf8();
    QVERIFY(QDir().mkpath(QString::fromUtf8(output + "1")));
    // online=1 keeps the upload address field enabled, so it can take the typed change.
    QVERIFY(writeFile(f.gnuIni(), ini({"home=/praxis/gnupg", "outdir=" + output, "online=1"})));
    QDialog* window = online ? static_cast<QDialog*>(&f.windows.onlineSettings())
                             : static_cast<QDialog*>(&f.windows.options());
    QVERIFY(showActive(window));
    const QList<QToolButton*> buttons = window->findChildren<QToolButton*>();
    // Proves that a bottom-bar button with exactly this label exists before its key is pressed.
    QVERIFY(std::any_of(buttons.cbegin(), buttons.cend(),
                        [&](const QToolButton* b) { return b->text() == button; }));
    // A change, typed into a field that has the focus.
    auto* field = f.in<QLineEdit>(window, online ? "UploadUrl" : "outputFolderEdit");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("1"));
    const QAction* apply = f.in<QAction>(window, "applyAction");
    // Alt+key is sent to the focused field, not to the button.
    QTest::keyClick(field, Qt::Key(key), Qt::AltModifier);

    // The button shows itself pressed for a moment before it acts.
    QTRY_VERIFY(staysOpen ? !apply->isEnabled() : !window->isVisible());
    QCOMPARE(window->isVisible(), staysOpen);
    // Saving writes every key of the window; only then "UseProxy" is there.
    const QByteArray written = readFileOrMissing(f.gnuIni());
    // For the online rows, "UseProxy=0" appears only when the window wrote all its keys; for the
    // Alt+C row, closing drops the typed change.
    QCOMPARE(written.contains(online ? "UseProxy=0" : "outdir=" + output + "1"), saved);
    QVERIFY(f.prompts.events.isEmpty());
    window->close();
}

// Centred on its first showing too, when a long last folder widens it.
void TestOptionsDialog::optionsOpensCentred()
{
    Fixture f;
    QVERIFY(writeFile(f.gnuIni(), ini({"home=/praxis/gnupg", "outdir=/praxis/aus",
                                       "lastdecrypt=/praxis/" + QByteArray(70, 'z')})));
    OptionsDialog& window = f.windows.options();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY(window.width() > 440);
    // One pixel of tolerance allows for integer rounding of the centre.
    QVERIFY(qAbs(window.frameGeometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(window.frameGeometry().center().y() - area.center().y()) <= 1);
    window.close();
}

// ---- online settings ----

namespace {
// The four labels and four fields that follow the proxy checkbox.
const char* const ProxyControls[] = {"proxyServerLabel",   "proxyPortLabel", "proxyUserLabel",
                                     "proxyPasswordLabel", "Proxyserver",    "Proxyport",
                                     "ProxyUser",          "ProxyPasswort"};

// True only when every proxy control matches the expected enabled state.
bool proxyControlsEnabled(Fixture& f, QWidget* window, bool enabled)
{
    for (const char* name : ProxyControls) {
        if (f.in(window, name)->isEnabled() != enabled)
            return false;
    }
    return true;
}

// Same order as the "texts" columns: server, port, user, password.
QStringList proxyTexts(Fixture& f, QWidget* window)
{
    return {f.in<QLineEdit>(window, "Proxyserver")->text(),
            f.in<QLineEdit>(window, "Proxyport")->text(),
            f.in<QLineEdit>(window, "ProxyUser")->text(),
            f.in<QLineEdit>(window, "ProxyPasswort")->text()};
}

// The stored form of a proxy password, made with the same scrambling and key that the window uses
// for ProxyPass.
QByteArray scrambled(const char* password)
{
    return UEncrypt::Encrypt(password, UEncrypt::ProxyKey);
}
} // namespace

void TestOptionsDialog::onlineShow_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("proxyBoxEnabled");
    QTest::addColumn<bool>("proxyOn");
    QTest::addColumn<QStringList>("texts");
    const QByteArray values =
        "Proxyserver=proxy.praxis\r\nProxyPort=3128\r\nProxyUser=anna\r\nProxyPass=" +
        scrambled("Geheim \xe4");
    QTest::newRow("online with proxy") << "online=1\r\nUseProxy=1\r\n" + values << true << true
                                       << QStringList{"proxy.praxis", "3128", "anna", "Geheim ä"};
    QTest::newRow("online without proxy")
        << "online=1\r\nUseProxy=0\r\n" + values << true << false
        << QStringList{"proxy.praxis", "3128", "anna", "Geheim ä"};
    // The first show does not disable the box: "online" did not change.
    QTest::newRow("offline, proxy stored")
        << "online=0\r\nUseProxy=1\r\n" + values << true << true
        << QStringList{"proxy.praxis", "3128", "anna", "Geheim ä"};
    // With nothing stored, the port shows "0", the other fields are empty, and the proxy box is
    // enabled but clear.
    QTest::newRow("nothing stored")
        << QByteArray() << true << false << QStringList{"", "0", "", ""};
}

void TestOptionsDialog::onlineShow()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, proxyBoxEnabled);
    QFETCH(bool, proxyOn);
    QFETCH(QStringList, texts);
    Fixture f;
    // The seed is written raw, without ini(), so the empty row gives only the header.
    QVERIFY(writeFile(f.gnuIni(), "[Settings]\r\n" + stored));
    OnlineSettingsDialog& window = f.windows.onlineSettings();
    const bool online = stored.contains("online=1");
    window.show();

    QCOMPARE(f.in<QCheckBox>(&window, "onlineTransferCheck")->isChecked(), online);
    QCOMPARE(f.in(&window, "UploadUrl")->isEnabled(), online);
    QCOMPARE(f.in(&window, "uploadUrlLabel")->isEnabled(), online);
    // The address comes from inst.ini of the test environment and is filled whether or not online
    // is on.
    QCOMPARE(f.in<QLineEdit>(&window, "UploadUrl")->text(), QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(f.in(&window, "useProxyCheck")->isEnabled(), proxyBoxEnabled);
    QCOMPARE(f.in<QCheckBox>(&window, "useProxyCheck")->isChecked(), proxyOn);
    QVERIFY(proxyControlsEnabled(f, &window, proxyOn));
    QCOMPARE(proxyTexts(f, &window), texts);
    // Shown masked, and a password field to a screen reader.
    QCOMPARE(f.in<QLineEdit>(&window, "ProxyPasswort")->echoMode(), QLineEdit::Password);
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("--"));
    window.close();

    // A later show after "online" went off disables the proxy box.
    if (online) {
        QVERIFY(writeFile(f.gnuIni(), "[Settings]\r\nonline=0\r\n"));
        window.show();
        QVERIFY(!f.in(&window, "useProxyCheck")->isEnabled());
        QVERIFY(!f.in<QCheckBox>(&window, "useProxyCheck")->isChecked());
        QVERIFY(proxyControlsEnabled(f, &window, false));
        window.close();
    }
}

void TestOptionsDialog::onlineClickCascade_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("onlineAfter");
    QTest::addColumn<bool>("proxyBoxEnabled");
    QTest::addColumn<bool>("proxyAfter");
    QTest::addColumn<QStringList>("texts");
    const QStringList kept{"proxy.praxis", "3128", "anna", "pw"};
    // Switching the proxy off clears the fields but resets the port to 8080, not to the stored
    // 3128.
    const QStringList reset{"", "8080", "", ""};
    QTest::newRow("proxy off resets its fields")
        << "useProxyCheck" << true << true << false << reset;
    QTest::newRow("online off takes the proxy along")
        << "onlineTransferCheck" << false << false << false << reset;
}

void TestOptionsDialog::onlineClickCascade()
{
    QFETCH(QString, box);
    QFETCH(bool, onlineAfter);
    QFETCH(bool, proxyBoxEnabled);
    QFETCH(bool, proxyAfter);
    QFETCH(QStringList, texts);
    Fixture f;
    QVERIFY(
        writeFile(f.gnuIni(), "[Settings]\r\nonline=1\r\nUseProxy=1\r\nProxyserver=proxy.praxis\r\n"
                              "Proxyport=3128\r\nProxyUser=anna\r\nProxyPass=" +
                                  scrambled("pw") + "\r\n"));
    OnlineSettingsDialog& window = f.windows.onlineSettings();
    window.show();

    // One click flips the box from its seeded checked state.
    f.in<QCheckBox>(&window, qPrintable(box))->click();

    QCOMPARE(f.in<QCheckBox>(&window, "onlineTransferCheck")->isChecked(), onlineAfter);
    QCOMPARE(f.in(&window, "useProxyCheck")->isEnabled(), proxyBoxEnabled);
    QCOMPARE(f.in<QCheckBox>(&window, "useProxyCheck")->isChecked(), proxyAfter);
    QVERIFY(proxyControlsEnabled(f, &window, proxyAfter));
    QCOMPARE(proxyTexts(f, &window), texts);
    // The address keeps its text either way.
    QCOMPARE(f.in(&window, "UploadUrl")->isEnabled(), onlineAfter);
    QCOMPARE(f.in<QLineEdit>(&window, "UploadUrl")->text(), QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("SÜ"));

    // Switching back on leaves the reset values in place.
    f.in<QCheckBox>(&window, qPrintable(box))->click();
    // Switching online back on enables the proxy box again without restoring the proxy values.
    if (box == QLatin1String("onlineTransferCheck"))
        QVERIFY(f.in(&window, "useProxyCheck")->isEnabled());
    QCOMPARE(proxyTexts(f, &window), texts);
    window.close();
}

void TestOptionsDialog::onlineCheck_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<QStringList>(
        "fields"); // UploadUrl, Proxyserver, Proxyport, ProxyUser, ProxyPasswort
    QTest::addColumn<QString>("refused"); // the field named, or empty when saved
    // The password is the only proxy field that may be empty.
    QTest::newRow("all filled, no password") << true << QStringList{"u", "s", "1", "n", ""} << "";
    // Both the address and the server are empty, and the address is named: fields are checked in
    // order and only the first empty one is reported.
    QTest::newRow("address and server empty")
        << true << QStringList{"", "", "1", "n", "p"} << "UploadUrl";
    // Blanks alone count as empty.
    QTest::newRow("server blanks")
        << true << QStringList{"u", "   ", "1", "n", "p"} << "Proxyserver";
    QTest::newRow("port empty") << true << QStringList{"u", "s", " ", "n", "p"} << "Proxyport";
    QTest::newRow("user empty") << true << QStringList{"u", "s", "1", "", "p"} << "ProxyUser";
    // With the proxy off, an empty address and empty proxy fields are accepted.
    QTest::newRow("no proxy, empty address") << false << QStringList{"", "", "8080", "", ""} << "";
}

void TestOptionsDialog::onlineCheck()
{
    QFETCH(bool, proxy);
    QFETCH(QStringList, fields);
    QFETCH(QString, refused);
    Fixture f;
    QVERIFY(writeFile(f.gnuIni(), "[Settings]\r\nonline=1\r\n"));
    OnlineSettingsDialog& window = f.windows.onlineSettings();
    window.show();
    // setChecked changes the state without a click.
    f.in<QCheckBox>(&window, "useProxyCheck")->setChecked(proxy);
    const char* names[] = {"UploadUrl", "Proxyserver", "Proxyport", "ProxyUser", "ProxyPasswort"};
    for (int i = 0; i < 5; ++i)
        f.in<QLineEdit>(&window, names[i])->setText(fields.at(i));
    const QByteArray before = readFileOrMissing(f.gnuIni());

    f.in<QAction>(&window, "applyAction")->trigger();

    if (refused.isEmpty()) {
        QVERIFY(f.prompts.events.isEmpty());
        QCOMPARE(f.in<QLineEdit>(&window, "UploadUrl")->text(), fields.at(0));
        QVERIFY(
            readFileOrMissing(f.instIni()).endsWith("UploadUrl=" + fields.at(0).toUtf8() + "\r\n"));
    } else {
        QCOMPARE(f.prompts.messages(),
                 QStringList{refused + QStringLiteral(" darf nicht leer sein!")});
        // The refused field gets the focus; its object name is also the name used in the message.
        QCOMPARE(window.focusWidget(), f.in(&window, qPrintable(refused)));
        // A refused save leaves gnu.ini unchanged.
        QCOMPARE(readFileOrMissing(f.gnuIni()), before);
        QVERIFY(window.isVisible());
    }
    window.close();
}

void TestOptionsDialog::onlineSaveWritesBothFiles()
{
    Fixture f;
    // The existing key is spelled "ProxyPort"; the save writes the port into that key, keeping its
    // place and spelling, instead of adding another.
    QVERIFY(writeFile(f.gnuIni(), ini({"home=/praxis/gnupg", "ProxyPort=1"})));
    const QByteArray instBefore = readFileOrMissing(f.instIni());
    OnlineSettingsDialog& window = f.windows.onlineSettings();
    window.show();
    f.in<QCheckBox>(&window, "onlineTransferCheck")->setChecked(true);
    f.in<QCheckBox>(&window, "useProxyCheck")->setChecked(true);
    // Every field, the password included, has blanks around it that must not be saved.
    f.in<QLineEdit>(&window, "UploadUrl")->setText(QStringLiteral(" https://upload.example:1212 "));
    f.in<QLineEdit>(&window, "Proxyserver")->setText(QStringLiteral(" proxy.praxis "));
    f.in<QLineEdit>(&window, "Proxyport")->setText(QStringLiteral(" 3128 "));
    f.in<QLineEdit>(&window, "ProxyUser")->setText(QStringLiteral(" anna "));
    f.in<QLineEdit>(&window, "ProxyPasswort")->setText(QStringLiteral(" Geheim ä "));

    f.in<QAction>(&window, "applyAction")->trigger();
    QVERIFY(f.prompts.events.isEmpty());
    QVERIFY(window.isVisible());
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("--"));
    // Closing after "Uebernehmen" keeps what was saved.
    f.in<QAction>(&window, "closeAction")->trigger();
    QVERIFY(!window.isVisible());

    const QByteArray password = scrambled("Geheim \xe4");
    // Keys already in the file keep their order; the new ones follow in the window's order.
    QCOMPARE(readFileOrMissing(f.gnuIni()),
             ini({"home=/praxis/gnupg", "ProxyPort=3128", "online=1", "UseProxy=1",
                  "Proxyserver=proxy.praxis", "ProxyUser=anna", "ProxyPass=" + password}));
    // Only the UploadUrl line of inst.ini changes; every other byte stays as it was.
    QCOMPARE(readFileOrMissing(f.instIni()),
             QByteArray(instBefore)
                 .replace("UploadUrl=http://127.0.0.1:1", "UploadUrl=https://upload.example:1212"));
    // Decrypting the stored bytes gives back the trimmed password.
    QCOMPARE(UEncrypt::Decrypt(password, UEncrypt::ProxyKey), QByteArray("Geheim \xe4"));

    // The next show reads everything back, the password in clear text.
    window.show();
    QCOMPARE(proxyTexts(f, &window), (QStringList{"proxy.praxis", "3128", "anna", "Geheim ä"}));
    window.close();
}

void TestOptionsDialog::onlinePortNotAnInteger_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("shown");
    // Only the outer blanks are trimmed, so " 80 80 " is reported as "80 80".
    QTest::newRow("two numbers") << QStringLiteral(" 80 80 ") << QStringLiteral("80 80");
    // As the settings files read integers: a sign before "0x" makes none.
    QTest::newRow("sign before 0x") << QStringLiteral("-0x10") << QStringLiteral("-0x10");
}

void TestOptionsDialog::onlinePortNotAnInteger()
{
    QFETCH(QString, port);
    QFETCH(QString, shown);
    Fixture f;
    // An empty gnu.ini, so every key written below comes from this save.
    QVERIFY(writeFile(f.gnuIni(), ini({})));
    const QByteArray instBefore = readFileOrMissing(f.instIni());
    OnlineSettingsDialog& window = f.windows.onlineSettings();
    window.show();
    f.in<QCheckBox>(&window, "useProxyCheck")->setChecked(true);
    f.in<QLineEdit>(&window, "Proxyserver")->setText(QStringLiteral("proxy"));
    f.in<QLineEdit>(&window, "Proxyport")->setText(port);
    f.in<QLineEdit>(&window, "ProxyUser")->setText(QStringLiteral("anna"));

    f.in<QAction>(&window, "saveAction")->trigger();

    // A port that is not an integer brings an error box quoting the trimmed text.
    QCOMPARE(f.prompts.texts(Kind::Error),
             QStringList{QStringLiteral("'%1' ist kein gültiger Integerwert").arg(shown)});
    QVERIFY(window.isVisible());
    // Keys ahead of the port are already in the file when the port is refused: online=0 from the
    // clear box, UseProxy and the server. Nothing from the port on is written, and inst.ini is
    // untouched.
    QCOMPARE(readFileOrMissing(f.gnuIni()), ini({"online=0", "UseProxy=1", "Proxyserver=proxy"}));
    QCOMPARE(readFileOrMissing(f.instIni()), instBefore);
    window.close();
}

// A practice user cannot write inst.ini: the address is shown read-only with
// the hint, and saving the proxy succeeds without touching the file. Where
// the file is writable, an unchanged address is not written either.
void TestOptionsDialog::onlineSaveLeavesAddressAlone_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("inst.ini read-only") << false;
    QTest::newRow("inst.ini writable") << true;
}

void TestOptionsDialog::onlineSaveLeavesAddressAlone()
{
    QFETCH(bool, writable);
    // A root user can write read-only files, which would defeat the read-only row, so the test
    // refuses to run as root.
    if (::geteuid() == 0)
        QFAIL("root writes every file: run the tests unprivileged");
    Fixture f;
    QVERIFY(writeFile(f.gnuIni(), ini({})));
    const QString instIni = f.instIni();
    const QString instDir = QFileInfo(instIni).absolutePath();
    // The folder's own permissions, kept so they can be put back afterwards.
    const QFileDevice::Permissions dirPermissions = QFile(instDir).permissions();
    // Read and search for everyone but no write, so inst.ini can be neither rewritten nor replaced
    // in its folder.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Dating the file three days back lets the final check prove it was not rewritten, even with
    // unchanged content.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        // The scope closes the file before its permissions change.
        QFile file(instIni);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    if (!writable) {
        QVERIFY(QFile::setPermissions(instIni, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(instDir, readOnly));
    }
    // Restores the permissions however the function returns, including the early return of a
    // failed check.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(instDir, dirPermissions);
        QFile::setPermissions(instIni, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    const QByteArray instBefore = readFileOrMissing(instIni);

    OnlineSettingsDialog& window = f.windows.onlineSettings();
    window.show();
    auto* url = f.in<QLineEdit>(&window, "UploadUrl");
    // Without write access to inst.ini the address is read-only, and the hint is shown.
    QCOMPARE(url->isReadOnly(), !writable);
    QLabel* hint = f.in<QLabel>(&window, "UploadUrlHint");
    QCOMPARE(hint->isVisible(), !writable);
    QCOMPARE(hint->text(), QStringLiteral("Die Upload-Url legt der Administrator fest."));
    f.in<QCheckBox>(&window, "onlineTransferCheck")->setChecked(true);
    f.in<QCheckBox>(&window, "useProxyCheck")->setChecked(true);
    f.in<QLineEdit>(&window, "Proxyserver")->setText(QStringLiteral("proxy.praxis"));
    f.in<QLineEdit>(&window, "Proxyport")->setText(QStringLiteral("3128"));
    f.in<QLineEdit>(&window, "ProxyUser")->setText(QStringLiteral("anna"));
    // A password with a character outside Latin-1 must survive scrambling and reading back.
    f.in<QLineEdit>(&window, "ProxyPasswort")->setText(QStringLiteral("Pa€ß wort"));

    f.in<QAction>(&window, "applyAction")->trigger();

    QVERIFY(f.prompts.events.isEmpty());
    QCOMPARE(savingState(&window, "saveAction", "applyAction"), QStringLiteral("--"));
    // The proxy keys go to gnu.ini under the window's spellings, with the password stored
    // scrambled.
    QCOMPARE(readFileOrMissing(f.gnuIni()),
             ini({"online=1", "UseProxy=1", "Proxyserver=proxy.praxis", "Proxyport=3128",
                  "ProxyUser=anna", "ProxyPass=obiwZoBP7YXm"}));
    // In both rows, inst.ini keeps its bytes and its old modification time: the unchanged address
    // is not written, even where the file is writable.
    QCOMPARE(readFileOrMissing(instIni), instBefore);
    QCOMPARE(QFileInfo(instIni).lastModified(), past);

    // The administrator changes the address: that is written.
    if (writable) {
        // Only a changed address makes the save write inst.ini.
        url->setText(QStringLiteral("http://neu.example:1212"));
        f.in<QAction>(&window, "applyAction")->trigger();
        QVERIFY(f.prompts.events.isEmpty());
        QVERIFY(readFileOrMissing(instIni).contains("UploadUrl=http://neu.example:1212"));
    }
    window.close();
    // And the password reads back with its euro sign.
    window.show();
    // Showing again reads the password back, unscrambled and untrimmed inside.
    QCOMPARE(f.in<QLineEdit>(&window, "ProxyPasswort")->text(), QStringLiteral("Pa€ß wort"));
    window.close();
}

// Supplies main(), which creates the application object and runs every test slot; the .moc include
// below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
