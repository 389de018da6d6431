// Key export from the key manager with real gpg1: the files, their modes,
// the memo, the save-or-send window and the copy into a chosen folder.
#include "AppWindows.h"
#include "FingerprintForm.h"
#include "FingerprintFormPrinter.h"
#include "KeyExport.h"
#include "KeyListModel.h"
#include "KeyManagerDialog.h"
#include "PdfText.h"
#include "PublicKeyDeliveryDialog.h"
#include "ScriptedPrompts.h"
#include "Settings.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using KeyExport::Kind;
Q_DECLARE_METATYPE(KeyExport::Kind)

namespace {

// A key manager on a copy of the test keys, the key with passphrase
// selected in the listing that fits the export.
struct Fixture
{
    TestEnv env;
    QString home;
    AppWindows windows;
    KeyManagerDialog& window = windows.keyManager();
    QString key = TestKeys::keyIdWithPass();

    Fixture(int openExport, bool online = false) : home(env.gnupgDir() + QStringLiteral("/keys"))
    {
        QDir().mkpath(home);
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        TestKeys::copyHome(home);
        env.writeGnuIni(home);
        Settings::setOpenExport(openExport);
        Settings::setOnlineEnabled(online);
        // A printer is there, so the form's preview opens where it is asked for.
        FingerprintFormPrinter::setPrinterNames([] { return QStringList{QStringLiteral("PDF")}; });
    }
    bool select(Kind kind)
    {
        window.show();
        if (kind == Kind::Secret)
            window.showSecretKeys();
        if (!QTest::qWaitFor([&] { return !window.listingPending(); }, 10000))
            return false;
        const QString tag = kind == Kind::Public ? QStringLiteral("pub") : QStringLiteral("sec");
        const QStringList& lines = window.gridModel()->lines();
        for (int row = 0; row < lines.size(); ++row) {
            if (lines.at(row).startsWith(tag) && lines.at(row).contains(key)) {
                window.pointAtRow(row);
                window.releaseOnGrid(Qt::LeftButton, QPoint());
                return window.selectedKey() == key;
            }
        }
        return false;
    }
    // The export runs on from the event loop; returns once it is over.
    bool idle()
    {
        return QTest::qWaitFor([&] { return !window.commandRunning(); }, 60000);
    }
    void exportKey(Kind kind)
    {
        if (kind == Kind::Public)
            window.exportPublicKey();
        else
            window.exportSecretKey();
        idle();
    }
    QString exported(Kind kind) const { return KeyExport::exportedFile(kind, home, key); }
    QStringList memo() const { return window.memo()->toPlainText().split(QLatin1Char('\n')); }
    QString uidRow() const { return window.gridModel()->line(window.selectedRow() + 1); }
};

// The save-or-send window as the user would answer it, through its own
// commands; records how it was prepared.
struct DeliveryAnswer
{
    explicit DeliveryAnswer(QString how) : command(std::move(how)) {}

    QString command; // "local", "cancel"
    bool onlineEnabled = true;
    QString label;
    QString keyFile;
    QString uid;

    int operator()(QDialog* dialog)
    {
        auto* delivery = qobject_cast<PublicKeyDeliveryDialog*>(dialog);
        if (!delivery)
            return 0; // the fingerprint form's preview, closed again
        delivery->show();
        onlineEnabled = delivery->onlineAction()->isEnabled();
        label = delivery->findChild<QLabel*>(QStringLiteral("keyFileLabel"))->text();
        keyFile = delivery->keyFile();
        uid = delivery->uid();
        (command == QLatin1String("local") ? delivery->localAction() : delivery->cancelAction())
            ->trigger();
        return delivery->result();
    }
};

} // namespace

class TestKeyExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("public") << Kind::Public;
        QTest::newRow("secret") << Kind::Secret;
    }

    // Without the offer to send, the file lands in the export folder (which
    // is made when missing), replacing an earlier export of the same key.
    void exportsIntoExportFolder_data() { kinds_data(); }
    void exportsIntoExportFolder()
    {
        QFETCH(Kind, kind);
        ScriptedPrompts prompts;
        Fixture f(0);
        QVERIFY(f.select(kind));
        f.exportKey(kind);
        QVERIFY(QFileInfo(f.exported(kind)).isFile());

        // A second export meets the first one's file and replaces it.
        QFile stale(f.exported(kind));
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("stale");
        stale.close();
        f.exportKey(kind);

        const QByteArray data = readFile(f.exported(kind));
        if (kind == Kind::Public) {
            // No armour asked for: gpg's binary packets, the key's own.
            QVERIFY(!data.isEmpty());
            QVERIFY(!data.startsWith("-----BEGIN"));
            QCOMPARE(f.memo().last(), QStringLiteral("Schlüssel nach ") + f.home +
                                          QStringLiteral("/export/") + f.key +
                                          QStringLiteral("_pubkey.asc geschrieben"));
        } else {
            QVERIFY(data.startsWith("-----BEGIN PGP PRIVATE KEY BLOCK-----"));
            QCOMPARE(fileMode(f.exported(kind)), 0600u);
            QCOMPARE(f.memo().last(), QStringLiteral("Schlüssel wurde nach ") + f.home +
                                          QStringLiteral("/export/") + f.key +
                                          QStringLiteral("_sec_key.asc geschrieben"));
        }
        QVERIFY(!data.contains("stale"));
        QVERIFY(!f.window.isKeyExported());
        QVERIFY(prompts.events.isEmpty());
    }

    // Offered to send: "Auf Datenträger speichern" (public) or straight
    // away (secret), then the folder chooser and the copy.
    void savesIntoChosenFolder_data() { kinds_data(); }
    void savesIntoChosenFolder()
    {
        QFETCH(Kind, kind);
        ScriptedPrompts prompts;
        Fixture f(1);
        QVERIFY(f.select(kind));
        const QStringList fingerprint = f.memo();
        const QString folder = f.env.root() + QStringLiteral("/stick");
        QVERIFY(QDir().mkpath(folder));
        prompts.folderAnswers = {folder};
        DeliveryAnswer answer{QStringLiteral("local")};
        prompts.onModal = [&answer](QDialog* dialog) { return answer(dialog); };
        f.exportKey(kind);

        const QString copy = folder + QLatin1Char('/') + KeyExport::fileName(kind, f.key);
        QCOMPARE(readFile(copy), readFile(f.exported(kind)));
        QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Folder),
                 QStringList{QStringLiteral("Verzeicnis wählen...")});
        if (kind == Kind::Public) {
            QVERIFY(!answer.onlineEnabled);
            QCOMPARE(answer.label, f.key + QStringLiteral("_pubkey.asc"));
            QCOMPARE(answer.keyFile, f.exported(kind));
            QCOMPARE(answer.uid, f.uidRow().mid(3));
            const QString saved =
                QStringLiteral("Schlüssel wurde nach ") + copy + QStringLiteral(" gespeichert!");
            QCOMPARE(
                prompts.messages(),
                QStringList{saved + QStringLiteral("\r\n\r\nFingeprint wird jetzt gedruckt.")});
            QVERIFY(f.window.isKeyExported());
            // The form was printed from the fingerprint listing, then the memo
            // says so.
            QCOMPARE(f.memo(),
                     QStringList({QString(), QStringLiteral("Fingerprint wurde ausgegeben."),
                                  KeyExport::formPrintedLines().last()}));
            QVERIFY(!fingerprint.isEmpty());
        } else {
            QCOMPARE(fileMode(copy), 0600u);
            QCOMPARE(f.memo().last(), copy + QStringLiteral(" gespeichert!"));
            QVERIFY(prompts.messages().isEmpty());
            QVERIFY(!f.window.isKeyExported());
        }
    }

    // "Fingerabdruck drucken" asks first whether the key went out; only a
    // key the office has gets its form.
    void formAsksAboutTheExport_data()
    {
        QTest::addColumn<bool>("exported"); // the answer to the question
        QTest::addColumn<int>("openExport");
        QTest::addColumn<QString>("delivery"); // "local", "cancel", "" for none shown
        QTest::addColumn<QStringList>("modal");
        QTest::addColumn<bool>("fileThere");
        const QString preview = QStringLiteral("FingerprintPreview");
        QTest::newRow("Ja: the form at once")
            << true << 1 << QString() << QStringList{preview} << false;
        QTest::newRow("Nein: export, save, form")
            << false << 1 << QStringLiteral("local")
            << QStringList{QStringLiteral("PublicKeyDeliveryDialog"), preview} << true;
        QTest::newRow("Nein, delivery cancelled: no form")
            << false << 1 << QStringLiteral("cancel")
            << QStringList{QStringLiteral("PublicKeyDeliveryDialog")} << true;
        QTest::newRow("Nein, no offer to send: exported, no form")
            << false << 0 << QString() << QStringList{} << true;
    }
    void formAsksAboutTheExport()
    {
        QFETCH(bool, exported);
        QFETCH(int, openExport);
        QFETCH(QString, delivery);
        QFETCH(QStringList, modal);
        QFETCH(bool, fileThere);

        ScriptedPrompts prompts;
        Fixture f(openExport);
        QVERIFY(f.select(Kind::Public));
        prompts.confirmAnswers = {exported};
        prompts.folderAnswers = {f.env.root()};
        DeliveryAnswer answer{delivery};
        prompts.onModal = [&answer](QDialog* dialog) { return answer(dialog); };
        f.window.printFingerprintForm();
        QVERIFY(f.idle());

        QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Confirm),
                 QStringList{QStringLiteral("Wurde der öffentliche Schlüssel schon exportiert?")});
        QStringList shown = prompts.texts(ScriptedPrompts::Kind::Modal);
        shown.replaceInStrings(QRegularExpression(QStringLiteral("^(?!FingerprintPreview$).+")),
                               QStringLiteral("PublicKeyDeliveryDialog"));
        QCOMPARE(shown, modal);
        QCOMPARE(QFileInfo::exists(f.exported(Kind::Public)), fileThere);

        // Until the key counts as exported, every call asks again.
        const bool counts = f.window.isKeyExported();
        prompts.confirmAnswers = {true};
        f.window.printFingerprintForm();
        QVERIFY(f.idle());
        QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Confirm).size(), counts ? 1 : 2);
    }

    // Cancelling the window or the folder chooser leaves the key unexported:
    // nothing is copied and no form printed.
    void cancelledDelivery_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("window cancelled") << QStringLiteral("cancel");
        QTest::newRow("folder cancelled") << QStringLiteral("local");
    }
    void cancelledDelivery()
    {
        QFETCH(QString, command);
        ScriptedPrompts prompts;
        Fixture f(1);
        QVERIFY(f.select(Kind::Public));
        prompts.folderAnswers = {QString()};
        DeliveryAnswer answer{command};
        prompts.onModal = [&answer](QDialog* dialog) { return answer(dialog); };
        f.exportKey(Kind::Public);

        QVERIFY(!f.window.isKeyExported());
        QVERIFY(prompts.messages().isEmpty());
        QVERIFY(!f.memo().contains(QStringLiteral("Fingerprint wurde ausgegeben.")));
        QVERIFY(QFileInfo(f.exported(Kind::Public)).isFile());
    }

    // Once exported, a later export that only writes the file prints the
    // form again.
    void exportedKeyPrintsAgain()
    {
        ScriptedPrompts prompts;
        Fixture f(1);
        QVERIFY(f.select(Kind::Public));
        prompts.folderAnswers = {f.env.root()};
        DeliveryAnswer answer{QStringLiteral("local")};
        prompts.onModal = [&answer](QDialog* dialog) { return answer(dialog); };
        f.exportKey(Kind::Public);
        QVERIFY(f.window.isKeyExported());

        Settings::setOpenExport(0);
        f.window.hide();
        QVERIFY(f.select(Kind::Public));
        f.window.memo()->clear();
        f.exportKey(Kind::Public);
        QCOMPARE(f.memo().at(1), QStringLiteral("Fingerprint wurde ausgegeben."));
        // One delivery window; the form's preview after each export.
        const QStringList modal = prompts.texts(ScriptedPrompts::Kind::Modal);
        QCOMPARE(modal.size(), 3);
        QCOMPARE(modal.count(QStringLiteral("FingerprintPreview")), 2);
    }

    // An export counts only when gpg ended well and the file is there;
    // otherwise gpg's words stay, a line says so and nothing follows.
    void failedExport_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("fault");
        for (Kind kind : {Kind::Public, Kind::Secret}) {
            const char* name = kind == Kind::Public ? "public" : "secret";
            QTest::addRow("%s, unknown key", name) << kind << QStringLiteral("unknown key");
            QTest::addRow("%s, output blocked", name) << kind << QStringLiteral("blocked");
            QTest::addRow("%s, no folder", name) << kind << QStringLiteral("no folder");
            // As gpg1 does on a full disk: part of the file written, exit 2.
            QTest::addRow("%s, file written, then exit 2", name)
                << kind << QStringLiteral("wrote and failed");
        }
    }
    void failedExport()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, fault);
        ScriptedPrompts prompts;
        Fixture f(1);
        QVERIFY(f.select(kind));
        const QString dir = KeyExport::exportDir(f.home);
        if (fault == QLatin1String("unknown key")) {
            // The key went from the keyrings after the listing.
            const QString other = f.window.gridModel()->line(f.window.selectedRow());
            QStringList lines = f.window.gridModel()->lines();
            lines[f.window.selectedRow()] =
                QString(other).replace(f.key, QStringLiteral("0BADC0DE"));
            f.window.gridModel()->setLines(lines);
            f.key = QStringLiteral("0BADC0DE");
        } else if (fault == QLatin1String("blocked")) {
            // Where gpg has to write stands a folder that cannot be removed.
            QVERIFY(QDir().mkpath(f.exported(kind) + QStringLiteral("/inside")));
        } else if (fault == QLatin1String("wrote and failed")) {
            const QString gpg = f.env.progDir() + QStringLiteral("/gpg");
            QVERIFY(QFile::remove(gpg));
            QVERIFY(writeFile(gpg, QStringLiteral("#!/bin/sh\n'%1' \"$@\"\n"
                                                  "echo 'gpg: write error' >&2\nexit 2\n")
                                       .arg(QStandardPaths::findExecutable(QStringLiteral("gpg1")))
                                       .toUtf8()));
            QVERIFY(QFile::setPermissions(gpg, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            QFile file(dir);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.exportKey(kind);

        QVERIFY(!QFileInfo(f.exported(kind)).isFile());
        QVERIFY(!f.window.isKeyExported());
        QVERIFY(prompts.texts(ScriptedPrompts::Kind::Modal).isEmpty());
        QVERIFY(prompts.texts(ScriptedPrompts::Kind::Folder).isEmpty());
        QVERIFY(prompts.messages().isEmpty());
        if (fault == QLatin1String("no folder")) {
            QCOMPARE(prompts.texts(ScriptedPrompts::Kind::Error),
                     QStringList{kind == Kind::Public
                                     ? QStringLiteral("Cannot create \"%1\"").arg(dir)
                                     : QStringLiteral("Cannot create %1").arg(dir)});
        } else {
            QVERIFY(prompts.texts(ScriptedPrompts::Kind::Error).isEmpty());
            const QStringList memo = f.memo();
            QCOMPARE(memo.last(),
                     QStringLiteral("----> Schlüssel konnte nicht exportiert werden!"));
            QVERIFY2(memo.size() > 1, "gpg's own words stay in the memo");
        }
    }

    // A copy that cannot be made shows the system's reason; the key counts
    // as exported but no form is printed.
    void failedCopy()
    {
        ScriptedPrompts prompts;
        Fixture f(1);
        QVERIFY(f.select(Kind::Public));
        const QString folder = f.env.root() + QStringLiteral("/stick");
        QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + f.key + QStringLiteral("_pubkey.asc/x")));
        prompts.folderAnswers = {folder};
        DeliveryAnswer answer{QStringLiteral("local")};
        prompts.onModal = [&answer](QDialog* dialog) { return answer(dialog); };
        f.exportKey(Kind::Public);

        const QStringList errors = prompts.texts(ScriptedPrompts::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!errors.first().isEmpty());
        QVERIFY(prompts.messages().isEmpty());
        QVERIFY(f.window.isKeyExported());
        QVERIFY(!f.memo().contains(QStringLiteral("Fingerprint wurde ausgegeben.")));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // The form carries the selected key's fingerprint as gpg printed it,
    // whatever the memo shows when it is asked for.
    void formCarriesTheKeysFingerprint_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::newRow("the fingerprint pointed at") << QStringLiteral("fingerprint");
        QTest::newRow("an export's lines") << QStringLiteral("export");
        QTest::newRow("nothing, the window shown again") << QStringLiteral("shown again");
    }
    void formCarriesTheKeysFingerprint()
    {
        QFETCH(QString, memo);
        ScriptedPrompts prompts;
        Fixture f(0);
        QVERIFY(f.select(Kind::Public));
        QTRY_VERIFY(!f.window.fingerprintPending());
        const QStringList fingerprint = f.memo();
        QVERIFY(fingerprint.join(QLatin1Char('\n')).contains(QLatin1String(" = ")));
        if (memo == QLatin1String("export")) {
            f.exportKey(Kind::Public);
            QCOMPARE(f.memo().last(), KeyExport::writtenLine(Kind::Public, f.home, f.key));
        } else if (memo == QLatin1String("shown again")) {
            f.window.hide();
            QVERIFY(f.select(Kind::Public));
            QTRY_VERIFY(!f.window.fingerprintPending());
            f.window.memo()->clear();
        }

        // Without a printer the form goes into a PDF file, read back here.
        FingerprintFormPrinter::setPrinterNames([] { return QStringList(); });
        const QString pdf = f.env.root() + QStringLiteral("/form.pdf");
        prompts.confirmAnswers = {true, false}; // exported already; do not open the file
        prompts.choiceAnswers = {1};
        prompts.saveFileAnswers = {pdf};
        f.window.printFingerprintForm();
        QVERIFY(f.idle());
        QStringList printed;
        for (const PdfLine& line : pdfLines(pdf))
            printed.append(line.text);
        for (const QString& line : FingerprintForm::fingerprintLines(fingerprint)) {
            // The wide gap after "uid" parts the line for pdftotext.
            const QString text = line.startsWith(QLatin1String("uid")) ? line.mid(3) : line;
            if (!line.isEmpty())
                QVERIFY2(printed.contains(text.simplified()), qPrintable(line));
        }
        QVERIFY(!printed.join(QLatin1Char('\n')).contains(QLatin1String("geschrieben")));
    }
};

QTEST_MAIN(TestKeyExport)
#include "tst_keyexport.moc"
