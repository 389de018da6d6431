// The key manager window with real gpg1: listings, fingerprint on hover,
// context menu, the questions of the maintenance commands, import, and the
// console runs in a real xterm answered with xdotool.
#include "AppWindows.h"
#include "CommandRunner.h"
#include "ConsoleColors.h"
#include "KeptListings.h"
#include "KeyListModel.h"
#include "KeyListing.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "PassphraseHelpDialog.h"
#include "ScriptedPrompts.h"
#include "TerminalScript.h"
#include "TestEnv.h"
#include "TestJobs.h"
#include "UserStore.h"
#include "X11.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

namespace {

const QString ScreenColors = QStringLiteral("ScreenColors");

QString memo(const KeyManagerDialog& window)
{
    return window.memo()->toPlainText();
}

// Scans the model's lines from the top and returns the first row that starts with prefix (such as
// "pub" or "sec") and contains key anywhere in it, or -1 when none does. Row 0 of a gpg1 listing
// holds the keyring path, so the tests check a found key row with "> 0". Example: with "pub
// 2048R/D129FFF8 2026-12-12" at row 2, rowOf(window, "pub", "D129FFF8") gives 2.
int rowOf(const KeyManagerDialog& window, const QString& prefix, const QString& key)
{
    const QStringList& lines = window.gridModel()->lines();
    for (int row = 0; row < lines.size(); ++row) {
        if (lines.at(row).startsWith(prefix) && lines.at(row).contains(key))
            return row;
    }
    return -1;
}

// Listings arrive while the event loop turns.
// The window's command runs on from the event loop; true once it is over.
bool idle(const KeyManagerDialog& window)
{
    // Waits up to two minutes, long enough for a console run whose answers are typed into a real
    // terminal; false means the command was still running at the deadline.
    return QTest::qWaitFor([&] { return !window.commandRunning(); }, 120000);
}

// Waits up to ten seconds for the window to have no listing pending; false means it still had one
// at the deadline.
bool listed(const KeyManagerDialog& window)
{
    return QTest::qWaitFor([&] { return !window.listingPending(); }, 10000);
}

// Centre of column 1 of row, in viewport coordinates; only its x is used, to place a point
// straight below the last row.
QPoint cellCentre(const KeyManagerDialog& window, int row)
{
    return window.grid()->visualRect(window.gridModel()->index(row, 1)).center();
}

// The real pointer moves; its motion comes back from the X server in its
// own time, so each move waits until the window has seen it.
bool moveTo(const KeyManagerDialog& window, const QPoint& pos)
{
    // The row the window should report once the move is seen: rowAt gives -1 below the last row,
    // and a point outside the viewport or outside every column is expected to count as no row at
    // all.
    const QTableView* view = window.grid();
    int expected = view->rowAt(pos.y());
    if (view->columnAt(pos.x()) < 0 || !view->viewport()->rect().contains(pos))
        expected = -1;
    QTest::mouseMove(view->viewport(), pos);
    // The fingerprint arrives after the move; the memo shows it once no run
    // is pending.
    return QTest::qWaitFor(
        [&] { return window.hoveredRow() == expected && !window.fingerprintPending(); }, 5000);
}

// Somewhere on the row, never twice in a row at the same spot: Qt drops a
// motion to where it last saw the pointer, even across windows.
QPoint spotOn(const KeyManagerDialog& window, int row)
{
    // Kept in a static, so the count runs on across calls and across tests in the same process.
    // Each call shifts the x offset by 37 modulo 400, so two calls in a row never give the same
    // spot: the first call gives left + 57, the second left + 94, and the eleventh wraps to left +
    // 27. The offset stays between 20 and 419 pixels from the cell's left edge, on the row's
    // vertical centre.
    static int moves = 0;
    const QRect cell = window.grid()->visualRect(window.gridModel()->index(row, 1));
    return {cell.left() + 20 + (++moves * 37) % 400, cell.center().y()};
}

bool pointAt(const KeyManagerDialog& window, int row)
{
    return moveTo(window, spotOn(window, row));
}

// Returns false, without clicking, when the window never saw the pointer arrive. The click goes to
// the very spot the pointer was moved to, so the press lands on the row whose fingerprint was just
// fetched.
bool clickRow(const KeyManagerDialog& window, int row, Qt::MouseButton button)
{
    const QPoint spot = spotOn(window, row);
    if (!moveTo(window, spot))
        return false;
    QTest::mouseClick(window.grid()->viewport(), button, {}, spot);
    return true;
}

// A gpg of the test's own in the program folder, in place of the real one.
bool installGpgScript(const QString& gpgDir, const QString& script)
{
    // Any earlier script is removed first: the file is left readable and executable for the owner
    // only, so a second install in the same folder could not open it for writing.
    QFile wrapper(gpgDir + QStringLiteral("/gpg"));
    wrapper.remove();
    // False when the file cannot be opened or is not written whole; the caller then fails before
    // any gpg run.
    if (!wrapper.open(QIODevice::WriteOnly) ||
        wrapper.write(script.toUtf8()) != script.toUtf8().size())
        return false;
    wrapper.close();
    // Owner read and execute only, which is all the window needs to start it as gpg.
    return wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

// Counts the recorded gpg calls whose arguments include "--fingerprint", which tells how many
// hover fetches the window started since the log began.
int fingerprintCalls(const QString& log)
{
    int count = 0;
    for (const QStringList& call : recordedCalls(log))
        count += call.contains(QStringLiteral("--fingerprint")) ? 1 : 0;
    return count;
}

// Reads the stored console colours for the program folder; the optional is empty when no value is
// stored.
std::optional<int> storedColors(const QString& gpgDir)
{
    return ConsoleColors::screenColors(gpgDir);
}

// Writes value under ScreenColors, or removes the entry when value is empty, so a test can start
// either with a known value or with none.
void setStoredColors(const QString& gpgDir, std::optional<int> value)
{
    if (value)
        QVERIFY(UserStore::setInteger(ConsoleColors::keyPath(gpgDir), ScreenColors, *value));
    else
        UserStore::removeValue(ConsoleColors::keyPath(gpgDir), ScreenColors);
}

// A key's fields as gpg1 prints them for scripts: the (first) user ID on
// the "pub" record, and the fingerprint.
QString colonField(const QString& home, const QString& key, const QString& record, int field)
{
    // Runs gpg1 with --with-colons --fingerprint on key and returns the colon-separated field at
    // index field (counting from 0) of the first line whose record type equals record, or an empty
    // string when no line has that type. Example: on "a:b:c", section(':', 1, 1) gives "b".
    const QStringList lines =
        runGpg1(home, {QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), key})
            .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(record + QLatin1Char(':')))
            return line.section(QLatin1Char(':'), field, field);
    }
    return QString();
}

QString userIdOf(const QString& home, const QString& key)
{
    return colonField(home, key, QStringLiteral("pub"), 9);
}

QString fingerprintOf(const QString& home, const QString& key)
{
    return colonField(home, key, QStringLiteral("fpr"), 9);
}

// Asks for activation and waits until the window manager reports the window active; keyboard tests
// need this so their key clicks reach the focus widget.
bool activate(QWidget& window)
{
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// RTF written to passwort.rtf in passphraseChangeOnPublicRow; the help window is expected to show
// it as the plain text "Passwort ändern\nGeben Sie am Ende save ein.\n", with \'e4 read as ä and
// the bold and italic marks dropped.
const char* const HelpRtf = "{\\rtf1\\ansi{\\b Passwort \\'e4ndern}\\par Geben Sie am Ende "
                            "\\i save\\i0  ein.\\par}";

} // namespace

// Lets std::optional<int> serve as a column type in QTest::addColumn and QFETCH, as
// deleteKeyPair_data needs.
Q_DECLARE_METATYPE(std::optional<int>)

class TestKeyManager : public QObject
{
    Q_OBJECT

private:
    // A window on a copy of the test keys; the home is the default one.
    struct Fixture
    {
        // The test's own folder tree: the gnupg folder, the program folder and a root for scratch
        // files. It is declared first, since the initializers of home and log call it.
        TestEnv env;
        // The "keys" folder under the gnupg folder; the constructor writes it to the ini as the
        // key home.
        QString home;
        // File where the recording gpg appends the arguments of each call; recordedCalls reads it
        // back.
        QString log;
        // Declared before window, so it is built before window binds a reference to its key
        // manager.
        AppWindows windows;
        KeyManagerDialog& window = windows.keyManager();

        // The order matters: the home exists with owner-only rights before keys are copied in, and
        // the ini naming it is written before any window lists. With recording, the program
        // folder's gpg is replaced by one that logs every call to log.
        explicit Fixture(bool withKeys = true, bool recording = false)
            : home(env.gnupgDir() + QStringLiteral("/keys")),
              log(env.root() + QStringLiteral("/calls.log"))
        {
            QDir().mkpath(home);
            QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
            // Without keys the home stays empty, so the window finds no keyrings on opening.
            if (withKeys)
                TestKeys::copyHome(home);
            env.writeGnuIni(home);
            if (recording)
                installRecordingGpg(env.progDir(), log);
        }
        // True once the window is exposed, its first listing is in and the pointer sits at the
        // window's top-left corner; any step that times out gives false, which fails the test's
        // QVERIFY.
        bool show()
        {
            window.show();
            if (!QTest::qWaitForWindowExposed(&window) || !listed(window))
                return false;
            // Every test starts with the pointer off the grid.
            const QPoint corner = window.mapToGlobal(QPoint(1, 1));
            // QCursor::setPos goes through the X server, so the new position is polled until it
            // reads back.
            QCursor::setPos(corner);
            return QTest::qWaitFor([&] { return QCursor::pos() == corner; }, 5000);
        }
        // The program folder, where installGpgScript puts the test's own gpg.
        QString gpgDir() const { return env.progDir(); }
        // The path of the program folder's gpg; the console tests hand it to TerminalScript as its
        // first argument.
        QString terminalTitle() const { return env.progDir() + QStringLiteral("/gpg"); }
    };

private Q_SLOTS:
    void initTestCase()
    {
        // The tests move the real pointer and open real terminal windows, so without an X server
        // every test of the class is skipped.
        if (!X11::available())
            QSKIP("needs an X server");
    }

    void listingsShowGpgOutput_data()
    {
        // secret picks the list: false for the public keys, true for the secret keys.
        QTest::addColumn<bool>("secret");
        QTest::newRow("public") << false;
        QTest::newRow("secret") << true;
    }
    void listingsShowGpgOutput()
    {
        // Each row compares the grid's lines, joined with newlines and ended with one, against the
        // output of gpg1 run directly on the same home.
        QFETCH(bool, secret);
        ScriptedPrompts dialogs;
        Fixture f;
        QVERIFY(f.show());
        if (secret)
            f.window.showSecretKeys();
        else
            f.window.showPublicKeys();
        QVERIFY(listed(f.window));

        const QString expected = runGpg1(f.home, {secret ? QStringLiteral("--list-secret-keys")
                                                         : QStringLiteral("--list-keys")});
        QCOMPARE(f.window.gridModel()->lines().join(QLatin1Char('\n')) + QLatin1Char('\n'),
                 expected);
        QVERIFY(f.window.listingSucceeded());
        // The group title names the list on screen.
        QCOMPARE(f.window.findChild<QGroupBox*>(QStringLiteral("keyListGroup"))->title(),
                 secret ? QStringLiteral(" Schlüsselliste - Private Schlüssel ")
                        : QStringLiteral(" Schlüsselliste - Öffentliche Schlüssel "));
        // Only the action for the list not on screen stays enabled: after the secret listing "show
        // public" is enabled and "show secret" is not.
        QCOMPARE(f.window.findChild<QAction*>(QStringLiteral("showPublicKeysAction"))->isEnabled(),
                 secret);
        QCOMPARE(f.window.findChild<QAction*>(QStringLiteral("showSecretKeysAction"))->isEnabled(),
                 !secret);
        // No dialog may come up while listing.
        QVERIFY(dialogs.events.isEmpty());
    }

    // With listings kept, an opening and a key pointed at show what gpg1
    // prints, without a run of gpg while the files stay as they were; a key
    // deleted by gpg1 on the command line is gone at the next opening.
    void keptListingsShowWhatGpgPrintsNow()
    {
        ScriptedPrompts dialogs;
        // Recording is on, so every gpg call the window or the kept listings make is logged and
        // can be counted.
        Fixture f(true, true);
        f.windows.keepListings();
        KeptListings* kept = KeptListings::instance();
        QVERIFY(kept);
        const GpgCommands gpg(f.gpgDir(), f.home);
        // Waits until each of the three kinds is kept for this gpg and home, then until no
        // background listing is running, so the count taken next only grows if the window itself
        // runs gpg.
        for (const auto kind : {KeptListings::Kind::PublicKeys, KeptListings::Kind::SecretKeys,
                                KeptListings::Kind::Fingerprints})
            QTRY_VERIFY_WITH_TIMEOUT(kept->current(gpg, kind).has_value(), 20000);
        QTRY_VERIFY(!kept->isListing());
        // Baseline for the check below that the window ran no gpg of its own.
        const qsizetype calls = recordedCalls(f.log).size();

        // Counts model resets: showing the window sets the rows once.
        QSignalSpy rowsSet(f.window.gridModel(), &QAbstractItemModel::modelReset);
        QVERIFY(f.show());
        QCOMPARE(f.window.gridModel()->lines().join(QLatin1Char('\n')) + QLatin1Char('\n'),
                 runGpg1(f.home, {QStringLiteral("--list-keys")}));
        QCOMPARE(rowsSet.size(), 1); // once per showing
        const QString key = TestKeys::keyIdNoPass();
        const int pub = rowOf(f.window, QStringLiteral("pub"), key);
        QVERIFY(pointAt(f.window, pub));
        // Memo text after pointing at the pub row, compared below with what gpg prints for that
        // key now.
        const QString shown = memo(f.window);
        f.window.showSecretKeys();
        QVERIFY(listed(f.window));
        QCOMPARE(f.window.gridModel()->lines().join(QLatin1Char('\n')) + QLatin1Char('\n'),
                 runGpg1(f.home, {QStringLiteral("--list-secret-keys")}));
        // The window made no gpg call: the public listing, the secret listing and the fingerprint
        // all came from what was kept.
        QCOMPARE(recordedCalls(f.log).size(), calls);
        // The memo shows gpg's fingerprint output as passed through KeyListing::visibleText.
        QCOMPARE(shown, KeyListing::visibleText(
                            runCaptured(gpg.fingerprint(key)).lines.join(QLatin1Char('\n'))));
        f.window.close();

        // The text after "fpr:::::::::" up to the next colon, which is field 9 of the fpr record;
        // the key is deleted by this fingerprint.
        const QString fingerprint =
            runGpg1(f.home, {QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), key})
                .section(QStringLiteral("fpr:::::::::"), 1)
                .section(QLatin1Char(':'), 0, 0);
        // Starts at -1, so a run that never reports an exit code fails the comparison below.
        int exitCode = -1;
        runGpg1(f.home,
                {QStringLiteral("--batch"), QStringLiteral("--yes"),
                 QStringLiteral("--delete-secret-and-public-key"), fingerprint},
                &exitCode);
        QCOMPARE(exitCode, 0);
        // Opened again at once, before the change has been noticed.
        QVERIFY(f.show());
        // The key must be gone from every row, the gpg lines included.
        QStringList rows = f.window.gridModel()->lines();
        QVERIFY(!rows.join(QLatin1Char('\n')).contains(key));
        // gpg1 checks its trust database after a deletion and says so once.
        rows.erase(std::remove_if(
                       rows.begin(), rows.end(),
                       [](const QString& row) { return row.startsWith(QLatin1String("gpg: ")); }),
                   rows.end());
        QCOMPARE(rows.join(QLatin1Char('\n')) + QLatin1Char('\n'),
                 runGpg1(f.home, {QStringLiteral("--list-keys")}));
        // value(0) gives an empty event when the list is empty, so the message is safe to build
        // either way.
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // The hidden window draws a listing kept in the background off screen,
    // for its first showing; the grid shows nothing of it until then.
    void keptRowsDrawnAheadLeaveTheGridAsItWas()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        // The spy is connected before keepListings, so both resets of the background drawing are
        // counted.
        QSignalSpy rowsSet(f.window.gridModel(), &QAbstractItemModel::modelReset);
        f.windows.keepListings();
        const GpgCommands gpg(f.gpgDir(), f.home);
        QTRY_VERIFY_WITH_TIMEOUT(
            KeptListings::instance()->current(gpg, KeptListings::Kind::PublicKeys).has_value(),
            20000);
        QTRY_COMPARE(rowsSet.size(), 2); // the rows drawn, and taken back
        // After the rows are taken back, the model holds a single empty line, as a window that
        // never listed does.
        QCOMPARE(f.window.gridModel()->lines(), QStringList{QString()});
        // The drawing in the background counts as no listing of the window's own, and the window
        // stays hidden.
        QVERIFY(!f.window.listingSucceeded());
        QVERIFY(f.window.isHidden());

        QVERIFY(f.show());
        QCOMPARE(f.window.gridModel()->lines().join(QLatin1Char('\n')) + QLatin1Char('\n'),
                 runGpg1(f.home, {QStringLiteral("--list-keys")}));
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // gpg1 puts a rewritten keyring in place by two renames (after a trust
    // check, a listing does so too): a window opened meanwhile waits for the
    // background listing rather than asking for a new key.
    void keyringBeingReplacedInTheBackgroundIsNoMissingKey()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        // For any call with --list-keys, the script moves pubring.gpg aside, waits one second and
        // copies it back before running gpg1; so for about a second the home has no public
        // keyring.
        const QString script =
            QStringLiteral(
                "#!/bin/sh\n"
                "cd '%1' || exit 2\n"
                "case \"$*\" in *--list-keys*)\n"
                "  mv pubring.gpg pubring.gpg~ && sleep 1 && cp pubring.gpg~ pubring.gpg ;;\n"
                "esac\n"
                "exec '%2' \"$@\"\n")
                .arg(f.home, QStandardPaths::findExecutable(QStringLiteral("gpg1")));
        QVERIFY(installGpgScript(f.gpgDir(), script));
        f.windows.keepListings();
        // The file is gone only while the background listing started by keepListings is inside
        // that second; the window is shown right then.
        QTRY_VERIFY(!QFile::exists(f.home + QStringLiteral("/pubring.gpg")));
        QVERIFY(KeptListings::instance()->isListing());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Up to twenty seconds for the window's listing to succeed; the empty event list below
        // shows the window never asked for a new key.
        QTRY_VERIFY_WITH_TIMEOUT(f.window.listingSucceeded(), 20000);
        QVERIFY(listed(f.window));
        QVERIFY(rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdNoPass()) > 0);
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // A home whose keyrings hold no secret key: the secret listing prints
    // nothing, and so does the public one of an empty keyring.
    void emptyListings()
    {
        ScriptedPrompts dialogs;
        // No keys are copied, so the home starts empty.
        Fixture f(false);
        runGpg1(f.home, {QStringLiteral("--list-secret-keys")}); // makes the three files
        QVERIFY(KeyListing::keyringFilesPresent(f.home));
        QVERIFY(f.show());
        // A secret listing with no secret key prints nothing, which the grid holds as a single
        // empty line.
        QCOMPARE(f.window.gridModel()->lines(), QStringList{QString()});

        QTemporaryDir source;
        QVERIFY(TestKeys::copyHome(source.path()));
        // Exports the public part of the key without passphrase from a second copy of the test
        // keys and imports it, so the home has a public key but no secret key.
        const QString exported = f.env.root() + QStringLiteral("/pub.asc");
        runGpg1(source.path(), {QStringLiteral("--armor"), QStringLiteral("--output"), exported,
                                QStringLiteral("--export"), TestKeys::keyIdNoPass()});
        runGpg1(f.home, {QStringLiteral("--import"), exported});
        f.window.showPublicKeys();
        QVERIFY(listed(f.window));
        const QString path = f.window.gridModel()->line(0);
        QVERIFY(rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdNoPass()) > 0);

        f.window.showSecretKeys();
        QVERIFY(listed(f.window));
        QCOMPARE(f.window.gridModel()->lines(), QStringList{QString()});

        f.window.showPublicKeys();
        QVERIFY(listed(f.window));
        runGpg1(f.home, {QStringLiteral("--batch"), QStringLiteral("--yes"),
                         QStringLiteral("--delete-key"), TestKeys::keyIdNoPass()});
        f.window.showPublicKeys();
        QVERIFY(listed(f.window));
        QCOMPARE(f.window.gridModel()->lines(), QStringList{path});
    }

    // Closing, by its own command or by the window manager, hides the window
    // and ends its modal run as "Schließen" always did; the native window
    // stays, so the next opening maps it again instead of making a new one.
    void closingKeepsTheNativeWindow()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        // The window's own close command, and a close of its QWindow as the window manager sends
        // it.
        const std::function<void()> closers[] = {
            [&] { f.window.closeWindow(); },
            [&] { f.window.windowHandle()->close(); },
        };
        for (const auto& close : closers) {
            bool ready = false;
            // Runs from inside exec's event loop once the modal run has started; ready records
            // that the window was exposed and listed before it was closed.
            QTimer::singleShot(0, &f.window, [&] {
                ready = QTest::qWaitForWindowExposed(&f.window) && listed(f.window);
                close();
            });
            const int result = f.window.exec();
            QVERIFY(ready);
            // Both ways end the modal run with Rejected.
            QCOMPARE(result, int(QDialog::Rejected));
            QVERIFY(f.window.isHidden());
            QVERIFY(f.window.windowHandle());
            // A non-null platform handle after hiding shows the native window was kept.
            QVERIFY(f.window.windowHandle()->handle());
        }
        QVERIFY(f.show());
        QCOMPARE(f.window.gridModel()->lines().join(QLatin1Char('\n')) + QLatin1Char('\n'),
                 runGpg1(f.home, {QStringLiteral("--list-keys")}));
    }

    // The window is up while gpg lists: a request for the listing under way
    // joins it, another one replaces it, and a hidden window drops it.
    void listingArrivesWhileWindowIsUp()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        // gpg waits for the test's go-ahead and says when it is through.
        const QString gate = f.env.root() + QStringLiteral("/go");
        const QString log = f.env.root() + QStringLiteral("/listings.log");
        // The script appends its arguments to listings.log, waits for the gate file, runs gpg1 and
        // appends "done"; so the count of "done" lines is the count of finished gpg runs.
        const QString script =
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n"
                           "while [ ! -e '%2' ]; do sleep 0.02; done\n"
                           "'%3' \"$@\"; rc=$?\necho done >> '%1'\nexit $rc\n")
                .arg(log, gate, QStandardPaths::findExecutable(QStringLiteral("gpg1")));
        QVERIFY(installGpgScript(f.gpgDir(), script));
        // Reads the log whole; empty when the log does not exist yet.
        const auto calls = [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Creates the gate file, which lets every waiting script go on; true when it could be
        // created.
        const auto released = [&] {
            QFile go(gate);
            return go.open(QIODevice::WriteOnly);
        };

        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // With the gate shut the first listing cannot finish: it is pending, the grid is empty and
        // the grid shows the busy cursor.
        QVERIFY(f.window.listingPending());
        QCOMPARE(f.window.gridModel()->lines(), QStringList{QString()});
        const auto pointer = [&] { return f.window.grid()->viewport()->cursor().shape(); };
        QCOMPARE(pointer(), Qt::BusyCursor);
        // A request for the public listing under way joins it; the secret request right after
        // replaces it. Both gpg runs wait on the gate.
        f.window.showPublicKeys();
        f.window.showSecretKeys();
        QVERIFY(released());
        QVERIFY(listed(f.window));
        QCOMPARE(pointer(), Qt::ArrowCursor);
        // The replaced listing ends too; its rows never arrive.
        QVERIFY(QTest::qWaitFor([&] { return calls().count(QStringLiteral("done")) == 2; }, 10000));
        // Lets any late result of the replaced run be delivered before the grid is checked.
        QCoreApplication::processEvents();
        // Each kind was asked of gpg once, so the joining request started no run of its own;
        // "--list-secret-keys" does not contain "--list-keys", so the two counts do not overlap.
        QCOMPARE(calls().count(QStringLiteral("--list-keys")), 1);
        QCOMPARE(calls().count(QStringLiteral("--list-secret-keys")), 1);
        QCOMPARE(f.window.gridModel()->lines().join(QLatin1Char('\n')) + QLatin1Char('\n'),
                 runGpg1(f.home, {QStringLiteral("--list-secret-keys")}));

        const QStringList secretRows = f.window.gridModel()->lines();
        // The gate is shut again, so the next listing waits.
        QVERIFY(QFile::remove(gate));
        f.window.showPublicKeys();
        QVERIFY(f.window.listingPending());
        // Hiding drops the pending listing at once.
        f.window.hide();
        QVERIFY(!f.window.listingPending());
        QVERIFY(released());
        // After the third run finishes and its events are delivered, the grid still holds the
        // secret rows; the dropped listing never shows.
        QVERIFY(QTest::qWaitFor([&] { return calls().count(QStringLiteral("done")) == 3; }, 10000));
        QCoreApplication::processEvents();
        QCOMPARE(f.window.gridModel()->lines(), secretRows);
    }

    // gpg writes the fingerprint on its way out; the memo shows it before
    // gpg is gone.
    void fingerprintShowsAsGpgWritesIt()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        const QString gate = f.env.root() + QStringLiteral("/go");
        // The script runs gpg1 to its end, then, for --fingerprint calls only, waits for the gate
        // before exiting; so the whole fingerprint is written while the process is still alive.
        const QString script =
            QStringLiteral("#!/bin/sh\n'%1' \"$@\"; rc=$?\n"
                           "case \"$*\" in *--fingerprint*)\n"
                           "  while [ ! -e '%2' ]; do sleep 0.02; done;;\nesac\nexit $rc\n")
                .arg(QStandardPaths::findExecutable(QStringLiteral("gpg1")), gate);
        QVERIFY(installGpgScript(f.gpgDir(), script));
        QVERIFY(f.show());
        const int pub = rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdWithPass());
        QVERIFY(pub > 0);

        // A plain move rather than moveTo, which would wait for the fetch to end, and that cannot
        // happen before the gate opens.
        QTest::mouseMove(f.window.grid()->viewport(), spotOn(f.window, pub));
        QTRY_VERIFY(memo(f.window).contains(QStringLiteral("Key fingerprint = ")));
        // Still pending, as the script has not exited yet.
        QVERIFY(f.window.fingerprintPending());
        const QString shown = memo(f.window);
        QFile go(gate);
        QVERIFY(go.open(QIODevice::WriteOnly));
        QTRY_VERIFY(!f.window.fingerprintPending());
        // gpg's exit adds nothing to the memo and changes nothing in it.
        QCOMPARE(memo(f.window), shown);
    }

    // A gpg that answers the hover with endless output is stopped at the
    // hover's own bound, far below a listing's; the memo says so.
    void fingerprintOutputIsBounded()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        // For --fingerprint calls the script prints the same line without end; every other call
        // goes to gpg1, so the opening listing is real.
        const QString script =
            QStringLiteral("#!/bin/sh\ncase \"$*\" in *--fingerprint*)\n"
                           "  while :; do echo 'pub   2048R/ABCDEF01 2026-12-12 immer weiter'; "
                           "done;;\nesac\nexec '%1' \"$@\"\n")
                .arg(QStandardPaths::findExecutable(QStringLiteral("gpg1")));
        QVERIFY(installGpgScript(f.gpgDir(), script));
        QVERIFY(f.show());
        const int pub = rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdWithPass());
        QVERIFY(pub > 0);

        QTest::mouseMove(f.window.grid()->viewport(), spotOn(f.window, pub));
        // Up to thirty seconds for the memo to end with the runner's output limit line.
        QTRY_VERIFY_WITH_TIMEOUT(memo(f.window).endsWith(CommandRunner::outputLimitLine()), 30000);
        QTRY_VERIFY(!f.window.fingerprintPending());
        // The memo's UTF-8 size stays within FingerprintMaxOutputBytes plus 1024 bytes.
        QVERIFY(memo(f.window).toUtf8().size() <= CommandRunner::FingerprintMaxOutputBytes + 1024);
    }

    void showingWithoutKeyrings_data()
    {
        // newKeyResult is what the scripted new-key dialog returns, 1 or 0; listedAgain tells
        // whether a listing is expected to follow.
        QTest::addColumn<int>("newKeyResult");
        QTest::addColumn<bool>("listedAgain");
        QTest::newRow("key made") << 1 << true;
        QTest::newRow("cancelled") << 0 << false;
    }
    void showingWithoutKeyrings()
    {
        QFETCH(int, newKeyResult);
        QFETCH(bool, listedAgain);
        ScriptedPrompts dialogs;
        Fixture f(false, true);
        // When the new-key dialog comes, the test keys are copied into the home whatever the
        // result is; so only the result decides whether the window lists again.
        dialogs.onModal = [&](QDialog* dialog) {
            if (dialog == (&f.windows.newKey()))
                TestKeys::copyHome(f.home);
            return newKeyResult;
        };
        QVERIFY(f.show());
        // The message asking for a key comes first, then the new-key dialog as the only modal.
        QCOMPARE(dialogs.messages(),
                 QStringList{QStringLiteral("Bitte erstellen Sie einen Schlüssel!")});
        QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Modal),
                 QStringList{(&f.windows.newKey())->objectName()});
        // One recorded call, the listing after the key, when the dialog returns 1; none at all
        // when it returns 0, so a home without keyrings starts no gpg before the question.
        QCOMPARE(recordedCalls(f.log).size(), listedAgain ? 1 : 0);
        QCOMPARE(rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdNoPass()) > 0, listedAgain);
    }

    void hoverFetchesFingerprintPerRow_data()
    {
        QTest::addColumn<bool>("viaLeaveEvent");
        QTest::newRow("pointer below the rows") << false;
        QTest::newRow("pointer leaves the grid") << true;
    }
    void hoverFetchesFingerprintPerRow()
    {
        QFETCH(bool, viaLeaveEvent);
        ScriptedPrompts dialogs;
        Fixture f(true, true);
        QVERIFY(f.show());
        const QString key = TestKeys::keyIdWithPass();
        const int pub = rowOf(f.window, QStringLiteral("pub"), key);
        QVERIFY(pub > 0);

        // Two moves onto the same row land on different spots, so both are seen; gpg still runs
        // only once, because the fetch goes by row, not by move.
        QVERIFY(pointAt(f.window, pub));
        QVERIFY(pointAt(f.window, pub));
        QCOMPARE(fingerprintCalls(f.log), 1);
        // The hover's call names the home and the key pointed at.
        QCOMPARE(recordedCalls(f.log).constLast(),
                 (QStringList{QStringLiteral("--homedir"), f.home, QStringLiteral("--fingerprint"),
                              key}));
        QVERIFY2(memo(f.window).contains(QStringLiteral("Key fingerprint = ")),
                 qPrintable(memo(f.window)));

        // A uid row and a sub row each clear the memo and run nothing.
        QVERIFY(pointAt(f.window, pub + 1)); // uid
        QCOMPARE(memo(f.window), QString());
        QVERIFY(pointAt(f.window, pub + 2)); // sub
        QCOMPARE(memo(f.window), QString());
        QCOMPARE(fingerprintCalls(f.log), 1);
        // A new listing; the next hover asks gpg again.
        f.window.showPublicKeys();
        QVERIFY(listed(f.window));

        // After a new listing, the same row fetches again.
        QVERIFY(pointAt(f.window, pub));
        QCOMPARE(fingerprintCalls(f.log), 2);
        // Two ways to leave: a Leave event sent straight to the viewport, or the pointer moved
        // below the last row while still inside the viewport.
        if (viaLeaveEvent) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(f.window.grid()->viewport(), &leave);
        } else {
            const int rows = f.window.gridModel()->rowCount();
            const QPoint below(
                cellCentre(f.window, pub).x(),
                f.window.grid()->visualRect(f.window.gridModel()->index(rows - 1, 1)).bottom() + 5);
            // The grid must have room below its rows for this way to be tested.
            QVERIFY(below.y() < f.window.grid()->viewport()->height());
            QVERIFY(moveTo(f.window, below));
        }
        // Either way no row is hovered, yet the memo keeps the last fingerprint.
        QCOMPARE(f.window.hoveredRow(), -1);
        QVERIFY(memo(f.window).contains(QStringLiteral("Key fingerprint = ")));
        // Coming back to the row counts as a new hover and runs gpg a third time.
        QVERIFY(pointAt(f.window, pub));
        QCOMPARE(fingerprintCalls(f.log), 3);
    }

    void contextMenu_data()
    {
        // enabled is a mask of five characters, one per menu action in the order read by
        // contextMenu ('1' for enabled): "00101" on a pub row enables only PublicKeyExport and
        // Fingerabdruckdrucken, "11010" on a sec row enables ChangePasswort, Schlsselloeschen and
        // PrivateKeyExport.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("enabled"); // "-": no menu
        QTest::addColumn<int>("key");         // from the keyboard instead of a click
        QTest::addColumn<int>("modifiers");
        // Rows of the listing below.
        QTest::newRow("pub") << 2 << int(Qt::RightButton) << "00101" << 0 << 0;
        QTest::newRow("uid below pub") << 3 << int(Qt::RightButton) << "-" << 0 << 0;
        QTest::newRow("operator pub") << 6 << int(Qt::RightButton) << "-" << 0 << 0;
        QTest::newRow("sec") << 10 << int(Qt::RightButton) << "11010" << 0 << 0;
        QTest::newRow("left click selects only") << 2 << int(Qt::LeftButton) << "-" << 0 << 0;
        QTest::newRow("keyring path") << 0 << int(Qt::RightButton) << "-" << 0 << 0;
        QTest::newRow("pub, menu key") << 2 << 0 << "00101" << int(Qt::Key_Menu) << 0;
        QTest::newRow("sec, Shift+F10")
            << 10 << 0 << "11010" << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("uid, menu key") << 3 << 0 << "-" << int(Qt::Key_Menu) << 0;
        QTest::newRow("operator pub, Shift+F10")
            << 6 << 0 << "-" << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void contextMenu()
    {
        QFETCH(int, row);
        QFETCH(int, button);
        QFETCH(QString, enabled);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ScriptedPrompts dialogs;
        Fixture f;
        QVERIFY(f.show());
        // The rows are set straight into the model, without gpg, so the row numbers of the data
        // refer to this list: 0 the path, 2 the first pub, 3 its uid, 6 the second pub, 10 the
        // sec.
        f.window.gridModel()->setLines({
            QStringLiteral("/h/pubring.gpg"),
            QStringLiteral("--------------"),
            QStringLiteral("pub   2048R/D129FFF8 2026-12-12"),
            QStringLiteral("uid                  Dr. Test Mitpass"),
            QStringLiteral("sub   1024g/B19B1666 2026-12-12"),
            QString(),
            QStringLiteral("pub   2048R/5E1F0C2B 2020-01-01"),
            QStringLiteral("uid                  Abrechnungsstelle"),
            QString(),
            QString(),
            QStringLiteral("sec   2048R/D129FFF8 2026-12-12"),
        });
        if (key) {
            // The current row, moved to with the keyboard; the pointer is
            // elsewhere.
            QTableView* grid = f.window.grid();
            // The grid takes the focus and its current row is set, so the key opens the menu for
            // that row and not for the pointer's.
            grid->setFocus();
            grid->setCurrentIndex(f.window.gridModel()->index(row, 1));
            QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // A menu opened from the keyboard makes its row the hovered one, so a fingerprint is
            // fetched for it.
            QCOMPARE(f.window.hoveredRow(), row);
            // The menu waits for the fingerprint its commands work on.
            QTRY_VERIFY(!f.window.fingerprintPending());
        } else {
            QVERIFY(clickRow(f.window, row, Qt::MouseButton(button)));
        }
        // Each way selects the row, even where no menu comes.
        QCOMPARE(f.window.selectedRow(), row);
        QMenu* menu = f.window.popupMenu();
        if (enabled == QLatin1String("-")) {
            QVERIFY(!menu->isVisible());
        } else {
            QTRY_VERIFY(menu->isVisible());
            QString actual;
            // Builds the mask in the same order as the data column.
            for (const char* name : {"ChangePasswort", "Schlsselloeschen", "PublicKeyExport",
                                     "PrivateKeyExport", "Fingerabdruckdrucken"})
                actual += menu->findChild<QAction*>(QLatin1String(name))->isEnabled() ? '1' : '0';
            QCOMPARE(actual, enabled);
            // Escape closes the open menu and nothing else.
            QTest::keyClick(menu, Qt::Key_Escape);
            QVERIFY(!menu->isVisible());
            QVERIFY(f.window.isVisible());
            if (!key) {
                // A right click where the pointer still is opens it again.
                // Through the X server, as a hand's: the menu's grab took
                // the pointer off the grid, and its release brings no move.
                QVERIFY(X11::xdotool({QStringLiteral("click"), QStringLiteral("3")}));
                QTRY_VERIFY(menu->isVisible());
                // The second menu is again for the same row.
                QCOMPARE(f.window.selectedRow(), row);
                QTest::keyClick(menu, Qt::Key_Escape);
                QVERIFY(!menu->isVisible());
            }
        }
        // With no menu open, Escape closes the window, as every dialog.
        QTest::keyClick(f.window.grid(), Qt::Key_Escape);
        QVERIFY(f.window.isHidden());
    }

    // Escape closes the window; Alt+S, the access key of both "Schlüssel
    // importieren" and "Schließen", moves between the two and runs neither,
    // and Space then presses the one it is on.
    void closedByKeyboard_data()
    {
        // way names the keys pressed; closed tells whether the window must end hidden.
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Escape") << "Escape" << true;
        QTest::newRow("Alt+S twice") << "Alt+S" << false;
        QTest::newRow("Alt+S to Schließen, Space") << "Alt+S, Space" << true;
    }
    void closedByKeyboard()
    {
        QFETCH(QString, way);
        QFETCH(bool, closed);
        ScriptedPrompts dialogs;
        Fixture f;
        QVERIFY(f.show());
        QVERIFY(activate(f.window));
        // After activation the grid has the focus.
        QCOMPARE(QApplication::focusWidget(), f.window.grid());
        const auto* commands = f.window.findChild<QToolBar*>(QStringLiteral("commandBar"));
        const auto* lower = f.window.findChild<QToolBar*>(QStringLiteral("closeBar"));
        // The import and close buttons, found through their actions in the two toolbars.
        QWidget* import = commands->widgetForAction(
            f.window.findChild<QAction*>(QStringLiteral("importKeysAction")));
        QWidget* close =
            lower->widgetForAction(f.window.findChild<QAction*>(QStringLiteral("closeAction")));
        if (way == QLatin1String("Escape")) {
            QTest::keyClick(f.window.grid(), Qt::Key_Escape);
        } else {
            QList<QWidget*> focused;
            // Two presses of Alt+S; the focus after each is kept, and together they must include
            // both buttons, in either order.
            for (int i = 0; i < 2; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
                focused.append(QApplication::focusWidget());
            }
            QVERIFY(focused.contains(import));
            QVERIFY(focused.contains(close));
            if (way.endsWith(QLatin1String("Space"))) {
                // When the second press left the focus on the import button, a third press moves
                // it to the close button.
                if (QApplication::focusWidget() != close)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
                QCOMPARE(QApplication::focusWidget(), close);
                QTest::keyClick(close, Qt::Key_Space);
            }
        }
        // Waits until the hidden state matches closed.
        QTRY_COMPARE(f.window.isHidden(), closed);
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // The current row is framed over the row's own colour while the grid
    // has the focus. It starts on the first key; after a switch of lists
    // the first Down lands there, never on the header rows.
    void currentRowShown_data()
    {
        QTest::addColumn<bool>("secret");
        QTest::newRow("public, as opened") << false;
        // The private row starts on the secret list after one Down.
        QTest::newRow("private, first Down") << true;
    }
    void currentRowShown()
    {
        QFETCH(bool, secret);
        ScriptedPrompts dialogs;
        Fixture f;
        QVERIFY(f.show());
        QVERIFY(activate(f.window));
        QTableView* grid = f.window.grid();
        QCOMPARE(QApplication::focusWidget(), grid);
        if (secret) {
            // Ctrl+P on the focused grid switches to the secret list, which the wait below lets
            // arrive.
            QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
            QVERIFY(listed(f.window));
        }
        const QString kind = secret ? QStringLiteral("sec") : QStringLiteral("pub");
        int first = -1;
        int second = -1;
        // The first row starting with kind goes to first, each later one to second, so second ends
        // on the last key row. Example: key rows 2, 5 and 9 give first 2 and second 9.
        for (int row = 0; row < f.window.gridModel()->rowCount(); ++row) {
            if (f.window.gridModel()->line(row).startsWith(kind))
                (first < 0 ? first : second) = row;
        }
        // At least two key rows are needed, the first after the header.
        QVERIFY(second > first && first > 0);

        if (secret) {
            QTest::keyClick(grid, Qt::Key_Down);
            // The first Down selects the first key row.
            QVERIFY(grid->selectionModel()->isRowSelected(first, {}));
        }
        QCOMPARE(grid->currentIndex().row(), first);
        const QColor rowColour =
            secret ? KeyListModel::SecretRowColor : KeyListModel::PublicRowColor;
        const QColor frame = grid->palette().color(QPalette::Text);
        // Three pixels at the cell's centre x, from a fresh grab each call: the top line, the line
        // below it, and the vertical centre.
        const auto pixels = [&](int row) {
            const QRect cell = grid->visualRect(f.window.gridModel()->index(row, 1));
            const QImage image = grid->viewport()->grab().toImage();
            const int x = cell.center().x();
            return QList<QColor>{image.pixelColor(x, cell.top()),
                                 image.pixelColor(x, cell.top() + 1),
                                 image.pixelColor(x, cell.center().y())};
        };
        // On the current row the top line takes the frame's colour, the line below it the base
        // colour, and the inside the row's own colour.
        QCOMPARE(pixels(first),
                 (QList<QColor>{frame, grid->palette().color(QPalette::Base), rowColour}));
        // A row that is not current shows its own colour throughout.
        QCOMPARE(pixels(second), (QList<QColor>{rowColour, rowColour, rowColour}));

        // Down moves on row by row; the frame goes with the current row.
        while (grid->currentIndex().row() < second)
            QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(pixels(second).first(), frame);
        QCOMPARE(pixels(first).first(), rowColour);
        // Up never rests on the header rows.
        for (int i = 0; i < second + 2; ++i)
            QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->currentIndex().row(), first);
        // Without the focus, no frame.
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);
        QCOMPARE(pixels(first).first(), rowColour);
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // A key deleted or imported by gpg1 on the command line while the window
    // is open shows without switching lists; the selection stays on its key
    // while that is there.
    void openWindowFollowsTheKeyring()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        // With listings kept, changes made by gpg1 directly are expected to show in the open
        // window without switching lists.
        f.windows.keepListings();
        QVERIFY(f.show());
        f.window.showSecretKeys();
        QVERIFY(listed(f.window));
        QVERIFY(activate(f.window));
        const QString withPass = TestKeys::keyIdWithPass();
        const QString noPass = TestKeys::keyIdNoPass();
        const auto secRow = [&](const QString& key) {
            return rowOf(f.window, QStringLiteral("sec"), key);
        };
        // `kept` is the key listed later, which the deletion of the other moves.
        const bool withPassFirst = secRow(withPass) < secRow(noPass);
        const QString other = withPassFirst ? withPass : noPass;
        const QString kept = withPassFirst ? noPass : withPass;
        // The later key is selected; deleting the earlier key moves its row up, so the test sees
        // the selection follow the key and not its row number.
        QVERIFY(clickRow(f.window, secRow(kept), Qt::LeftButton));
        QCOMPARE(f.window.grid()->currentIndex().row(), secRow(kept));
        // The other key's secret part is exported first, so the second step can import it again.
        const QString secretFile = f.env.root() + QStringLiteral("/other.asc");
        int exitCode = -1;
        runGpg1(f.home,
                {QStringLiteral("--armor"), QStringLiteral("--output"), secretFile,
                 QStringLiteral("--export-secret-keys"), other},
                &exitCode);
        QCOMPARE(exitCode, 0);
        // Fingerprints are taken before any deletion, while both keys are still there.
        const QString otherFingerprint = fingerprintOf(f.home, other);
        const QString keptFingerprint = fingerprintOf(f.home, kept);

        // Each step gives gpg1's arguments, the key that must be gone (empty for none), the key
        // that must be listed, and whether the selection stays on kept.
        const struct
        {
            const char* step;
            QStringList gpgArguments;
            QString gone;
            QString there;
            bool selectionKept;
        } steps[] = {
            {"another key deleted",
             {QStringLiteral("--batch"), QStringLiteral("--yes"),
              QStringLiteral("--delete-secret-and-public-key"), otherFingerprint},
             other,
             kept,
             true},
            {"a key imported",
             {QStringLiteral("--batch"), QStringLiteral("--import"), secretFile},
             QString(),
             other,
             true},
            {"the selected key deleted",
             {QStringLiteral("--batch"), QStringLiteral("--yes"),
              QStringLiteral("--delete-secret-and-public-key"), keptFingerprint},
             kept,
             other,
             false},
        };
        for (const auto& step : steps) {
            runGpg1(f.home, step.gpgArguments, &exitCode);
            QVERIFY2(exitCode == 0, step.step);
            // Up to twenty seconds until the window has listed and both conditions hold.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return listed(f.window) && secRow(step.there) > 0 &&
                                    (step.gone.isEmpty() || secRow(step.gone) < 0);
                         },
                         20000),
                     step.step);
            QVERIFY2(f.window.isVisible(), step.step);
            // While kept is listed, it is the selected key, the current row and the only selected
            // row.
            if (step.selectionKept) {
                const int row = secRow(kept);
                QVERIFY2(f.window.selectedKey() == kept, step.step);
                QVERIFY2(f.window.grid()->currentIndex().row() == row, step.step);
                QVERIFY2(f.window.grid()->selectionModel()->selectedRows() ==
                             QModelIndexList{f.window.gridModel()->index(row, 0)},
                         step.step);
            } else {
                // When the selected key is deleted, no row is selected or current.
                QVERIFY2(f.window.selectedRow() == -1, step.step);
                QVERIFY2(!f.window.grid()->currentIndex().isValid(), step.step);
                QVERIFY2(!f.window.grid()->selectionModel()->hasSelection(), step.step);
            }
        }
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // A key row's own fill also covers the selection; other rows show it.
    void selectedKeyRowKeepsItsColour()
    {
        ScriptedPrompts dialogs;
        Fixture f;
        QVERIFY(f.show());
        const int pub = rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdNoPass());
        // A pixel 4 pixels inside the right edge on the row's centre line, from a fresh grab.
        const auto pixel = [&](int row) {
            const QRect cell = f.window.grid()->visualRect(f.window.gridModel()->index(row, 1));
            return f.window.grid()->viewport()->grab().toImage().pixelColor(cell.right() - 4,
                                                                            cell.center().y());
        };
        QVERIFY(clickRow(f.window, pub, Qt::LeftButton));
        QVERIFY(f.window.grid()->selectionModel()->isRowSelected(pub, {}));
        // The selected pub row shows this fixed colour, while the selected uid row below shows the
        // palette's Highlight.
        QCOMPARE(pixel(pub), QColor(166, 202, 240));
        QVERIFY(clickRow(f.window, pub + 1, Qt::LeftButton));
        QCOMPARE(pixel(pub + 1), f.window.grid()->palette().color(QPalette::Highlight));
    }

    void answeringNeinChangesNothing_data()
    {
        QTest::addColumn<bool>("deletion");
        QTest::newRow("delete") << true;
        // Each row answers No to one of the two questions.
        QTest::newRow("change passphrase") << false;
    }
    void answeringNeinChangesNothing()
    {
        QFETCH(bool, deletion);
        ScriptedPrompts dialogs;
        Fixture f(true, true);
        // An empty help file is present; the empty modal list below shows that no help window
        // comes after a No.
        QVERIFY(QFile(f.gpgDir() + QStringLiteral("/passwort.rtf")).open(QIODevice::WriteOnly));
        // Stored colours that must survive the declined command.
        setStoredColors(f.gpgDir(), 7);
        QVERIFY(f.show());
        f.window.showSecretKeys();
        QVERIFY(listed(f.window));
        QVERIFY(clickRow(f.window, rowOf(f.window, QStringLiteral("sec"), TestKeys::keyIdNoPass()),
                         Qt::LeftButton));
        // A preset memo and a removed log, so any writing or gpg call after the question shows.
        f.window.memo()->setPlainText(QStringLiteral("vorher"));
        QFile::remove(f.log);

        // The only question is answered No.
        dialogs.confirmAnswers = {false};
        if (deletion)
            f.window.deleteKeyPair();
        else
            f.window.changePassphrase();
        QVERIFY(idle(f.window));
        // The deletion names its key, and Return would keep it.
        QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Confirm),
                 QStringList{
                     deletion ? QStringLiteral("Soll dieser Schlüssel wirklich gelöscht werden?\n"
                                               "%1 (Schlüssel-ID %2)")
                                    .arg(userIdOf(f.home, TestKeys::keyIdNoPass()),
                                         TestKeys::keyIdNoPass())
                              : QStringLiteral("Soll das Passwort für diesen Schlüssel "
                                               "wirklich geändert werden?")});
        // The default button of the question: No for the deletion, Yes for the passphrase change.
        QCOMPARE(dialogs.confirmPresets,
                 QList<Prompts::Preset>{deletion ? Prompts::Preset::No : Prompts::Preset::Yes});
        QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Modal), QStringList());
        // The log was never written again, so gpg never ran.
        QCOMPARE(recordedCalls(f.log), QList<QStringList>());
        QCOMPARE(memo(f.window), QStringLiteral("vorher"));
        QCOMPARE(storedColors(f.gpgDir()), std::optional<int>(7));
    }

    // On a row that is no secret key the help window still comes, then the
    // memo is cleared and nothing runs.
    void passphraseChangeOnPublicRow_data()
    {
        // helpFile decides whether passwort.rtf exists, holding HelpRtf.
        QTest::addColumn<bool>("helpFile");
        QTest::newRow("with help text") << true;
        QTest::newRow("without help text") << false;
    }
    void passphraseChangeOnPublicRow()
    {
        QFETCH(bool, helpFile);
        ScriptedPrompts dialogs;
        Fixture f(true, true);
        if (helpFile) {
            QFile rtf(f.gpgDir() + QStringLiteral("/passwort.rtf"));
            QVERIFY(rtf.open(QIODevice::WriteOnly));
            rtf.write(HelpRtf);
        }
        // No stored colours; none may be stored afterwards.
        setStoredColors(f.gpgDir(), std::nullopt);
        QVERIFY(f.show());
        QVERIFY(clickRow(f.window, rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdNoPass()),
                         Qt::LeftButton));
        QFile::remove(f.log);

        QString helpText;
        bool returnClosedHelp = false;
        // Each modal dialog is shown for real so key clicks reach it. For the help window the text
        // is recorded and Return is pressed in its text field; every modal returns 1.
        dialogs.onModal = [&](QDialog* dialog) {
            dialog->show();
            if (dialog == (&f.windows.passphraseHelp())) {
                helpText = (&f.windows.passphraseHelp())->text();
                // Return closes the help with the focus in its text.
                QTest::keyClick(dialog->findChild<QTextEdit*>(QStringLiteral("helpText")),
                                Qt::Key_Return);
                // True only if Return hid the help.
                returnClosedHelp = !dialog->isVisible();
            }
            dialog->close();
            return 1;
        };
        // The question is answered Yes.
        dialogs.confirmAnswers = {true};
        f.window.changePassphrase();
        QVERIFY(idle(f.window));
        QVERIFY(listed(f.window));
        QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::Modal),
                 helpFile ? QStringList{(&f.windows.passphraseHelp())->objectName()}
                          : QStringList());
        // The RTF's control words are dropped and \'e4 reads as ä; without the file, no help comes
        // and nothing is recorded.
        QCOMPARE(helpText, helpFile
                               ? QStringLiteral("Passwort ändern\nGeben Sie am Ende save ein.\n")
                               : QString());
        QCOMPARE((&f.windows.passphraseHelp())->text(), QString()); // emptied on closing
        QCOMPARE(returnClosedHelp, helpFile);
        // The memo is cleared, and neither gpg nor the colour setting is touched.
        QCOMPARE(memo(f.window), QString());
        QCOMPARE(recordedCalls(f.log), QList<QStringList>());
        QCOMPARE(storedColors(f.gpgDir()), std::optional<int>());
    }

    void import_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("key file") << true;
        QTest::newRow("cancelled") << false;
    }
    void import()
    {
        QFETCH(bool, chosen);
        ScriptedPrompts dialogs;
        // An empty home; the secret listing below creates its keyring files, so the window does
        // not ask for a new key.
        Fixture f(false);
        runGpg1(f.home, {QStringLiteral("--list-secret-keys")});
        QTemporaryDir source;
        QVERIFY(TestKeys::copyHome(source.path()));
        // A file name with a space and an umlaut.
        const QString file = f.env.root() + QStringLiteral("/Praxis Schlüssel.asc");
        runGpg1(source.path(), {QStringLiteral("--armor"), QStringLiteral("--output"), file,
                                QStringLiteral("--export"), TestKeys::keyIdWithPass()});
        QVERIFY(f.show());
        f.window.showSecretKeys();
        QVERIFY(listed(f.window));
        f.window.memo()->setPlainText(QStringLiteral("vorher"));

        // The open-file dialog returns the file, or an empty string for a cancel.
        dialogs.openFileAnswers = {chosen ? file : QString()};
        f.window.importKeys();
        QVERIFY(idle(f.window));
        QVERIFY(listed(f.window));
        // The open-file request as ScriptedPrompts records it: the start path under the home and
        // the "(*.asc)" filter, joined by '|'.
        QCOMPARE(dialogs.texts(ScriptedPrompts::Kind::OpenFile),
                 QStringList{f.home + QStringLiteral("/export|(*.asc)")});
        // After a cancel, the memo and the empty secret grid stay as they were.
        if (!chosen) {
            QCOMPARE(memo(f.window), QStringLiteral("vorher"));
            QCOMPARE(f.window.gridModel()->lines(), QStringList{QString()});
            return;
        }
        // After the import the window shows the public list with the new key, and the memo holds
        // gpg's import report.
        QVERIFY(rowOf(f.window, QStringLiteral("pub"), TestKeys::keyIdWithPass()) > 0);
        QCOMPARE(f.window.findChild<QGroupBox*>(QStringLiteral("keyListGroup"))->title(),
                 QStringLiteral(" Schlüsselliste - Öffentliche Schlüssel "));
        QVERIFY2(memo(f.window).contains(
                     QStringLiteral("key %1: public key").arg(TestKeys::keyIdWithPass())) &&
                     memo(f.window).contains(QStringLiteral("imported: 1")),
                 qPrintable(memo(f.window)));
    }

    // --- console runs in the real terminal ------------------------------

    void deleteKeyPair_data()
    {
        // answers are typed into the console in order; deleted tells whether the key must be gone;
        // colorsBefore is the stored colour setting, which must be back after the run.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<std::optional<int>>("colorsBefore");
        QTest::newRow("confirmed twice") << QStringList{QStringLiteral("y"), QStringLiteral("y")}
                                         << true << std::optional<int>(7);
        QTest::newRow("declined in the console")
            << QStringList{QStringLiteral("n")} << false << std::optional<int>();
    }
    void deleteKeyPair()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, deleted);
        QFETCH(std::optional<int>, colorsBefore);
        ScriptedPrompts dialogs;
        Fixture f;
        setStoredColors(f.gpgDir(), colorsBefore);
        QVERIFY(f.show());
        const QString key = TestKeys::keyIdNoPass();
        f.window.showSecretKeys();
        QVERIFY(listed(f.window));
        QVERIFY(clickRow(f.window, rowOf(f.window, QStringLiteral("sec"), key), Qt::LeftButton));
        QCOMPARE(f.window.selectedKey(), key);

        // The terminal script starts from the event loop once deleteKeyPair's console run lets it
        // turn, and types its answers into the console window.
        TerminalScript terminal{f.terminalTitle(), answers, f.gpgDir()};
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        dialogs.confirmAnswers = {true};
        // The question before the console is answered Yes.
        f.window.deleteKeyPair();
        QVERIFY(idle(f.window));
        QVERIFY(listed(f.window));
        QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));

        // During the run the stored colours are 252 and the terminal background is white;
        // afterwards the value from before is back, or no value at all.
        QCOMPARE(terminal.colorsDuringRun, std::optional<int>(252));
        QCOMPARE(terminal.background, QColor(Qt::white));
        QCOMPARE(storedColors(f.gpgDir()), colorsBefore);
        QCOMPARE(memo(f.window), deleted ? QStringLiteral("Privaten und Öffentlichen Schlüssel  ") +
                                               key + QStringLiteral(" ist gelöscht!")
                                         : QStringLiteral("Löschen von Private Schlüssel ist "
                                                          "fehlgeschlagen!"));
        // The window ends on the secret listing.
        QCOMPARE(f.window.findChild<QAction*>(QStringLiteral("showSecretKeysAction"))->isEnabled(),
                 false);
        QCOMPARE(rowOf(f.window, QStringLiteral("sec"), key) > 0, !deleted);
        // gpg1's own public listing agrees with the window.
        QCOMPARE(runGpg1(f.home, {QStringLiteral("--list-keys")}).contains(key), !deleted);
        // The other secret key stays listed in either case.
        QVERIFY(rowOf(f.window, QStringLiteral("sec"), TestKeys::keyIdWithPass()) > 0);
    }

    void changePassphrase_data()
    {
        // answers are the console replies: the old passphrase, the new one twice and save; three
        // wrong tries and save; or a new passphrase, then quit, answered n and then y.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed and saved")
            << QStringList{QLatin1String(TestKeys::Passphrase), QStringLiteral("neu12345"),
                           QStringLiteral("neu12345"), QStringLiteral("save")}
            << true;
        QTest::newRow("wrong passphrase")
            << QStringList{QStringLiteral("falsch"), QStringLiteral("falsch"),
                           QStringLiteral("falsch"), QStringLiteral("save")}
            << false;
        QTest::newRow("left without saving") << QStringList{QLatin1String(TestKeys::Passphrase),
                                                            QStringLiteral("neu12345"),
                                                            QStringLiteral("neu12345"),
                                                            QStringLiteral("quit"),
                                                            QStringLiteral("n"),
                                                            QStringLiteral("y")}
                                             << false;
    }
    void changePassphrase()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, changed);
        ScriptedPrompts dialogs;
        Fixture f;
        QVERIFY(f.show());
        const QString key = TestKeys::keyIdWithPass();
        f.window.showSecretKeys();
        QVERIFY(listed(f.window));
        QVERIFY(clickRow(f.window, rowOf(f.window, QStringLiteral("sec"), key), Qt::LeftButton));
        // The listing before the run; the grid must hold the same rows after it.
        const QStringList listing = f.window.gridModel()->lines();

        TerminalScript terminal{f.terminalTitle(), answers, f.gpgDir()};
        QTimer::singleShot(0, &f.window, [&] { terminal.run(); });
        dialogs.confirmAnswers = {true};
        f.window.changePassphrase();
        QVERIFY(idle(f.window));
        QVERIFY(listed(f.window));
        QVERIFY2(terminal.failure.isEmpty(), qPrintable(terminal.failure));

        QCOMPARE(memo(f.window), changed ? QStringLiteral("Passwort von Private Schlüssel ") + key +
                                               QStringLiteral(" ist geändert!")
                                         : QStringLiteral("Änderung von Passwort ist "
                                                          "fehlgeschlagen!"));
        QCOMPARE(f.window.gridModel()->lines(), listing);
        // The passphrase that now opens the key.
        const QString text = f.env.root() + QStringLiteral("/text.txt");
        QFile textFile(text);
        QVERIFY(textFile.open(QIODevice::WriteOnly));
        textFile.write("Befund\n");
        textFile.close();
        int exitCode = -1;
        // Clear-signs a file in batch mode with the passphrase read from standard input; exit code
        // 0 proves which passphrase opens the key: the new one after a change, the old one
        // otherwise.
        runGpg1(f.home,
                {QStringLiteral("--batch"), QStringLiteral("--passphrase-fd"), QStringLiteral("0"),
                 QStringLiteral("--local-user"), key, QStringLiteral("--output"),
                 QStringLiteral("-"), QStringLiteral("--clearsign"), text},
                &exitCode,
                changed ? QByteArray("neu12345\n") : QByteArray(TestKeys::Passphrase) + '\n');
        QCOMPARE(exitCode, 0);
    }
};

// QTEST_MAIN builds main around an application object, and the .moc include gives the Q_OBJECT
// class declared in this file its meta-object code.
QTEST_MAIN(TestKeyManager)
#include "tst_keymanagerdialog.moc"
