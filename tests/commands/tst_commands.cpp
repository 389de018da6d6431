// Each user command on its own: the order of its questions, runs and memo
// lines, without a window.
#include "DecryptFileCommand.h"
#include "GenerateKeyCommand.h"
#include "KeyCommands.h"
#include "KeyListing.h"
#include "KeyUploadService.h"
#include "KeyringCommands.h"
#include "NetworkState.h"
#include "Paths.h"
#include "RegularFile.h"
#include "ScriptedPrompts.h"
#include "ScriptedRunner.h"
#include "Settings.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestJobs.h"
#include "UploadKeyCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Runs `command` to its end.
bool runToEnd(CommandBase& command)
{
    // The spy is set up before start because finished may be emitted from inside start itself,
    // before any wait could begin.
    QSignalSpy done(&command, &CommandBase::finished);
    command.start();
    // Waits only when nothing came yet, for up to two minutes, since some tests run the real gpg.
    if (done.isEmpty() && !done.wait(120000))
        return false;
    // Success needs exactly one finished signal and a command no longer running; a second finished
    // signal fails the run.
    return done.size() == 1 && !command.isRunning();
}

// Records each call a key command makes on its view, so tests can compare memo lines, refreshes,
// step-backs, help files, delivery questions and printed forms in the order they came.
class FakeKeyView final : public KeyView
{
public:
    QWidget* dialogParent() const override { return nullptr; }
    void setBusy(bool on, JobSpec::Kind) override
    {
        // One entry per call, "an" for busy and "aus" for idle, so a run that starts one child and
        // ends leaves ["an", "aus"].
        busy.append(on ? QStringLiteral("an") : QStringLiteral("aus"));
    }
    QStringList memoLines() const override { return memo; }
    void setMemoLines(const QStringList& lines) override { memo = lines; }
    void appendMemoLine(const QString& line) override { memo.append(line); }
    void refreshListing(bool secret) override { refreshes.append(secret); }
    void stepBack() override { ++stepBacks; }
    void showPassphraseHelp(const QString& file) override { helpShown.append(file); }
    // Records file, user ID and whether online delivery was offered, writes deliveryWay into the
    // chosen way and answers with deliveryAnswer; way must point to a string.
    bool askDelivery(const QString& file, const QString& uid, bool onlineAllowed,
                     QString* way) override
    {
        deliveries.append(QStringList{
            file, uid, onlineAllowed ? QStringLiteral("online") : QStringLiteral("offline")});
        *way = deliveryWay;
        return deliveryAnswer;
    }
    // The memo is recorded along with the fingerprint, so a test can check what it showed while
    // the form was up.
    bool showFingerprintForm(const QStringList& fingerprint) override
    {
        forms.append(fingerprint);
        memoAtForm.append(memo);
        return formPrinted;
    }

    QStringList memo;
    QList<bool> refreshes;
    int stepBacks = 0;
    QStringList helpShown;
    bool deliveryAnswer = false;
    QString deliveryWay;
    QList<QStringList> deliveries;
    // The form counts as printed unless a test sets otherwise.
    bool formPrinted = true;
    // The fingerprint each form was filled with, and what the memo showed.
    QList<QStringList> forms;
    QList<QStringList> memoAtForm;
    QStringList busy;
};

// Hands the command the entries in values and counts progress steps; a failed check zeroes the
// count, and clearEntries empties values, which tests check after a successful generation.
class FakeNewKeyView final : public NewKeyView
{
public:
    QWidget* dialogParent() const override { return nullptr; }
    void setBusy(bool, JobSpec::Kind) override {}
    NewKeyLogic::Entries entries() const override { return values; }
    void clearLog() override { logLines.clear(); }
    void log(const QString& line) override { logLines.append(line); }
    void resetProgress() override { progress = 0; }
    void step() override { ++progress; }
    void showCheckFailure(NewKeyLogic::Field field) override
    {
        failedField = field;
        progress = 0;
    }
    void showLog() override { logShown = true; }
    void setCommandsEnabled(bool enabled) override { commandsEnabled.append(enabled); }
    void clearEntries() override { values = {}; }

    NewKeyLogic::Entries values;
    QStringList logLines;
    int progress = 0;
    NewKeyLogic::Field failedField = NewKeyLogic::Field::None;
    bool logShown = false;
    QList<bool> commandsEnabled;
};

// For commands that need their view only as a dialog parent and a busy indicator.
class FakeView final : public CommandView
{
public:
    QWidget* dialogParent() const override { return nullptr; }
    void setBusy(bool, JobSpec::Kind) override {}
};

// sending records each switch of the sending state in order; deliveredCount counts the deliveries
// reported.
class FakeDeliveryView final : public DeliveryView
{
public:
    QWidget* dialogParent() const override { return nullptr; }
    void setBusy(bool, JobSpec::Kind) override {}
    void setSending(bool on) override { sending.append(on); }
    void delivered() override { ++deliveredCount; }
    QList<bool> sending;
    int deliveredCount = 0;
};

class FakeUploadService final : public KeyUploadService
{
public:
    // Records the request and answers from the event loop, never inside send, so the command sees
    // the reply only after send has returned.
    void send(const QString& keyFile, const QString& uid) override
    {
        sent.append(QStringList{keyFile, uid});
        QTimer::singleShot(0, this, [this] {
            // A cancel that comes before the queued answer runs drops the answer.
            if (!cancelled)
                Q_EMIT finished(ok, reply);
        });
    }
    // Only sets the flag; uploadKeyCancelled emits finished by hand after a cancel to check that
    // the command ignores it.
    void cancel() override { cancelled = true; }
    bool cancelled = false;
    bool ok = true;
    QString reply;
    QList<QStringList> sent;
};

// gpg's fingerprint listing of a key, as the key window hands it over.
QStringList sampleFingerprint()
{
    // Five lines, the last empty; tests compare the forms and memo against this list as a whole.
    return {QStringLiteral("pub   2048R/0A1B2C3D 2026-01-02"),
            QStringLiteral("      Schl.-Fingerabdruck = 1111 2222 3333 4444 5555  6666 7777 8888 "
                           "9999 0000"),
            QStringLiteral("uid                  Dr. Test Ohnepass <ohnepass@praxis.test>"),
            QStringLiteral("sub   2048R/4D5E6F70 2026-01-02"), QString()};
}

NewKeyLogic::Entries validEntries()
{
    // The email and password pairs match, so these entries pass the command's check;
    // generateKeyRefusesBadEntries changes one repeated field to fail it.
    return {QStringLiteral("4711"),          QStringLiteral("Dr. Max Muster"),
            QStringLiteral("max@praxis.de"), QStringLiteral("max@praxis.de"),
            QStringLiteral("geheim123"),     QStringLiteral("geheim123")};
}

} // namespace

// Drives each command with scripted prompts and a scripted runner against fake views, on a fresh
// copy of the test keyring home per test.
class TestCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void deleteKeyPair_data();
    void deleteKeyPair();
    void changePassphrase_data();
    void changePassphrase();
    void importKeys();
    void exportPublicKeySavedLocally();
    void exportPublicKeyWithoutDelivery();
    void exportSecretKeyIsTheOwners_data();
    void exportSecretKeyIsTheOwners();
    void printFingerprintForm();
    void openFolder_data();
    void openFolder();
    void generateKeyWithRealGpg();
    void generateKeyWithoutGpg();
    void generateKeyRefusesBadEntries();
    void decryptFile_data();
    void decryptFile();
    void decryptRefusesToOverwriteTheDocument();
    void decryptWithoutTheOutputFolder_data();
    void decryptWithoutTheOutputFolder();
    void backUpAndRestoreKeyrings();
    void restoreRefusesAnUnfitSecretKeyring_data();
    void restoreRefusesAnUnfitSecretKeyring();
    void uploadKey_data();
    void uploadKey();
    void uploadKeyCancelled();
    void viewIsBusyWhileAChildRuns();

private:
    // The third value decides whether an export goes on: with 0 the public export asks no delivery
    // question and the secret export stays in the export folder; with 1 they go on to the delivery
    // question or the copy into a chosen folder.
    KeySettings settings(int openExport = 1) const
    {
        return {m_env->progDir(), m_home, openExport, false};
    }
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

void TestCommands::init()
{
    m_env = std::make_unique<TestEnv>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_home = m_dir->filePath(QStringLiteral("home"));
    // Each test works on its own copy of the test keys, so deletions, imports and restores never
    // reach the next test.
    QVERIFY(TestKeys::copyHome(m_home));
    m_env->writeGnuIni(m_home);
}

void TestCommands::cleanup()
{
    // The temporary home goes before the environment that was pointed at it.
    m_dir.reset();
    m_env.reset();
}

void TestCommands::deleteKeyPair_data()
{
    // secretStatus answers the secret-key deletion, listedStatus the later check whether the
    // secret key is still listed, publicStatus the public-key deletion; runs is how many of these
    // three started, in that order.
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("secretStatus");
    QTest::addColumn<int>("listedStatus"); // 0: the secret key is still there
    QTest::addColumn<int>("publicStatus");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QList<bool>>("refreshes");

    const QString key = QStringLiteral("0BADC0DE");
    QTest::newRow("declined") << false << 0 << 2 << 0 << 0 << QStringList() << QList<bool>();
    // Both deletions end 0 and the listing ends 2, so the key is gone: three runs and the deleted
    // line.
    QTest::newRow("both deleted") << true << 0 << 2 << 0 << 3
                                  << QStringList{KeyListing::deletedLine(key)} << QList<bool>{true};
    // A failing secret deletion stops the command after one run, so the public key is never
    // touched.
    QTest::newRow("secret run failed")
        << true << 2 << 2 << 0 << 1 << QStringList{KeyListing::DeletePrivateFailedLine}
        << QList<bool>{true};
    // gpg1 ends with 0 when the user says no in its terminal.
    QTest::newRow("declined in the terminal")
        << true << 0 << 0 << 0 << 2 << QStringList{KeyListing::DeletePrivateFailedLine}
        << QList<bool>{true};
    // All three runs happen; only the last fails, which gives its own line.
    QTest::newRow("public run failed")
        << true << 0 << 2 << 2 << 3 << QStringList{KeyListing::DeletePublicFailedLine}
        << QList<bool>{true};
}

void TestCommands::deleteKeyPair()
{
    QFETCH(bool, confirmed);
    QFETCH(int, secretStatus);
    QFETCH(int, listedStatus);
    QFETCH(int, publicStatus);
    QFETCH(int, runs);
    QFETCH(QStringList, memo);
    QFETCH(QList<bool>, refreshes);

    ScriptedPrompts prompts;
    prompts.confirmAnswers = {confirmed};
    ScriptedRunner runner;
    // The exit status is chosen by the gpg option in the command text; a job that is neither the
    // secret deletion nor the listing counts as the public deletion.
    runner.answer = [&](const JobSpec& spec) {
        const QString text = spec.command.text();
        if (text.contains(QLatin1String("--delete-secret-key")))
            return ScriptedRunner::exited(secretStatus);
        if (text.contains(QLatin1String("--list-secret-keys")))
            return ScriptedRunner::exited(listedStatus);
        return ScriptedRunner::exited(publicStatus);
    };
    FakeKeyView view;
    // A memo line that tells a kept memo from a replaced one.
    view.memo = {QStringLiteral("Fingerabdruck")};
    const QString key = QStringLiteral("0BADC0DE");
    // The user ID comes with leading spaces; the question checked below shows it trimmed, with the
    // key ID in brackets on a second line.
    DeleteKeyPairCommand command(prompts, runner, view, settings(), key,
                                 QStringLiteral("  Dr. Test <test@praxis.test>"));
    QVERIFY(runToEnd(command));

    // The key named on a line of its own; Return answers Nein.
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Confirm),
             QStringList{QStringLiteral("Soll dieser Schlüssel wirklich gelöscht werden?\n"
                                        "Dr. Test <test@praxis.test> (Schlüssel-ID 0BADC0DE)")});
    QCOMPARE(prompts.confirmPresets, QList<Prompts::Preset>{Prompts::Preset::No});
    const GpgCommands gpg = settings().gpg();
    // The two deletions run in a terminal, as their "terminal: " prefix shows; the listing between
    // them does not.
    const QStringList all{QStringLiteral("terminal: ") + gpg.deleteSecretKey(key).text(),
                          gpg.listSecretKey(key).text(),
                          QStringLiteral("terminal: ") + gpg.deletePublicKey(key).text()};
    // runs cuts the expected list: 1 keeps only the secret deletion, 3 keeps all three.
    QCOMPARE(jobTexts(runner.started), all.mid(0, runs));
    if (confirmed) {
        QCOMPARE(view.memo, memo);
        // Every confirmed row steps back once, whichever run failed.
        QCOMPARE(view.stepBacks, 1);
    } else {
        QCOMPARE(view.memo, QStringList{QStringLiteral("Fingerabdruck")});
    }
    // Each confirmed row refreshes the secret listing once, shown as true; a declined row
    // refreshes nothing.
    QCOMPARE(view.refreshes, refreshes);
    // The console scheme was set for the terminal and is put back.
    QVERIFY(!ConsoleColors::screenColors(m_env->progDir()).has_value());
}

void TestCommands::changePassphrase_data()
{
    // secretRow says whether the chosen row is a secret key, helpFile whether the help file
    // exists, keyringRewritten whether the fake run changes secring.gpg.
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("secretRow");
    QTest::addColumn<bool>("helpFile");
    QTest::addColumn<bool>("keyringRewritten");
    QTest::addColumn<QStringList>("memo");

    const QString changed = KeyListing::passwordChangedLine(QStringLiteral("0BADC0DE"));
    // Declined: no run and no help, and the memo keeps its line.
    QTest::newRow("declined") << false << true << true << true << QStringList{QStringLiteral("x")};
    QTest::newRow("changed") << true << true << true << true << QStringList{changed};
    QTest::newRow("changed without help") << true << true << false << true << QStringList{changed};
    // A wrong passphrase or leaving without "save" also ends with 0.
    QTest::newRow("keyring untouched")
        << true << true << true << false << QStringList{KeyListing::ChangePasswordFailedLine};
    // A public row is confirmed and gets its help file, but nothing runs and the memo ends empty.
    QTest::newRow("public row") << true << false << true << true << QStringList{};
}

void TestCommands::changePassphrase()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, secretRow);
    QFETCH(bool, helpFile);
    QFETCH(bool, keyringRewritten);
    QFETCH(QStringList, memo);

    // The help file sits beside gpg; it is shown only when it exists and the user said yes.
    const QString help = m_env->progDir() + QStringLiteral("/passwort.rtf");
    if (helpFile)
        QVERIFY(writeFile(help, "{\\rtf1 Hilfe}"));
    ScriptedPrompts prompts;
    prompts.confirmAnswers = {confirmed};
    ScriptedRunner runner;
    runner.answer = [&](const JobSpec&) {
        // Appending one byte changes secring.gpg, which is how a saved passphrase shows; without
        // it the command reports failure although the run ended with 0.
        if (keyringRewritten) {
            QFile ring(m_home + QStringLiteral("/secring.gpg"));
            if (ring.open(QIODevice::Append))
                ring.write("x");
        }
        return ScriptedRunner::exited(0);
    };
    FakeKeyView view;
    view.memo = {QStringLiteral("x")};
    const QString key = QStringLiteral("0BADC0DE");
    ChangePassphraseCommand command(prompts, runner, view, settings(), key, secretRow);
    QVERIFY(runToEnd(command));

    QCOMPARE(view.memo, memo);
    QCOMPARE(view.helpShown, confirmed && helpFile ? QStringList{help} : QStringList());
    // gpg runs only for a confirmed secret row, and then in a terminal.
    const bool runs = confirmed && secretRow;
    QCOMPARE(jobTexts(runner.started),
             runs ? QStringList{QStringLiteral("terminal: ") +
                                settings().gpg().changePassphrase(key).text()}
                  : QStringList());
}

void TestCommands::importKeys()
{
    const QString file = m_dir->filePath(QStringLiteral("praxis.asc"));
    int code = -1;
    // The real gpg1 exports the test key without passphrase as armored text, to be imported below.
    runGpg1(m_home,
            {QStringLiteral("--armor"), QStringLiteral("-o"), file, QStringLiteral("--export"),
             TestKeys::keyIdNoPass()},
            &code);
    QCOMPARE(code, 0);
    const QString target = m_dir->filePath(QStringLiteral("leer"));
    QVERIFY(QDir().mkpath(target));

    ScriptedPrompts prompts;
    // The first open-file answer is empty, a cancelled choice; the second is the exported file.
    prompts.openFileAnswers = {QString(), file};
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeKeyView view;
    view.memo = {QStringLiteral("vorher")};
    KeySettings into = settings();
    // The import goes into an empty home, so any key found there afterwards can only have come
    // from this file.
    into.homeDir = target;

    ImportKeysCommand cancelled(prompts, runner, view, into);
    // A cancelled choice runs nothing and leaves the memo as it was.
    QVERIFY(runToEnd(cancelled));
    QVERIFY(runner.started.isEmpty());
    QCOMPARE(view.memo, QStringList{QStringLiteral("vorher")});

    ImportKeysCommand command(prompts, runner, view, into);
    QVERIFY(runToEnd(command));
    // Both commands asked with the same start, the target's export folder, and the *.asc filter.
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::OpenFile),
             QStringList(2, target + QStringLiteral("/export|(*.asc)")));
    QCOMPARE(jobTexts(runner.started), QStringList{into.gpg().importKeys(file).text()});
    // The public listing is refreshed once, false standing for not secret.
    QCOMPARE(view.refreshes, QList<bool>{false});
    QVERIFY2(view.memo.join(QLatin1Char('\n')).contains(TestKeys::keyIdNoPass()),
             qPrintable(view.memo.join(QLatin1Char('\n'))));
    // gpg1 itself must now list the imported key in the target home.
    QVERIFY(runGpg1(target, {QStringLiteral("--list-keys")})
                .contains(QLatin1String(TestKeys::NoPassEmail)));
}

// Export, save to a chosen folder, then the form from the fingerprint the
// command was given; the memo shows it again meanwhile, as before the export.
void TestCommands::exportPublicKeySavedLocally()
{
    const QString key = TestKeys::keyIdNoPass();
    const QString stick = m_dir->filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    ScriptedPrompts prompts;
    prompts.folderAnswers = {stick};
    ScriptedRunner runner;
    runner.realCaptured = true;
    // The network counts as up, so with onlineEnabled the delivery question offers online delivery
    // too.
    NetworkState::setOverride([] { return true; });
    FakeKeyView view;
    view.memo = sampleFingerprint();
    view.deliveryAnswer = true;
    // The answer picks local saving, which leads to the folder prompt answered with stick.
    view.deliveryWay = QStringLiteral("local");
    KeyExportState state;
    KeySettings online = settings(1);
    online.onlineEnabled = true;
    ExportPublicKeyCommand command(prompts, runner, view, online, state, key,
                                   QStringLiteral("   Dr. Test"), sampleFingerprint());
    QVERIFY(runToEnd(command));

    // The exported file lies in the keyring home; this path is what the delivery question names.
    const QString file = KeyExport::exportedFile(KeyExport::Kind::Public, m_home, key);
    QCOMPARE(view.deliveries,
             (QList<QStringList>{{file, QStringLiteral("   Dr. Test"), QStringLiteral("online")}}));
    // The saved copy is named after the key ID with "_pubkey.asc".
    QVERIFY(QFileInfo::exists(stick + QLatin1Char('/') + key + QStringLiteral("_pubkey.asc")));
    QCOMPARE(prompts.messages(), QStringList{KeyExport::savedMessage(stick, key)});
    QCOMPARE(view.forms, QList<QStringList>{sampleFingerprint()});
    QCOMPARE(view.memoAtForm, QList<QStringList>{sampleFingerprint()});
    QCOMPARE(view.memo, KeyExport::formPrintedLines());
    // The key now counts as exported, which printFingerprintForm relies on to skip its question.
    QVERIFY(state.exported);
    QCOMPARE(view.stepBacks, 1);
}

void TestCommands::exportPublicKeyWithoutDelivery()
{
    const QString key = TestKeys::keyIdNoPass();
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeKeyView view;
    KeyExportState state;
    // With 0 no delivery question follows; the memo ends with the written line and no form is
    // shown.
    ExportPublicKeyCommand command(prompts, runner, view, settings(0), state, key, QString(),
                                   sampleFingerprint());
    QVERIFY(runToEnd(command));
    QVERIFY(view.deliveries.isEmpty());
    QCOMPARE(view.memo.last(), KeyExport::writtenLine(KeyExport::Kind::Public, m_home, key));
    QVERIFY(view.forms.isEmpty());
    QVERIFY(!state.exported);

    // A key gpg does not know: the memo says so, nothing is delivered.
    FakeKeyView failed;
    // With 1 as well, a key gpg does not know reaches no delivery.
    ExportPublicKeyCommand unknown(prompts, runner, failed, settings(1), state,
                                   QStringLiteral("0BADC0DE"), QString(), QStringList());
    QVERIFY(runToEnd(unknown));
    QCOMPARE(failed.memo.last(), KeyExport::NotExportedLine);
    QVERIFY(failed.deliveries.isEmpty());
}

void TestCommands::exportSecretKeyIsTheOwners_data()
{
    QTest::addColumn<bool>("copied"); // into a chosen folder as well
    QTest::newRow("in the export folder") << false;
    QTest::newRow("copied to a chosen folder") << true;
}

void TestCommands::exportSecretKeyIsTheOwners()
{
    QFETCH(bool, copied);
    const QString key = TestKeys::keyIdNoPass();
    const QString chosen = m_dir->filePath(QStringLiteral("Stick"));
    QVERIFY(QDir().mkpath(chosen));
#ifndef Q_OS_WIN
    // The mode gpg itself gave the file counts, not only the one it has in
    // the end: the key must never be readable by others, not for a moment.
    const QString modes = m_dir->filePath(QStringLiteral("modes"));
    // The fake gpg records, in modes, the mode of the file it writes.
    installModeRecordingGpg(m_env->progDir(), modes);
    // A desktop session's usual mask, which lets others read new files.
    const mode_t mask = ::umask(022);
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
#endif
    ScriptedPrompts prompts;
    prompts.folderAnswers = {chosen};
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeKeyView view;
    ExportSecretKeyCommand command(prompts, runner, view, settings(copied ? 1 : 0), key);
    QVERIFY(runToEnd(command));
    const QString file = KeyExport::exportedFile(KeyExport::Kind::Secret, m_home, key);
    const QString copy =
        chosen + QLatin1Char('/') + KeyExport::fileName(KeyExport::Kind::Secret, key);
    QCOMPARE(view.memo.last(), copied
                                   ? KeyExport::savedLine(KeyExport::Kind::Secret, chosen, key)
                                   : KeyExport::writtenLine(KeyExport::Kind::Secret, m_home, key));
    QCOMPARE(QFileInfo::exists(copy), copied);
#ifndef Q_OS_WIN
    // Windows gives the files their folders' access lists: the user's own.
    QCOMPARE(readFile(modes), QByteArray("600\n"));
    QCOMPARE(fileMode(file), 0600u);
    if (copied)
        QCOMPARE(fileMode(copy), 0600u);
#endif
    // The export shows neither a message nor an error.
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Message), QStringList());
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Error), QStringList());
}

// Each form is filled with the fingerprint the command was given, whatever
// the memo shows at the time.
void TestCommands::printFingerprintForm()
{
    ScriptedPrompts prompts;
    // The two confirm answers serve the first and the third command; the second asks nothing.
    prompts.confirmAnswers = {true, false};
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeKeyView view;
    view.memo = {QStringLiteral("Schlüssel importiert")};
    KeyExportState state;
    const QString key = TestKeys::keyIdNoPass();
    const QStringList fingerprint = sampleFingerprint();

    // "Ja": the key counts as exported, the form comes at once.
    PrintFingerprintFormCommand exported(prompts, runner, view, settings(0), state, key, QString(),
                                         fingerprint);
    QVERIFY(runToEnd(exported));
    QVERIFY(state.exported);
    QCOMPARE(view.forms, QList<QStringList>{fingerprint});
    // The yes answer alone marks the key exported; no gpg job starts.
    QVERIFY(runner.started.isEmpty());

    // Exported already: no question.
    PrintFingerprintFormCommand again(prompts, runner, view, settings(0), state, key, QString(),
                                      fingerprint);
    QVERIFY(runToEnd(again));
    QCOMPARE(view.forms, QList<QStringList>(2, fingerprint));

    // "Nein": the export runs first and prints the form at its end.
    state.exported = false;
    // The export that "Nein" starts goes through the delivery question, answered yes.
    view.deliveryAnswer = true;
    view.deliveryWay = QStringLiteral("online");
    PrintFingerprintFormCommand first(prompts, runner, view, settings(1), state, key, QString(),
                                      fingerprint);
    QVERIFY(runToEnd(first));
    // Two questions in all, both the same: the second command asked none.
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Confirm),
             QStringList(2, QStringLiteral("Wurde der öffentliche Schlüssel schon exportiert?")));
    // Across the three commands only one export ran.
    QCOMPARE(runner.started.size(), 1);
    QCOMPARE(view.deliveries.size(), 1);
    QCOMPARE(view.forms, QList<QStringList>(3, fingerprint));
    // After the export's form, the memo shows the printed lines.
    QCOMPARE(view.memo, KeyExport::formPrintedLines());
}

void TestCommands::openFolder_data()
{
    // name is a path inside a temporary folder that holds da/Befund.xyz; target chooses whether
    // the message speaks of a file or a folder.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("target");
    QTest::addColumn<RunResult>("opening");
    QTest::addColumn<QString>("reason"); // empty: none told; "-": no message at all
    const int file = int(OpenFailure::Target::File);
    const int folder = int(OpenFailure::Target::Folder);
    // Exit 0 means opened: no message at all.
    QTest::newRow("opened") << "da" << folder << ScriptedRunner::exited(0) << "-";
    // Exit 2 means the path is missing; the reason names a folder or a file after target.
    QTest::newRow("folder missing")
        << "fehlt" << folder << ScriptedRunner::exited(2) << "Der Ordner existiert nicht.";
    QTest::newRow("file missing") << "fehlt.pdf" << file << ScriptedRunner::exited(2)
                                  << "Die Datei existiert nicht.";
    // Exit 3 means no program: for a file, none set up for its type; for a folder, none that shows
    // folders.
    QTest::newRow("no program for the type")
        << "da/Befund.xyz" << file << ScriptedRunner::exited(3)
        << "Für diesen Dateityp ist kein Programm eingerichtet.";
    QTest::newRow("no file manager") << "da" << folder << ScriptedRunner::exited(3)
                                     << "Es ist kein Programm eingerichtet, das Ordner anzeigt.";
    // The opener could not be started at all.
    QTest::newRow("no opener at all") << "da" << folder << ScriptedRunner::notStarted()
                                      << "Es ist kein Programm zum Öffnen eingerichtet.";
    // Any other exit status gives the message with no reason line.
    QTest::newRow("failed for no known reason")
        << "da" << folder << ScriptedRunner::exited(4) << QString();
}

// A failed opening names the path and, where the opener said so, why.
void TestCommands::openFolder()
{
    QFETCH(QString, name);
    QFETCH(int, target);
    QFETCH(RunResult, opening);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("da")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("da/Befund.xyz")), "x"));
    const QString path = dir.filePath(name);
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    // Every job gets the row's result, whatever it is.
    runner.answer = [&](const JobSpec&) { return opening; };
    FakeView view;
    OpenWithDesktopCommand command(prompts, runner, view, path, OpenFailure::Target(target));
    QVERIFY(runToEnd(command));
    // Exactly one opening job, for the given path.
    QCOMPARE(jobTexts(runner.started), QStringList{QStringLiteral("open: ") + path});
    if (reason == QLatin1String("-")) {
        QCOMPARE(prompts.messages(), QStringList{});
        return;
    }
    // Header, native path, then the reason on its own line: "fehlt" with exit 2 gives the header,
    // the path and "Der Ordner existiert nicht.".
    QString expected =
        QStringLiteral("Beim öffnen ist ein Fehler aufgetreten\n") + QDir::toNativeSeparators(path);
    if (!reason.isEmpty())
        expected += QLatin1Char('\n') + reason;
    QCOMPARE(prompts.messages(), QStringList{expected});
}

void TestCommands::generateKeyWithRealGpg()
{
    // The office key beside gpg: here the public key of a test pair.
    int code = -1;
    // The exported public key of the test pair is written to the place the command takes the
    // office key from.
    runGpg1(m_home,
            {QStringLiteral("--armor"), QStringLiteral("-o"),
             NewKeyLogic::signKeyPath(m_env->progDir()), QStringLiteral("--export"),
             TestKeys::keyIdNoPass()},
            &code);
    QCOMPARE(code, 0);
    // The new key goes into an empty home.
    const QString home = m_dir->filePath(QStringLiteral("neu"));
    QVERIFY(QDir().mkpath(home));

    ScriptedPrompts prompts;
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeNewKeyView view;
    view.values = validEntries();
    GenerateKeyCommand command(prompts, runner, view, GpgCommands(m_env->progDir(), home));
    QVERIFY(runToEnd(command));

    // On failure the log is printed to show where the generation stopped.
    QVERIFY2(command.generated() && command.imported(),
             qPrintable(view.logLines.join(QLatin1Char('\n'))));
    const GpgCommands gpg(m_env->progDir(), home);
    const QString parameterFile = NewKeyLogic::createFilePath(home);
    // Four runs in this order: listing the public keys, generating from the parameter file,
    // importing the office key, listing after generation.
    QCOMPARE(jobTexts(runner.started),
             (QStringList{gpg.listPublicKeys().text(), gpg.generateKey(parameterFile).text(),
                          gpg.importKeys(NewKeyLogic::signKeyPath(m_env->progDir())).text(),
                          gpg.listKeysAfterGeneration().text()}));
    // The parameter file is gone after a successful run.
    QVERIFY(!QFile::exists(parameterFile));
    QCOMPARE(view.logLines.first(), NewKeyLogic::openingLine());
    // These lines may stand anywhere in the log; only the first and last lines are fixed.
    for (const QString& line : {NewKeyLogic::generatedLine(), NewKeyLogic::importLine(),
                                NewKeyLogic::listingLine(), NewKeyLogic::finishedLine()})
        QVERIFY2(view.logLines.contains(line), qPrintable(line));
    QCOMPARE(view.logLines.last(), NewKeyLogic::successLine());
    QVERIFY(view.logLines.join(QLatin1Char('\n')).contains(QLatin1String("max@praxis.de")));
    // A full run takes nine progress steps.
    QCOMPARE(view.progress, 9);
    // The form's commands are switched off while it runs and on once at the end.
    QCOMPARE(view.commandsEnabled, (QList<bool>{false, true}));
    // The entries are cleared after a success.
    QVERIFY(view.values.userId.isEmpty());
    QVERIFY(prompts.events.isEmpty());
}

void TestCommands::generateKeyWithoutGpg()
{
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeNewKeyView view;
    view.values = validEntries();
    // A gpg folder that does not exist, so the first run cannot start.
    GenerateKeyCommand command(
        prompts, runner, view,
        GpgCommands(dir.filePath(QStringLiteral("no-gpg-here")), dir.path()));
    QVERIFY(runToEnd(command));

    // The log holds the opening line and then one empty line.
    QCOMPARE(view.logLines, (QStringList{NewKeyLogic::openingLine(), QString()}));
    // The check and the written file; then the deletion of the file only.
    QCOMPARE(view.progress, 3);
    QVERIFY(!QFile::exists(NewKeyLogic::createFilePath(dir.path())));
    QVERIFY(!command.generated());
    QVERIFY(!command.imported());
}

void TestCommands::generateKeyRefusesBadEntries()
{
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeNewKeyView view;
    view.values = validEntries();
    // The repeated email differs from the email.
    view.values.emailRepeat = QStringLiteral("anders@praxis.de");
    GenerateKeyCommand command(prompts, runner, view, GpgCommands(m_env->progDir(), m_home));
    QVERIFY(runToEnd(command));
    QCOMPARE(prompts.messages(),
             QStringList{QStringLiteral("Emailadressen stimmen nicht überein!")});
    // The check names the email field; the fake zeroes progress there.
    QCOMPARE(view.failedField, NewKeyLogic::Field::Email);
    QCOMPARE(view.values.name, validEntries().name); // the entries stay for a correction
    QCOMPARE(view.progress, 0);
    QCOMPARE(runner.started.size(), 1); // the listing only
    QVERIFY(!QFile::exists(NewKeyLogic::createFilePath(m_home)));
    // The commands were never switched off, as no generation began.
    QVERIFY(view.commandsEnabled.isEmpty());
}

void TestCommands::decryptFile_data()
{
    // gpgStatusLine is written to gpg's status file, writesFile makes the fake gpg write its
    // output, openStatus is the exit of opening the result, jobs lists the runs by kind,
    // remembered whether the output folder is stored, closes whether the window may close,
    // resultFile the result's content or "<missing>".
    QTest::addColumn<int>("gpgStatus");
    QTest::addColumn<QString>("gpgStatusLine");
    QTest::addColumn<bool>("writesFile");
    QTest::addColumn<bool>("openAfterwards");
    QTest::addColumn<int>("openStatus");
    QTest::addColumn<QList<bool>>("confirmAnswers"); // replace the old file, open the folder
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("resultFile");

    const QStringList gpgOnly{QStringLiteral("gpg")};
    const QStringList opened{QStringLiteral("gpg"), QStringLiteral("open file")};
    const QByteArray fresh("%PDF neu");
    // Only this row, where the file opens with 0, stores the output folder.
    QTest::newRow("decrypted and opened") << 0 << QString() << true << true << 0 << QList<bool>()
                                          << opened << QString() << true << true << fresh;
    QTest::newRow("decrypted, not opened") << 0 << QString() << true << false << 0 << QList<bool>()
                                           << gpgOnly << QString() << false << true << fresh;
    // No program for it: the user may have the folder opened instead.
    QTest::newRow("no program, folder opened")
        << 0 << QString() << true << true << 3 << QList<bool>{true}
        << QStringList{QStringLiteral("gpg"), QStringLiteral("open file"),
                       QStringLiteral("open folder")}
        << QString() << false << true << fresh;
    QTest::newRow("no program, no folder")
        << 0 << QString() << true << true << 3 << QList<bool>{false} << opened << QString() << false
        << true << fresh;
    // A wrong passphrase leaves the start of a file beside the target; it
    // goes, and the window stays for another try.
    QTest::newRow("bad passphrase")
        << 2 << QStringLiteral("[GNUPG:] BAD_PASSPHRASE 0123456789ABCDEF") << true << true << 0
        << QList<bool>() << gpgOnly
        << QStringLiteral("Die Datei wurde nicht entschlüsselt.\nDie Passphrase war falsch.")
        << false << false << QByteArray("<missing>");
    // gpg1 exits 0 without writing anything: no success.
    QTest::newRow("no file") << 0 << QString() << false << true << 0 << QList<bool>() << gpgOnly
                             << QStringLiteral("Die Datei wurde nicht entschlüsselt.\n"
                                               "gpg hat die Entschlüsselung mit einem Fehler "
                                               "beendet.")
                             << false << false << QByteArray("<missing>");
    // An older file of the name gives way to the new one only when asked.
    QTest::newRow("older file replaced")
        << 0 << QString() << true << false << 0 << QList<bool>{true} << gpgOnly << QString()
        << false << true << fresh;
    // Declining the replacement: gpg never runs, the old file stays and so does the window.
    QTest::newRow("older file kept")
        << 0 << QString() << true << false << 0 << QList<bool>{false} << QStringList() << QString()
        << false << false << QByteArray("%PDF alt");
}

void TestCommands::decryptFile()
{
    QFETCH(int, gpgStatus);
    QFETCH(QString, gpgStatusLine);
    QFETCH(bool, writesFile);
    QFETCH(bool, openAfterwards);
    QFETCH(int, openStatus);
    QFETCH(QList<bool>, confirmAnswers);
    QFETCH(QStringList, jobs);
    QFETCH(QString, message);
    QFETCH(bool, remembered);
    QFETCH(bool, closes);
    QFETCH(QByteArray, resultFile);

    const QString encrypted = m_dir->filePath(QStringLiteral("Konto.pdf.gpg"));
    QVERIFY(writeFile(encrypted, "verschlüsselt"));
    const QString out = m_dir->filePath(QStringLiteral("Ausgabe"));
    QVERIFY(QDir().mkpath(out));
    const QString result = out + QStringLiteral("/KTO_Konto.pdf");
    // Rows whose tag begins with "older" start with an old result file in place.
    const bool older = QString::fromLatin1(QTest::currentDataTag()).startsWith("older");
    if (older)
        QVERIFY(writeFile(result, "%PDF alt"));

    ScriptedPrompts prompts;
    prompts.confirmAnswers = confirmAnswers;
    ScriptedRunner runner;
    QStringList kinds;
    // Opening jobs are told apart by path: the output folder opens with 0, anything else with
    // openStatus. A gpg job writes its output and status line to the paths after --output and
    // --status-file.
    runner.answer = [&](const JobSpec& spec) {
        if (spec.kind == JobSpec::Kind::Open) {
            const bool folder = spec.path == out;
            kinds.append(folder ? QStringLiteral("open folder") : QStringLiteral("open file"));
            return ScriptedRunner::exited(folder ? 0 : openStatus);
        }
        kinds.append(QStringLiteral("gpg"));
        const QStringList args = spec.command.arguments();
        if (writesFile)
            writeFile(args.at(args.indexOf(QStringLiteral("--output")) + 1), "%PDF neu");
        if (!gpgStatusLine.isEmpty())
            writeFile(args.at(args.indexOf(QStringLiteral("--status-file")) + 1),
                      gpgStatusLine.toUtf8() + "\n");
        return ScriptedRunner::exited(gpgStatus);
    };
    FakeView view;
    const GpgCommands gpg(m_env->progDir(), m_home);
    // The document, the output folder, the result's name and whether to open it afterwards.
    DecryptFileCommand command(prompts, runner, view, gpg,
                               {encrypted, out, QStringLiteral("KTO_Konto.pdf"), openAfterwards});
    QVERIFY(runToEnd(command));

    QCOMPARE(kinds, jobs);
    QCOMPARE(command.closesWindow(), closes);
    QCOMPARE(prompts.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    // Each scripted answer was asked for, and no question went unanswered.
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Confirm).size(), confirmAnswers.size());
    // Read through Settings after the run: only the first row expects the output folder stored.
    QCOMPARE(Settings::lastDecryptDir() == out, remembered);
    QCOMPARE(readFileOrMissing(result), resultFile);
    // Nothing of the run stands beside the result.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
             resultFile == "<missing>" ? QStringList()
                                       : QStringList{QStringLiteral("KTO_Konto.pdf")});
}

void TestCommands::decryptRefusesToOverwriteTheDocument()
{
    const QString encrypted = m_dir->filePath(QStringLiteral("Brief.gpg"));
    QVERIFY(writeFile(encrypted, "verschlüsselt"));
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    FakeView view;
    // Output folder and name together give the document itself: a message, no run, and the
    // document unchanged.
    DecryptFileCommand command(prompts, runner, view, GpgCommands(m_env->progDir(), m_home),
                               {encrypted, m_dir->path(), QStringLiteral("Brief.gpg"), true});
    QVERIFY(runToEnd(command));
    QVERIFY(!command.closesWindow());
    QVERIFY(runner.started.isEmpty());
    QCOMPARE(prompts.messages(), QStringList{DecryptFileCommand::SameFileMessage});
    QCOMPARE(readFile(encrypted), QByteArray("verschlüsselt"));
}

void TestCommands::decryptWithoutTheOutputFolder_data()
{
    QTest::addColumn<bool>("goneDuringTheRun");
    QTest::newRow("missing: said before gpg asks for the passphrase") << false;
    QTest::newRow("removed while gpg runs") << true;
}

// A result that has nowhere to go is said as such. gpg1 decrypts, fails to
// write and exits 2 with DECRYPTION_OKAY in its status.
void TestCommands::decryptWithoutTheOutputFolder()
{
    QFETCH(bool, goneDuringTheRun);
    const QString encrypted = m_dir->filePath(QStringLiteral("Brief.pdf.gpg"));
    QVERIFY(writeFile(encrypted, "verschlüsselt"));
    const QString folder = m_dir->filePath(QStringLiteral("Ausgabe"));
    // The folder exists only in the row that removes it during the run.
    if (goneDuringTheRun)
        QVERIFY(QDir().mkpath(folder));
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    runner.answer = [&](const JobSpec& spec) {
        QDir(folder).removeRecursively();
        const QStringList args = spec.command.arguments();
        writeFile(args.at(args.indexOf(QStringLiteral("--status-file")) + 1),
                  "[GNUPG:] DECRYPTION_OKAY\n");
        // DECRYPTION_OKAY with exit 2: decrypted, but nothing was written.
        return ScriptedRunner::exited(2);
    };
    FakeView view;
    DecryptFileCommand command(prompts, runner, view, GpgCommands(m_env->progDir(), m_home),
                               {encrypted, folder, QStringLiteral("Brief.pdf"), true});
    QVERIFY(runToEnd(command));
    QVERIFY(!command.closesWindow());
    // When the folder is missing beforehand, gpg never starts.
    QCOMPARE(runner.started.size(), goneDuringTheRun ? 1 : 0);
    QCOMPARE(prompts.messages(), QStringList{QStringLiteral("Die Datei wurde nicht entschlüsselt.\n"
                                                            "Der Ordner existiert nicht:\n") +
                                             QDir::toNativeSeparators(folder)});
    // The command does not create the folder again.
    QVERIFY(!QFileInfo::exists(folder));
}

void TestCommands::backUpAndRestoreKeyrings()
{
    const QString backup = m_dir->filePath(QStringLiteral("sicherung"));
    QVERIFY(QDir().mkpath(backup));
    ScriptedPrompts prompts;
    // Folder answers: cancel the first backup, back up into backup, then restore from there.
    prompts.folderAnswers = {QString(), backup, backup};
    // The three confirm answers go to the restore, one per file: yes, no, yes.
    prompts.confirmAnswers = {true, false, true};
    ScriptedRunner runner;
    FakeView view;

    BackUpKeyringsCommand cancelled(prompts, runner, view, m_home);
    QVERIFY(runToEnd(cancelled));
    // A cancelled folder choice shows no message.
    QVERIFY(prompts.messages().isEmpty());

    BackUpKeyringsCommand backUp(prompts, runner, view, m_home);
    QVERIFY(runToEnd(backUp));
    // Each backed-up file matches its working file byte for byte.
    for (const QString& name : KeyringBackup::fileNames())
        QCOMPARE(readFile(backup + QLatin1Char('/') + name),
                 readFile(m_home + QLatin1Char('/') + name));
    const QString secring = m_home + QStringLiteral("/secring.gpg");
    const QByteArray saved = readFile(secring);
    // The working secret ring is damaged; the restore must bring back the saved bytes.
    QVERIFY(writeFile(secring, "verdorben"));

    // Restoring asks per file; "Nein" keeps that one.
    runner.realCaptured = true;
    RestoreKeyringsCommand restore(prompts, runner, view, m_home, m_env->progDir());
    QVERIFY(runToEnd(restore));
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Folder),
             (QStringList{KeyringBackup::BackupPrompt, KeyringBackup::BackupPrompt,
                          KeyringBackup::RestorePrompt}));
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Confirm).size(), 3);
    QCOMPARE(prompts.messages().size(), 2);
    QCOMPARE(readFile(secring), saved);
    // The backup never ran gpg; the restore had it read each backed-up file
    // and list the packets of each keyring.
    QCOMPARE(runner.started.size(), 5);
}

void TestCommands::restoreRefusesAnUnfitSecretKeyring_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason"); // %P: the backed-up file's path
    // %P marks where the backed-up path goes; the check below replaces it with the native path.
    const QString notRegular = RegularFile::notRegularText(QStringLiteral("%P"));
#ifndef Q_OS_WIN
    QTest::newRow("a named pipe") << "fifo" << notRegular;
    QTest::newRow("a link to /dev/zero") << "devzero" << notRegular;
#endif
    QTest::newRow("a folder") << "folder" << notRegular;
    QTest::newRow("the primary key only") << "primary" << KeyringBackup::NoUserIdReason;
    QTest::newRow("a user ID after the last key") << "trailing" << KeyringBackup::DamagedReason;
}

// The restore neither waits on a source nor copies one that is no whole
// keyring; the other files still come back, and the working ring stays.
void TestCommands::restoreRefusesAnUnfitSecretKeyring()
{
    QFETCH(QString, source);
    QFETCH(QString, reason);
    const QString backup = m_dir->filePath(QStringLiteral("sicherung"));
    QVERIFY(QDir().mkpath(backup));
    // All files are backed up first, then the backed-up secring.gpg is replaced by the row's unfit
    // source.
    for (const QString& name : KeyringBackup::fileNames())
        QVERIFY(QFile::copy(m_home + QLatin1Char('/') + name, backup + QLatin1Char('/') + name));
    const QString saved = backup + QStringLiteral("/secring.gpg");
    const QByteArray ring = readFile(saved);
    QVERIFY(QFile::remove(saved));
    if (source == QLatin1String("fifo")) {
#ifndef Q_OS_WIN
        QVERIFY(::mkfifo(QFile::encodeName(saved).constData(), 0600) == 0);
#endif
    } else if (source == QLatin1String("devzero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), saved));
    } else if (source == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(saved));
    } else if (source == QLatin1String("primary")) {
        // gpg1's secret key packet: an old-format header with two length bytes.
        QCOMPARE(quint8(ring.at(0)), quint8(0x95));
        // Keeps only the first packet: bytes 1 and 2 give its length, high byte first, plus three
        // header bytes, so 0x01 0x2C gives 3 + 300 = 303 bytes.
        QVERIFY(writeFile(saved, ring.left(3 + (quint8(ring.at(1)) << 8 | quint8(ring.at(2))))));
    } else {
        // Six bytes follow the whole ring, as the row name says.
        QVERIFY(writeFile(saved, ring + QByteArray("\xb4\x04junk", 6)));
    }
    const QString working = m_home + QStringLiteral("/secring.gpg");
    const QByteArray before = readFile(working);

    ScriptedPrompts prompts;
    prompts.folderAnswers = {backup};
    // Two yes answers, for the two files that still come back.
    prompts.confirmAnswers = {true, true};
    ScriptedRunner runner;
    runner.realCaptured = true;
    FakeView view;
    RestoreKeyringsCommand restore(prompts, runner, view, m_home, m_env->progDir());
    QVERIFY(runToEnd(restore));

    // One error: 2 of 3 files restored to the native home path, and secring.gpg named with the
    // row's reason, %P replaced by the native path of the backed-up file.
    QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Error),
             QStringList{QStringLiteral("2 von 3 Dateien nach %1 wiederhergestellt\n\r"
                                        "Datei secring.gpg wurde nicht wiederhergestellt: %2")
                             .arg(QDir::toNativeSeparators(m_home),
                                  QString(reason).replace(QLatin1String("%P"),
                                                          QDir::toNativeSeparators(saved)))});
    // The working secret ring is unchanged.
    QCOMPARE(readFile(working), before);
}

void TestCommands::uploadKey_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("delivered");
    QTest::newRow("sent") << true << true << QStringLiteral("Danke") << 1;
    QTest::newRow("refused") << true << false << QStringLiteral("Fehler") << 0;
    // Without a service the command shows NoUploaderText and never switches the sending state.
    QTest::newRow("no uploader") << false << false << UploadKeyCommand::NoUploaderText << 0;
}

void TestCommands::uploadKey()
{
    QFETCH(bool, service);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    QFETCH(int, delivered);
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    FakeDeliveryView view;
    FakeUploadService upload;
    upload.ok = ok;
    upload.reply = reply;
    UploadKeyCommand command(prompts, runner, view, service ? &upload : nullptr,
                             QStringLiteral("/k/0BADC0DE_pubkey.asc"), QStringLiteral(" Dr. X"));
    QVERIFY(runToEnd(command));
    // The reply text is shown once, whether the upload succeeded or not.
    QCOMPARE(prompts.messages(), QStringList{reply});
    QCOMPARE(view.deliveredCount, delivered);
    // Sending goes on, then off, around one send.
    QCOMPARE(view.sending, service ? (QList<bool>{true, false}) : QList<bool>());
    if (service)
        QCOMPARE(upload.sent, (QList<QStringList>{{QStringLiteral("/k/0BADC0DE_pubkey.asc"),
                                                   QStringLiteral(" Dr. X")}}));
}

// Cancelled while the answer is awaited: nothing is shown, the key does not
// count as delivered, and an answer coming after all is ignored.
void TestCommands::uploadKeyCancelled()
{
    ScriptedPrompts prompts;
    ScriptedRunner runner;
    FakeDeliveryView view;
    FakeUploadService upload;
    UploadKeyCommand command(prompts, runner, view, &upload, QStringLiteral("/k/a.asc"), QString());
    QSignalSpy done(&command, &CommandBase::finished);
    command.start();
    // start leaves the command waiting for the fake's queued answer.
    QVERIFY(command.isRunning());
    command.cancel();
    // cancel finishes the command at once, inside the call.
    QCOMPARE(done.size(), 1);
    QVERIFY(upload.cancelled);
    // A late answer, emitted by hand, must have no effect.
    Q_EMIT upload.finished(true, QStringLiteral("Danke"));
    // Lets the answer queued by send run; the cancelled flag keeps it from being emitted.
    QTest::qWait(20);
    QVERIFY(prompts.events.isEmpty());
    QCOMPARE(view.deliveredCount, 0);
    // The sending state was switched off again by the cancel.
    QCOMPARE(view.sending, (QList<bool>{true, false}));
}

// While a child runs, the command's view is busy; it continues when the
// child ends, from the event loop, never inside a nested wait.
void TestCommands::viewIsBusyWhileAChildRuns()
{
    ScriptedPrompts prompts;
    prompts.openFileAnswers = {QStringLiteral("/k/schluessel.asc")};
    ScriptedRunner runner;
    // hold keeps each started job pending until releaseOne.
    runner.hold = true;
    FakeKeyView view;
    ImportKeysCommand command(prompts, runner, view, settings());
    QSignalSpy done(&command, &CommandBase::finished);
    command.start();
    QVERIFY(command.isRunning());
    QCOMPARE(view.busy, QStringList{QStringLiteral("an")});
    // Processing events does not finish the held job, so the command cannot have finished by a
    // nested loop.
    QCoreApplication::processEvents();
    QCOMPARE(done.size(), 0);
    QCOMPARE(runner.heldCount(), 1);
    // Releasing the job finishes the command during the call: the view goes idle and the public
    // listing is refreshed.
    runner.releaseOne();
    QCOMPARE(done.size(), 1);
    QCOMPARE(view.busy, (QStringList{QStringLiteral("an"), QStringLiteral("aus")}));
    QCOMPARE(view.refreshes, QList<bool>{false});
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
