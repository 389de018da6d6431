/*
 * Tests the dialog that creates a new key pair: field hints and focus colour, trimming on leaving
 * a field, the checks that stop a run, the parameter file, a full generation with gpg1 that
 * optionally imports an office signing key, the log layout, and the backup offered on closing.
 * Fixture builds a temporary installation with TestEnv, gives the home owner-only rights, writes
 * gnu.ini for it and opens the dialog through AppWindows. ScriptedPrompts records messages and
 * supplies the answers to confirmations and folder prompts. Some tests replace the program's gpg
 * with a shell script that records its arguments before running the real one. Generation continues
 * in the event loop, so each run waits in idle() before anything is checked.
 */
#include "AppWindows.h"
#include "NewKeyDialog.h"
#include "NewKeyLogic.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using NewKeyLogic::Entries;

namespace {

// The order matters: field(int), fill, type and the failedCheck rows index this list the same way
// as Entries and NewKeyLogic::Field.
const QStringList FieldNames = {
    QStringLiteral("userIdEdit"),   QStringLiteral("nameEdit"),
    QStringLiteral("emailEdit"),    QStringLiteral("emailRepeatEdit"),
    QStringLiteral("passwordEdit"), QStringLiteral("passwordRepeatEdit"),
};

const QString BackupQuestion = QStringLiteral("Sollen die Schlüsselbunde gesichert werden?");
const QString OfficeName = QStringLiteral("Demo Abrechnungsstelle");

// Each e-mail and passphrase is given twice and identically, so these entries pass the checks.
// fullRun expects ü, Ü and ß to appear in the key listing as ue, UE and ss.
Entries practiceEntries()
{
    const QString email = QStringLiteral("praxis.muessig@example.de");
    const QString passphrase = QStringLiteral("geheim 123");
    return {QStringLiteral("4711-Ü"),
            QStringLiteral("Dr. Jürgen Müßig"),
            email,
            email,
            passphrase,
            passphrase};
}

// grab() renders the field into an image and one pixel is read from it. The tests compare that
// pixel with the exact focus colour they expect.
QColor fieldBackground(QLineEdit* field)
{
    // The right end of the field holds no text, only its background.
    return field->grab().toImage().pixelColor(field->width() - 6, field->height() / 2);
}

// A temporary installation and home for one window; the home is the default
// one beside gnu.ini, as on a practice's computer.
class Fixture
{
public:
    // Rights are read, write and execute for the owner only, as gpg expects of a home directory.
    // form points into windows and stays valid only while windows lives.
    Fixture()
    {
        home = env.gnupgDir();
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        env.writeGnuIni(home);
        form = &windows.newKey();
    }

    // gpg that keeps, for each run, its arguments and what the parameter
    // file looked like while it existed.
    void installSpyGpg()
    {
        // The script writes every argument on its own line to args. For an argument ending in
        // /create.txt it records the file's octal mode with stat and copies the file, then execs
        // gpg1 with the same arguments. QString::arg fills only %1 and %2, so %s and %a reach the
        // shell unchanged.
        const QString gpg1 = QStandardPaths::findExecutable(QStringLiteral("gpg1"));
        const QString script =
            QStringLiteral("#!/bin/sh\n"
                           "printf '%s\\n' \"$@\" >> '%1/args'\n"
                           "for a in \"$@\"; do case \"$a\" in */create.txt)\n"
                           "  stat -c %a \"$a\" > '%1/mode'; cp \"$a\" '%1/copy';;\n"
                           "esac; done\n"
                           "exec '%2' \"$@\"\n")
                .arg(spyDir(), gpg1);
        const QString path = env.progDir() + QStringLiteral("/gpg");
        // Any earlier gpg at this path is removed before the script is written. The owner-only
        // execute bit that follows lets the dialog run the script.
        QFile::remove(path);
        QVERIFY(writeFile(path, script.toUtf8()));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }
    QString spyDir() const { return env.root(); }

    // The generation continues from the event loop; true once it is over.
    bool idle() const
    {
        // qWaitFor keeps processing events while it polls, for up to 120000 ms. It returns false
        // if the generation is still running then.
        return QTest::qWaitFor([this] { return !form->isGenerating(); }, 120000);
    }

    void show()
    {
        form->show();
        form->activateWindow();
        // An active window lets focus changes and key clicks reach the form.
        QVERIFY(QTest::qWaitForWindowActive(form));
    }

    QLineEdit* field(const QString& name) const { return form->findChild<QLineEdit*>(name); }
    QLineEdit* field(int index) const { return field(FieldNames.at(index)); }
    QPlainTextEdit* log() const
    {
        return form->findChild<QPlainTextEdit*>(QStringLiteral("logMemo"));
    }
    QPlainTextEdit* hints() const
    {
        return form->findChild<QPlainTextEdit*>(QStringLiteral("hintsMemo"));
    }
    QProgressBar* progress() const
    {
        return form->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    }
    QAction* action(const char* name) const
    {
        return form->findChild<QAction*>(QLatin1String(name));
    }
    // Splitting on newline keeps an empty entry for every blank line. The log checks in fullRun
    // count on these empty entries.
    QStringList logLines() const { return log()->toPlainText().split(QLatin1Char('\n')); }

    // setText sends no focus events, so fill skips the leave-field handling that type goes
    // through.
    void fill(const Entries& entries) const
    {
        const QStringList texts = {entries.userId,     entries.name,
                                   entries.email,      entries.emailRepeat,
                                   entries.passphrase, entries.passphraseRepeat};
        for (int i = 0; i < texts.size(); ++i)
            field(i)->setText(texts.at(i));
    }

    // Types into each field the way a user does: enter, type, leave.
    void type(const QStringList& texts) const
    {
        // Giving focus to each field in turn, and finally back to the first, means every field,
        // the last one included, is entered and left.
        for (int i = 0; i < texts.size(); ++i) {
            field(i)->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field(i), texts.at(i));
        }
        field(0)->setFocus(Qt::TabFocusReason);
    }

    bool fieldsEmpty() const
    {
        for (int i = 0; i < FieldNames.size(); ++i) {
            if (!field(i)->text().isEmpty())
                return false;
        }
        return true;
    }

    // Members are built in declaration order, so the constructor body can use env. They are
    // destroyed in reverse, so windows and the dialog go before dialogs and env.
    TestEnv env;
    QString home;
    ScriptedPrompts dialogs;
    AppWindows windows;
    NewKeyDialog* form = nullptr;
};

} // namespace

class TestNewKeyForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void enteringAndLeavingFields_data();
    void enteringAndLeavingFields();
    void failedCheck_data();
    void failedCheck();
    void parameterFileCannotBeWritten();
    void pastedControlCharactersStayData_data();
    void pastedControlCharactersStayData();
    void staleParameterFileRemovedOnShow();
    void fullRun_data();
    void fullRun();
    void generationRejectedByGpg();
    void officeKeyRejectedByGpg();

private:
    // The directory lives for the whole test case and holds the office home and the exported key,
    // so every test can copy m_officeKey.
    QTemporaryDir m_office;
    QString m_officeKey;
};

void TestNewKeyForm::initTestCase()
{
    // The office's signing key, made once: a small pair exported in armour.
    const QString home = m_office.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QFile::setPermissions(home,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    int exitCode = -1;
    // Expire-Date 0 makes a key that never expires, and %commit makes gpg create it in batch mode.
    const QByteArray params = "Key-Type: RSA\nKey-Length: 1024\nName-Real: " + OfficeName.toUtf8() +
                              "\nName-Email: office@demo.test\nExpire-Date: 0\n%commit\n";
    runGpg1(home, {QStringLiteral("--batch"), QStringLiteral("--gen-key")}, &exitCode, params);
    QCOMPARE(exitCode, 0);
    m_officeKey = m_office.filePath(QStringLiteral("sign_key.asc"));
    // The public key is exported armoured. fullRun and generationRejectedByGpg copy this file into
    // the program folder as sign_key.asc.
    runGpg1(home,
            {QStringLiteral("--armor"), QStringLiteral("--output"), m_officeKey,
             QStringLiteral("--export"), QStringLiteral("office@demo.test")},
            &exitCode);
    QCOMPARE(exitCode, 0);
}

void TestNewKeyForm::cleanupTestCase() {}

void TestNewKeyForm::enteringAndLeavingFields_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("hint");
    // There is one row per field, named after its object name. FieldNames.at(i) requires
    // FieldCount to be no larger than the six names.
    for (int i = 0; i < NewKeyLogic::FieldCount; ++i) {
        const auto field = static_cast<NewKeyLogic::Field>(i);
        QTest::newRow(qPrintable(FieldNames.at(i))) << i << NewKeyLogic::fieldHint(field);
    }
}

void TestNewKeyForm::enteringAndLeavingFields()
{
    QFETCH(int, index);
    QFETCH(QString, hint);
    Fixture f;
    f.show();
    QLineEdit* field = f.field(index);
    // Leaving always goes to a different field: the second one when the first is under test,
    // otherwise the first.
    QLineEdit* other = f.field(index == 0 ? 1 : 0);

    field->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.hints()->toPlainText(), hint);
    QCOMPARE(fieldBackground(field), QColor(192, 220, 192));
    // While the field has focus, the typed blanks stay. Leaving it trims only the ends, so "  ab c
    // " becomes "ab c".
    QTest::keyClicks(field, QStringLiteral("  ab c "));
    QCOMPARE(field->text(), QStringLiteral("  ab c "));

    other->setFocus(Qt::TabFocusReason);
    QCOMPARE(field->text(), QStringLiteral("ab c"));
    QVERIFY(fieldBackground(field) != QColor(192, 220, 192));
    QCOMPARE(fieldBackground(other), QColor(192, 220, 192));
}

void TestNewKeyForm::failedCheck_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("keysOnRing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    const QString mail = QStringLiteral("neu@praxis.test");
    // With every field empty, exactly one message is expected, the one about the user id, so the
    // check reports its first failure only.
    QTest::newRow("all empty") << QStringList(6, QString()) << false
                               << QStringLiteral("edUserID darf nicht leer sein!")
                               << QStringLiteral("userIdEdit");
    QTest::newRow("blanks only")
        << QStringList{QStringLiteral("4711"),      QStringLiteral("   "),      mail, mail,
                       QStringLiteral("geheim123"), QStringLiteral("geheim123")}
        << false << QStringLiteral("edName darf nicht leer sein!") << QStringLiteral("nameEdit");
    QTest::newRow("passphrase mismatch")
        << QStringList{QStringLiteral("4711"),      QStringLiteral("Dr. Neu"),  mail, mail,
                       QStringLiteral("geheim123"), QStringLiteral("geheim124")}
        << false << QStringLiteral("Passwörter stimmen nicht überein!")
        << QStringLiteral("passwordEdit");
    const QString known = QStringLiteral("MitPass@Praxis.TEST");
    // keysOnRing copies a test home into the form's home before the check. The row expects this
    // address to be found there and focus to move to the e-mail field.
    QTest::newRow("address on the keyring")
        << QStringList{QStringLiteral("4711"),      QStringLiteral("Dr. Neu"),  known, known,
                       QStringLiteral("geheim123"), QStringLiteral("geheim123")}
        << true << QStringLiteral("PulicK Key mit dieselber EMail ist schon vorhandeln!")
        << QStringLiteral("emailEdit");
}

void TestNewKeyForm::failedCheck()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, keysOnRing);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    Fixture f;
    if (keysOnRing)
        QVERIFY(TestKeys::copyHome(f.home));
    const QString calls = f.env.root() + QStringLiteral("/calls");
    // The recording gpg writes each call to calls, and recordedCalls gives them back as argument
    // lists.
    installRecordingGpg(f.env.progDir(), calls);
    f.show();
    f.type(typed);

    f.action("createKeyAction")->trigger();

    QVERIFY(f.idle());

    // A failed check shows one message, moves focus to the offending field, keeps progress at 0
    // and leaves the log hidden.
    QCOMPARE(f.dialogs.messages(), QStringList{message});
    QCOMPARE(QApplication::focusWidget(), f.field(focus));
    QCOMPARE(f.progress()->value(), 0);
    QVERIFY(f.log()->isHidden());
    // The listing runs before any field is looked at, and nothing else runs.
    QCOMPARE(recordedCalls(calls), (QList<QStringList>{{QStringLiteral("--homedir"), f.home,
                                                        QStringLiteral("--list-keys")}}));
    QVERIFY(!QFile::exists(f.home + QStringLiteral("/create.txt")));
}

void TestNewKeyForm::parameterFileCannotBeWritten()
{
    Fixture f;
    // A home below a plain file can be neither made by gpg nor written by us.
    const QString blocker = f.env.root() + QStringLiteral("/blocker");
    QVERIFY(writeFile(blocker, "file"));
    f.env.writeGnuIni(blocker + QStringLiteral("/home"));
    const QString calls = f.env.root() + QStringLiteral("/calls");
    installRecordingGpg(f.env.progDir(), calls);
    f.show();
    f.fill(practiceEntries());

    f.action("createKeyAction")->trigger();

    QVERIFY(f.idle());

    // Progress stops at 3, not at the 0 of a failed check, so this failure comes after the check
    // has passed.
    QCOMPARE(f.dialogs.messages(),
             QStringList{QStringLiteral("----> Fehler beim erstellen der Eingabedatei")});
    QCOMPARE(f.progress()->value(), 3);
    // Generation never reached gpg: the one recorded call is the listing made by the check.
    QCOMPARE(recordedCalls(calls).size(), 1); // the check's listing only
    QVERIFY(f.log()->isHidden());
    // The entries stay and both actions remain enabled, so the user can try again.
    QCOMPARE(f.field(1)->text(), practiceEntries().name);
    QVERIFY(f.action("createKeyAction")->isEnabled());
    QVERIFY(f.action("closeAction")->isEnabled());
}

// The rows vary whether an office key is present, how the form is closed (the close action, Escape
// or the window's close) and the answer to the backup question.
void TestNewKeyForm::fullRun_data()
{
    QTest::addColumn<bool>("officeKey");
    QTest::addColumn<QString>("closeBy");
    QTest::addColumn<bool>("backup");
    QTest::newRow("office key, Schließen, Ja") << true << QStringLiteral("closeAction") << true;
    QTest::newRow("office key, Escape, Nein") << true << QStringLiteral("escape") << false;
    QTest::newRow("office key, close box, Nein") << true << QStringLiteral("closebox") << false;
    // The new key pair is offered for backup all the same.
    QTest::newRow("no office key, Ja") << false << QStringLiteral("closeAction") << true;
}

void TestNewKeyForm::fullRun()
{
    QFETCH(bool, officeKey);
    QFETCH(QString, closeBy);
    QFETCH(bool, backup);

    Fixture f;
    f.installSpyGpg();
    if (officeKey)
        QVERIFY(QFile::copy(m_officeKey, f.env.progDir() + QStringLiteral("/sign_key.asc")));
    // A parameter file left from an interrupted run is replaced.
    QVERIFY(writeFile(f.home + QStringLiteral("/create.txt"), "%echo alt\r\n"));
    f.show();
    const Entries entries = practiceEntries();
    f.fill(entries);

    f.action("createKeyAction")->trigger();

    QVERIFY(f.idle());

    QVERIFY(f.dialogs.events.isEmpty());
    // The run with an office key ends two steps further than the one without.
    QCOMPARE(f.progress()->value(), officeKey ? 9 : 7);

    // The log: our lines in their order, gpg's output between them.
    const QStringList lines = f.logLines();
    QCOMPARE(lines.mid(0, 2), (QStringList{NewKeyLogic::openingLine(), QString()}));
    const qsizetype generated = lines.indexOf(NewKeyLogic::generatedLine());
    const qsizetype listing = lines.indexOf(NewKeyLogic::listingLine());
    const qsizetype finished = lines.indexOf(NewKeyLogic::finishedLine());
    QVERIFY(generated > 2 && listing > generated && finished > listing);
    // gpg's output fills the lines from index 2 up to the blank line just before the generated
    // line.
    QVERIFY(lines.mid(2, generated - 3).contains(QStringLiteral("gpg: fertig")));
    QCOMPARE(lines.at(generated - 1), QString());
    // Without an import, the line after the generated line is blank and the listing follows. With
    // an import the layout is generated, blank, import, blank, output, blank, listing. For
    // example, with generated at 10, import is at 12, its output starts at 14, and afterImport is
    // the blank line before the listing.
    qsizetype afterImport = generated + 1;
    const qsizetype import = lines.indexOf(NewKeyLogic::importLine());
    if (officeKey) {
        QCOMPARE(import, generated + 2);
        QCOMPARE(lines.at(import - 1), QString());
        QCOMPARE(lines.at(import + 1), QString());
        const QString importOutput = lines.mid(import + 2, listing - import - 3).join(u'\n');
        QVERIFY2(importOutput.contains(OfficeName), qPrintable(importOutput));
        afterImport = listing - 1;
    } else {
        QCOMPARE(import, -1);
    }
    QCOMPARE(lines.mid(afterImport, 1), QStringList{QString()});
    QCOMPARE(listing, afterImport + 1);
    QCOMPARE(lines.at(listing + 1), QString());
    // The listing's output runs from two lines after the listing line up to the finished line.
    const QString listed = lines.mid(listing + 2, finished - listing - 2).join(u'\n');
    QVERIFY2(listed.contains(
                 QStringLiteral("Dr. Juergen Muessig (4711-UE) <praxis.muessig@example.de>")),
             qPrintable(listed));
    QCOMPARE(listed.contains(OfficeName), officeKey);
    QCOMPARE(lines.mid(finished),
             (QStringList{NewKeyLogic::finishedLine(), QString(), NewKeyLogic::successLine()}));

    // The keyring itself, asked without the program.
    const QString keys = runGpg1(f.home, {QStringLiteral("--list-keys")});
    QVERIFY(
        keys.contains(QStringLiteral("Dr. Juergen Muessig (4711-UE) <praxis.muessig@example.de>")));
    QCOMPARE(keys.contains(OfficeName), officeKey);
    int exitCode = -1;
    runGpg1(f.home,
            {QStringLiteral("--batch"), QStringLiteral("--passphrase"), entries.passphrase,
             QStringLiteral("-u"), entries.email, QStringLiteral("--clearsign")},
            &exitCode, "Befund");
    QCOMPARE(exitCode, 0);

    // The parameter file: owner-only, exactly the entries, gone afterwards;
    // the passphrase reached gpg through it alone.
    QVERIFY(!QFile::exists(f.home + QStringLiteral("/create.txt")));
    // The spy recorded mode and content while gpg was running, because the dialog removes the file
    // afterwards.
    QCOMPARE(readFile(f.spyDir() + QStringLiteral("/mode")).trimmed(), QByteArray("600"));
    QCOMPARE(readFile(f.spyDir() + QStringLiteral("/copy")),
             NewKeyLogic::createFileContent(entries));
    QVERIFY(!readFile(f.spyDir() + QStringLiteral("/args")).contains(entries.passphrase.toUtf8()));
    QVERIFY(!f.log()->toPlainText().contains(entries.passphrase));

    // After a successful run the fields are empty, focus is on the first field, both actions are
    // enabled and the log is shown.
    QVERIFY(f.fieldsEmpty());
    QCOMPARE(QApplication::focusWidget(), f.field(0));
    QVERIFY(f.action("createKeyAction")->isEnabled());
    QVERIFY(f.action("closeAction")->isEnabled());
    QVERIFY(f.log()->isVisible());

    const QString backupDir = f.env.root() + QStringLiteral("/Sicherung");
    QVERIFY(QDir().mkpath(backupDir));
    // The confirmation answers the backup question. A folder answer is given only for "Ja", where
    // the dialog asks for a folder.
    f.dialogs.confirmAnswers = {backup};
    if (backup)
        f.dialogs.folderAnswers = {backupDir};
    // Text put into the e-mail field now must be gone once the form is closed.
    f.field(2)->setText(QStringLiteral("wird beim Schließen geleert"));
    if (closeBy == QLatin1String("closeAction"))
        f.action("closeAction")->trigger();
    else if (closeBy == QLatin1String("escape"))
        QTest::keyClick(f.form, Qt::Key_Escape);
    else
        f.form->close();

    // Whichever way the form is closed, the backup question is asked exactly once.
    QCOMPARE(f.dialogs.texts(ScriptedPrompts::Kind::Confirm), QStringList{BackupQuestion});
    // "Ja" backs the new keyrings up into the chosen folder.
    QCOMPARE(f.dialogs.messages(),
             backup
                 ? QStringList{QStringLiteral("3 von 3 Dateien nach %1 gesichert").arg(backupDir)}
                 : QStringList());
    // With "Ja", each keyring file must be a byte-for-byte copy; with "Nein", none of them may
    // exist.
    for (const char* name : {"secring.gpg", "pubring.gpg", "trustdb.gpg"}) {
        const QString copy = backupDir + QLatin1Char('/') + QLatin1String(name);
        QCOMPARE(QFile::exists(copy), backup);
        if (backup)
            QCOMPARE(readFile(copy), readFile(f.home + QLatin1Char('/') + QLatin1String(name)));
    }
    QVERIFY(!f.form->isVisible());
    // QDialog's result 1 is Accepted, whichever way the form was closed.
    QCOMPARE(f.form->result(), 1);
    QVERIFY(f.fieldsEmpty());
    QVERIFY(f.log()->isHidden());
    QVERIFY(f.log()->toPlainText().isEmpty());
    QCOMPARE(f.progress()->value(), 0);
}

void TestNewKeyForm::generationRejectedByGpg()
{
    Fixture f;
    QVERIFY(QFile::copy(m_officeKey, f.env.progDir() + QStringLiteral("/sign_key.asc")));
    f.show();
    Entries entries = practiceEntries();
    // The name is a few thousand characters long, so gpg rejects the parameter file and reports
    // "line too long" into the log.
    entries.name = QStringLiteral("Dr. ") + QString(5000, u'x'); // longer than gpg reads a line
    f.fill(entries);

    f.action("createKeyAction")->trigger();

    QVERIFY(f.idle());

    const QStringList lines = f.logLines();
    // The log ends with a blank line and the not-generated line. Neither the import nor the
    // listing runs, even though an office key is present.
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{QString(), NewKeyLogic::notGeneratedLine()}));
    QVERIFY2(lines.join(u'\n').contains(QStringLiteral("line too long")),
             qPrintable(lines.join(u'\n')));
    for (const QString& line : {NewKeyLogic::generatedLine(), NewKeyLogic::importLine(),
                                NewKeyLogic::listingLine(), NewKeyLogic::successLine()})
        QVERIFY2(!lines.contains(line), qPrintable(line));
    // The parameter file is removed and the fields are cleared even though gpg failed.
    QVERIFY(f.progress()->value() < f.progress()->maximum());
    QVERIFY(!QFile::exists(f.home + QStringLiteral("/create.txt")));
    QVERIFY(!runGpg1(f.home, {QStringLiteral("--list-keys")}).contains(OfficeName));
    QVERIFY(f.fieldsEmpty());
    QCOMPARE(QApplication::focusWidget(), f.field(0));

    // Since no key pair was made, closing asks no backup question.
    f.action("closeAction")->trigger();
    QVERIFY(f.dialogs.texts(ScriptedPrompts::Kind::Confirm).isEmpty());
}

void TestNewKeyForm::officeKeyRejectedByGpg()
{
    Fixture f;
    // The file holds text that is not a key, so gpg refuses the import.
    QVERIFY(writeFile(f.env.progDir() + QStringLiteral("/sign_key.asc"), "kein Schlüssel\n"));
    f.show();
    f.fill(practiceEntries());

    f.action("createKeyAction")->trigger();

    QVERIFY(f.idle());

    const QStringList lines = f.logLines();
    const qsizetype import = lines.indexOf(NewKeyLogic::importLine());
    const qsizetype rejected = lines.indexOf(NewKeyLogic::notImportedLine());
    // The refusal is logged after the import line and before the listing. The run still ends with
    // the success line and the same progress as a successful import.
    QVERIFY(import > 0 && rejected > import);
    QVERIFY(rejected < lines.indexOf(NewKeyLogic::listingLine()));
    QCOMPARE(lines.last(), NewKeyLogic::successLine());
    QCOMPARE(f.progress()->value(), 9);

    // The new key pair is offered for backup although the office's key was
    // refused.
    f.dialogs.confirmAnswers = {false};
    f.action("closeAction")->trigger();
    QCOMPARE(f.dialogs.texts(ScriptedPrompts::Kind::Confirm), QStringList{BackupQuestion});
}

void TestNewKeyForm::pastedControlCharactersStayData_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("control");
    const QList<QPair<const char*, QString>> controls{{"CR", QStringLiteral("\r")},
                                                      {"LF", QStringLiteral("\n")},
                                                      {"CR LF", QStringLiteral("\r\n")},
                                                      {"TAB", QStringLiteral("\t")}};
    // Each of the six fields is combined with each of the four control characters.
    for (int field = 0; field < FieldNames.size(); ++field) {
        for (const auto& [name, control] : controls)
            QTest::addRow("%s in %s", name, qPrintable(FieldNames.at(field))) << field << control;
    }
}

// A line break pasted into a field must never become a parameter of its own
// (a pasted "%commit" once made a key without a passphrase).
void TestNewKeyForm::pastedControlCharactersStayData()
{
    QFETCH(int, field);
    QFETCH(QString, control);
    Fixture f;
    // The form is never shown; the parameter content is built from form->entries() and written
    // directly, without gpg.
    f.fill(practiceEntries());
    QLineEdit* edit = f.field(field);
    edit->setText(edit->text() + control + QStringLiteral("%commit"));
    const QString path = f.home + QStringLiteral("/create.txt");
    QVERIFY(NewKeyLogic::writePrivateFile(path, NewKeyLogic::createFileContent(f.form->entries())));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.endsWith("\r\n"));
    // The file ends with CRLF, and chopped(2) drops that last pair so the split leaves no trailing
    // empty entry.
    const QStringList lines = QString::fromUtf8(content.chopped(2)).split(QStringLiteral("\r\n"));
    // Whatever was pasted, the file keeps its twelve lines.
    QCOMPARE(lines.size(), 12);
    int commits = 0;
    for (const QString& line : lines) {
        // No control character survives inside a line.
        QVERIFY(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')) &&
                !line.contains(QLatin1Char('\t')));
        commits += line.startsWith(QLatin1String("%commit")) ? 1 : 0;
    }
    QCOMPARE(commits, 1); // the file's own
}

// A generation that was killed leaves its parameter file; the next showing
// of the form removes it before anything else.
void TestNewKeyForm::staleParameterFileRemovedOnShow()
{
    Fixture f;
    const QString path = f.home + QStringLiteral("/create.txt");
    // This stale file stands in for one left by a run that was killed, and the test expects it
    // gone once the form is shown.
    QVERIFY(writeFile(path, "Passphrase: geheim\r\n"));
    f.show();
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestNewKeyForm)
#include "tst_newkeydialog.moc"
