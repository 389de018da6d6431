// The toolbox window: states, hot keys, drops, the command-line file, one
// instance, and its place on a real screen.
#include "AppWindows.h"
#include "ComputerInstance.h"
#include "DecryptDialog.h"
#include "GpgCommands.h"
#include "InstanceLock.h"
#include "KeptListings.h"
#include "KeyExport.h"
#include "KeyListing.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "OnlineSettingsDialog.h"
#include "OptionsDialog.h"
#include "PassphraseHelpDialog.h"
#include "PublicKeyDeliveryDialog.h"
#include "ScriptedPrompts.h"
#include "ScriptedRunner.h"
#include "Settings.h"
#include "Terminal.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "ToolboxWindow.h"
#include "UserCommand.h"
#include "WaitingFileField.h"
#include "WindowPlacement.h"
#include "X11.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {
// Argument that makes main claim the program path that follows and hold the claim until killed;
// computerClaim runs it as another user.
const char* const ClaimFor = "--claim-for";
// Argument that makes main knock once at the lock path that follows and exit 0 on success.
const char* const KnockAt = "--knock-at";
// The six read and write bits for owner, group and others; masking with it compares only those
// bits and ignores the execute bits.
const QFile::Permissions AnyoneMayUse = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

// inst.ini lies beside the program; a copy of it runs from the test's folder.
QString startableCopy(const TestEnv& env)
{
    const QString program = env.progDir() + QStringLiteral("/Sigilla");
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Sigilla"), program);
    // Narrowed to read, write and execute for the owner only.
    QFile::setPermissions(program,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

// The test's own settings, log and runtime folder: no toolbox the machine
// runs elsewhere is ever met.
QProcessEnvironment programEnvironment(const TestEnv& env, const QString& runtimeDir)
{
    // Starts from this process's environment so display and path settings carry over; only the
    // three XDG folders are redirected, which puts the log under root()/state.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.appData());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), env.root() + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return environment;
}
} // namespace

class TestToolbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ninewindows();
    void approachPreparesKeyWindowAndListings_data();
    void approachPreparesKeyWindowAndListings();
    void hotKeys_data();
    void hotKeys();
    void dropOfTwoFiles();
    void busyWindowsRefuseInput();
    void windowsComeBackAfterAChildThatCannotStart_data();
    void windowsComeBackAfterAChildThatCannotStart();
    void decryptWindowOkMakesReady();
    void commandLineFileOfferedOnce();
    void computerClaim();
    void handedDocumentsReachTheRunningToolbox();
    void placedInCornerAndOnTop();
    void secondInstanceEndsItself();
    void twoStartsAtOnceLeaveOne();
    void terminationEndsGpgToo();

private:
    void drop(const QStringList& paths);
    // The toolbox and the key window shown, listing the test keys put into `home`.
    KeyManagerDialog& keyWindowOnKeys(const QString& home)
    {
        // Copies the test keys and points gnu.ini at them before any window shows, so the key
        // window lists exactly those keys.
        TestKeys::copyHome(home);
        m_env->writeGnuIni(home);
        toolbox().show();
        KeyManagerDialog& keys = m_windows->keyManager();
        keys.show();
        return keys;
    }
    QToolButton* button(int n) const
    {
        // n is 1-based in toolbar order, 1 new key, 2 key manager, 3 options, 4 decrypt and 5
        // close, and only 1 to 5 are valid.
        static const char* const names[] = {"newKeyButton", "keyManagerButton", "optionsButton",
                                            "decryptButton", "closeButton"};
        return toolbox().findChild<QToolButton*>(QLatin1String(names[n - 1]));
    }
    ToolboxWindow& toolbox() const { return m_windows->toolbox(); }
    // Built fresh in init for each test function and destroyed in cleanup.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedPrompts> m_dialogs;
    std::unique_ptr<AppWindows> m_windows;
};

void TestToolbox::init()
{
    // The environment and the scripted prompts exist before the windows are built.
    m_env = std::make_unique<TestEnv>();
    m_dialogs = std::make_unique<ScriptedPrompts>();
    // A modal dialog answered 1 counts as accepted and 0 as rejected, as decryptWindowOkMakesReady
    // shows; 1 is the default here.
    m_dialogs->onModal = [](QDialog*) { return 1; };
    m_windows = std::make_unique<AppWindows>();
    // Asks for the toolbox before the test body runs; the reference itself is not needed.
    toolbox();
}

void TestToolbox::cleanup()
{
    // Torn down in reverse order, the windows first, so nothing outlives the prompts and
    // environment it was built with.
    m_windows.reset();
    m_dialogs.reset();
    m_env.reset();
}

void TestToolbox::ninewindows()
{
    const QList<QPair<QWidget*, QString>> windows{
        {&m_windows->newKey(), QStringLiteral("Neuen Schlüssel erstellen")},
        {&m_windows->keyManager(), QStringLiteral("Schlüsselverwaltung")},
        {&m_windows->options(), QStringLiteral("Optionen")},
        {&m_windows->passphraseHelp(), QStringLiteral("Passwort ändern")},
        {&m_windows->keyDelivery(), QStringLiteral("Öffentlichen Schlüssel speichern")},
        {&m_windows->decrypt(), QStringLiteral("Datei entschlüsseln")},
        {&m_windows->onlineSettings(), QStringLiteral("Onlineparameter")},
    };
    // Each of the seven windows exists, carries its German caption and stays hidden until asked
    // for.
    for (const auto& [window, caption] : windows) {
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), caption);
        QVERIFY(!window->isVisible());
    }
    QCOMPARE(toolbox().windowTitle(), QStringLiteral("Sigilla Toolbox TST 1.0"));
}

void TestToolbox::approachPreparesKeyWindowAndListings_data()
{
    QTest::addColumn<int>("eventType");
    // Enter stands for the pointer arriving and WindowActivate for keyboard focus; None sends no
    // event.
    QTest::newRow("pointer") << int(QEvent::Enter);
    QTest::newRow("keyboard focus") << int(QEvent::WindowActivate);
    QTest::newRow("none") << int(QEvent::None);
}

// The key window is made ready, never shown, and the keyring listed in the
// background once the user comes to the toolbox; a toolbox nobody comes near
// prepares nothing and runs no gpg.
void TestToolbox::approachPreparesKeyWindowAndListings()
{
    QFETCH(int, eventType);
    QSignalSpy approached(&toolbox(), &ToolboxWindow::approached);
    toolbox().show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbox()));
    m_windows->keepListings();
    KeptListings* listings = KeptListings::instance();
    QVERIFY(listings);
    const SettingsSnapshot settings;
    const GpgCommands gpg(settings.gpgDir(), settings.homeDir());
    if (eventType != QEvent::None) {
        // Sent twice, yet the approached signal must fire only once.
        for (int i = 0; i < 2; ++i) {
            QEvent event{QEvent::Type(eventType)};
            QCoreApplication::sendEvent(&toolbox(), &event);
        }
    }
    // A window built only now has no native window yet.
    KeyManagerDialog& keys = m_windows->keyManager();
    if (eventType != QEvent::None) {
        // The native window is created after the event has returned, so it is polled.
        QTRY_VERIFY(keys.testAttribute(Qt::WA_WState_Created));
        QCOMPARE(approached.count(), 1);
        // Once approached, the kept listings must follow a GpgCommands built from the same
        // settings; unapproached, they follow nothing and list nothing.
        QVERIFY(listings->follows(gpg));
    } else {
        // The approach acts through a timer and a queued call; both would
        // have run by now.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(approached.count(), 0);
        QVERIFY(!keys.testAttribute(Qt::WA_WState_Created));
        QVERIFY(!listings->follows(gpg));
        QVERIFY(!listings->isListing());
    }
    // In every case the key window is at most prepared, never shown.
    QVERIFY(!keys.isVisible());
}

void TestToolbox::hotKeys_data()
{
    QTest::addColumn<bool>("fileWaiting");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opened");

    const int ctrl = Qt::ControlModifier;
    // Hot keys ignore the buttons' state: Ctrl+N with a file waiting and Ctrl+D with nothing to
    // decrypt still open their dialogs. N alone and Shift+N open nothing, and Ctrl+Q opens no
    // dialog.
    QTest::newRow("Ctrl+N") << false << int(Qt::Key_N) << ctrl << QStringLiteral("NewKeyDialog");
    QTest::newRow("Ctrl+N, button disabled")
        << true << int(Qt::Key_N) << ctrl << QStringLiteral("NewKeyDialog");
    QTest::newRow("Ctrl+Shift+N") << false << int(Qt::Key_N) << int(ctrl | Qt::ShiftModifier)
                                  << QStringLiteral("NewKeyDialog");
    QTest::newRow("N alone") << false << int(Qt::Key_N) << 0 << QString();
    QTest::newRow("Shift+N") << false << int(Qt::Key_N) << int(Qt::ShiftModifier) << QString();
    QTest::newRow("Ctrl+Alt+V") << false << int(Qt::Key_V) << int(ctrl | Qt::AltModifier)
                                << QStringLiteral("KeyManagerDialog");
    QTest::newRow("Ctrl+O, file waiting")
        << true << int(Qt::Key_O) << ctrl << QStringLiteral("OptionsDialog");
    QTest::newRow("Ctrl+D, button disabled")
        << false << int(Qt::Key_D) << ctrl << QStringLiteral("DecryptDialog");
    QTest::newRow("Ctrl+Q") << false << int(Qt::Key_Q) << ctrl << QString();
}

void TestToolbox::hotKeys()
{
    QFETCH(bool, fileWaiting);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opened);
    if (fileWaiting)
        drop({m_env->root() + QStringLiteral("/Brief.pdf.gpg")});
    // Every dialog is rejected, so the state from before the key press must survive.
    m_dialogs->onModal = [](QDialog*) { return 0; };

    // Keys pressed over a control reach the toolbox first.
    auto* field = toolbox().findChild<WaitingFileField*>(QStringLiteral("fileList"));
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    const QStringList modals = m_dialogs->texts(ScriptedPrompts::Kind::Modal);
    // Modal dialogs are recorded by class name; an empty opened means no dialog at all.
    QCOMPARE(modals, opened.isEmpty() ? QStringList{} : QStringList{opened});
    QCOMPARE(toolbox().state(),
             fileWaiting ? ToolboxWindow::State::FileWaiting : ToolboxWindow::State::Ready);
}

void TestToolbox::drop(const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    auto* field = toolbox().findChild<WaitingFileField*>(QStringLiteral("fileList"));
    // As a file manager does it: the drag enters, then drops.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    // A field that refused the drag would never get the drop in a real drag, so acceptance is
    // checked first.
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &event);
}

void TestToolbox::dropOfTwoFiles()
{
    const QString first = m_env->root() + QStringLiteral("/Rechnung.pdf.gpg");
    const QString second = m_env->root() + QStringLiteral("/Kontoauszug.csv.gpg");
    drop({first, second});
    // With two files dropped at once, the last one in the list is the one kept.
    QCOMPARE(toolbox().state(), ToolboxWindow::State::FileWaiting);
    QCOMPARE(toolbox().waitingFile(), second);
    QCOMPARE(toolbox().findChild<WaitingFileField*>(QStringLiteral("fileList"))->path(), second);
    // While a file waits, only decrypt and close stay usable.
    for (int n : {1, 2, 3})
        QVERIFY(!button(n)->isEnabled());
    QVERIFY(button(4)->isEnabled() && button(5)->isEnabled());
    // The decrypt window is prepared for the second file, not shown.
    QVERIFY(m_windows->decrypt()
                .findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->text()
                .endsWith(QLatin1String("_Kontoauszug.csv")));
    // Preparing the decrypt window prompted nothing.
    QVERIFY(m_dialogs->events.isEmpty());

    // A further drop replaces the waiting file.
    drop({first});
    QCOMPARE(toolbox().waitingFile(), first);
}

// While a command's child runs, the windows take nothing: no hot key, no
// drop, no second command; afterwards all work again.
void TestToolbox::busyWindowsRefuseInput()
{
    const QString home = m_env->gnupgDir() + QStringLiteral("/keys");
    KeyManagerDialog& keys = keyWindowOnKeys(home);
    // The listing of the copied keys must finish first, so the only child started below is the
    // import.
    QTRY_VERIFY(!keys.listingPending());
    // The grid gets focus so the test can check that focus returns there after the command.
    keys.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&keys));
    keys.grid()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), keys.grid());

    ScriptedRunner runner;
    // With hold set, the runner keeps each started child from finishing until it is released.
    runner.hold = true;
    m_dialogs->openFileAnswers = {m_env->root() + QStringLiteral("/praxis.asc")};
    m_dialogs->onModal = [](QDialog*) { return 0; };
    // The import asks for a file, answered with praxis.asc, then starts its held child, after
    // which both windows are disabled.
    keys.importKeys();
    QCOMPARE(runner.heldCount(), 1);
    QVERIFY(!toolbox().isEnabled());
    QVERIFY(!keys.isEnabled());

    auto* field = toolbox().findChild<WaitingFileField*>(QStringLiteral("fileList"));
    // While the child is held, each of these must be refused: a hot key, a drag, a drop sent
    // anyway and a second import.
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(m_env->root() + QStringLiteral("/Brief.pdf.gpg"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &dropped);
    keys.importKeys();
    // The counts prove the refusals: no file waiting, no modal, one file prompt from the first
    // import only, and one started child.
    QCOMPARE(toolbox().state(), ToolboxWindow::State::Ready);
    QCOMPARE(m_dialogs->texts(ScriptedPrompts::Kind::Modal), QStringList());
    QCOMPARE(m_dialogs->texts(ScriptedPrompts::Kind::OpenFile).size(), 1);
    QCOMPARE(runner.started.size(), 1);

    runner.hold = false;
    // Releasing the held child ends the import; input, enabling and focus must then come back.
    runner.releaseOne();
    QVERIFY(!keys.commandRunning());
    QVERIFY(toolbox().isEnabled());
    QVERIFY(keys.isEnabled());
    // The keyboard user goes on where they were.
    QTRY_COMPARE(QApplication::focusWidget(), keys.grid());
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_dialogs->texts(ScriptedPrompts::Kind::Modal),
             QStringList{QStringLiteral("NewKeyDialog")});
}

void TestToolbox::windowsComeBackAfterAChildThatCannotStart_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("memo");
    // Three ways a child fails to start: the gpg program file is removed, the terminal program
    // points at nothing, or the runner reports every job as not started. Only the opener case
    // shows a message, and only key deletion writes a memo line.
    QTest::newRow("import, gpg missing")
        << QStringLiteral("import") << QStringLiteral("gpg") << QStringList() << QString();
    QTest::newRow("key deletion, terminal missing")
        << QStringLiteral("delete") << QStringLiteral("terminal") << QStringList()
        << KeyListing::DeletePrivateFailedLine;
    QTest::newRow("export folder, opener not started through the runner")
        << QStringLiteral("open") << QStringLiteral("runner")
        << QStringList{QStringLiteral("Beim öffnen ist ein Fehler aufgetreten\n<export>\n"
                                      "Es ist kein Programm zum Öffnen eingerichtet.")}
        << QString();
}

// A child that cannot start ends its command like any other: every window
// takes input again and the wait cursor goes.
void TestToolbox::windowsComeBackAfterAChildThatCannotStart()
{
    QFETCH(QString, command);
    QFETCH(QString, missing);
    QFETCH(QStringList, messages);
    QFETCH(QString, memo);
    const QString home = m_env->gnupgDir() + QStringLiteral("/keys");
    KeyManagerDialog& keys = keyWindowOnKeys(home);
    QTRY_VERIFY(!keys.listingPending());

    // Created only for the third case and kept until the test ends, so it is still in place while
    // the command runs.
    std::unique_ptr<ScriptedRunner> runner;
    // Resets the terminal program on every way out of the test, so later tests do not inherit the
    // missing one.
    const auto restoreTerminal = qScopeGuard([] { Terminal::setTerminalProgram(QString()); });
    if (missing == QLatin1String("gpg"))
        QVERIFY(QFile::remove(m_env->progDir() + QStringLiteral("/gpg")));
    else if (missing == QLatin1String("terminal"))
        Terminal::setTerminalProgram(m_env->root() + QStringLiteral("/no-terminal"));
    else {
        runner = std::make_unique<ScriptedRunner>();
        runner->answer = [](const JobSpec&) { return ScriptedRunner::notStarted(); };
    }
    m_dialogs->openFileAnswers = {m_env->root() + QStringLiteral("/praxis.asc")};
    // Deletion asks for confirmation, answered yes; the import asks for a file, answered above.
    m_dialogs->confirmAnswers = {true};
    if (command == QLatin1String("import"))
        keys.importKeys();
    else if (command == QLatin1String("delete"))
        keys.deleteKeyPair();
    else
        keys.openExportFolder();

    // A command whose child cannot start may still end after the call returns, so its end is
    // polled.
    QTRY_VERIFY(!keys.commandRunning());
    QVERIFY(!UserCommand::isBusy());
    QVERIFY(toolbox().isEnabled());
    QVERIFY(keys.isEnabled());
    // No wait cursor may be left on the application's cursor stack.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The message names the export folder, which depends on home, so the placeholder is filled in
    // here.
    messages.replaceInStrings(QStringLiteral("<export>"), KeyExport::exportDir(home));
    QCOMPARE(m_dialogs->messages(), messages);
    QCOMPARE(keys.memo()->toPlainText(), memo);
}

void TestToolbox::decryptWindowOkMakesReady()
{
    drop({m_env->root() + QStringLiteral("/Brief.pdf.gpg")});
    m_dialogs->onModal = [](QDialog*) { return 0; };
    // The decrypt window is rejected, so the file keeps waiting.
    button(4)->click();
    QCOMPARE(toolbox().state(), ToolboxWindow::State::FileWaiting);
    m_dialogs->onModal = [](QDialog*) { return 1; };
    // Accepted this time: the file is taken, the toolbox becomes Ready and decrypt is disabled
    // again.
    button(4)->click();
    QCOMPARE(toolbox().state(), ToolboxWindow::State::Ready);
    QCOMPARE(toolbox().waitingFile(), QString());
    QVERIFY(!button(4)->isEnabled());
}

void TestToolbox::commandLineFileOfferedOnce()
{
    // The windows from init are dropped first, then rebuilt with a file passed as on the command
    // line.
    m_windows.reset();
    const QString file = m_env->root() + QStringLiteral("/Befund.pdf.gpg");
    m_windows = std::make_unique<AppWindows>(file);
    toolbox();
    QString prepared;
    // Records the file name the decrypt dialog was prepared with, then accepts it.
    m_dialogs->onModal = [&](QDialog* dialog) {
        prepared = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        return 1;
    };
    // Called twice, yet the file must be offered only once.
    toolbox().firstActivation();
    toolbox().firstActivation();
    QCOMPARE(m_dialogs->texts(ScriptedPrompts::Kind::Modal),
             QStringList{QStringLiteral("DecryptDialog")});
    // The prepared name ends in the document's name without .gpg, after an underscore.
    QVERIFY(prepared.endsWith(QLatin1String("_Befund.pdf")));
    QCOMPARE(toolbox().state(), ToolboxWindow::State::Ready);
}

// One toolbox per computer: the claim is made from the program file, so a
// copy of the same program finds it, any other program does not, and it
// goes with its holder.
void TestToolbox::computerClaim()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Sigilla"));
    const QString other = dir.filePath(QStringLiteral("Sigilla-Kopie"));
    // Two copies of /bin/sleep, identical in content but at different paths.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), other));
    // A process that merely bears the toolbox's name makes no claim.
    QProcess namesake;
    // Runs the program file itself without making any claim.
    namesake.start(program, {QStringLiteral("30")});
    QVERIFY(namesake.waitForStarted());
    {
        // The namesake does not stop the first claim. A second claim on the same path from this
        // process sees SameUser, while the other path is still free.
        const ComputerInstance first(program);
        QCOMPARE(first.holder(), ComputerInstance::Holder::This);
        const ComputerInstance second(program);
        QCOMPARE(second.holder(), ComputerInstance::Holder::SameUser);
        QCOMPARE(ComputerInstance(other).holder(), ComputerInstance::Holder::This);
    }
    // Leaving the block releases both claims, so the path is free again.
    QCOMPARE(ComputerInstance(program).holder(), ComputerInstance::Holder::This);
    namesake.kill();
    namesake.waitForFinished();

    // The rest needs root to run a process as another user.
    if (::geteuid() != 0)
        return;
    // As root, a copy claimed by another user: the start learns whose it is.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    // Others may read and search the folder, so the helper running as uid 65534 through setpriv
    // reaches the program file, claims it in main's --claim-for branch and prints claimed.
    QProcess holder;
    holder.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                  QString::fromLatin1(ClaimFor), program});
    // The helper prints only after its claim is made, and main flushes the line so it arrives at
    // once.
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("claimed"));
    const ComputerInstance start(program);
    QCOMPARE(start.holder(), ComputerInstance::Holder::AnotherUser);
    // The user name is looked up for the same uid the helper ran as.
    QCOMPARE(start.holderUserName(), QString::fromLocal8Bit(::getpwuid(65534)->pw_name));
    holder.kill();
    holder.waitForFinished();
}

// A later start of the same user hands its document to the running toolbox,
// which takes it as a drop: at once when free, after its command when busy,
// and also when handed over before the toolbox listened. Only the user can
// knock.
void TestToolbox::handedDocumentsReachTheRunningToolbox()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("toolbox.lock"));
    const QString early = m_env->root() + QStringLiteral("/Befund.pdf.gpg");
    // This name carries shell syntax; the comparisons below require it to arrive character for
    // character.
    const QString later = m_env->root() + QStringLiteral("/Rechnung; $(rm -rf ~).pdf.gpg");
    // Left by a start that knocked at a toolbox that died since.
    QVERIFY(writeFile(path + QStringLiteral(".document-1-1"), "/alt/Veraltet.pdf.gpg"));

    // running takes the lock; second, on the same path, finds it held by the other instance.
    InstanceLock running(path);
    QVERIFY(running.isHeld());
    const InstanceLock second(path);
    QVERIFY(second.isHeldElsewhere());
    // Knocking before the holder listens returns false, yet the QTRY_COMPARE below shows the
    // document still reaches it once listening begins.
    QVERIFY(!second.knockAtHolder(early));
    QStringList received;
    int knocks = 0;
    // Each knock is counted, its documents are collected, and each one is offered to the toolbox
    // as a drop would be.
    QVERIFY(running.listenForKnocks([&](const QStringList& documents) {
        ++knocks;
        received += documents;
        for (const QString& document : documents)
            toolbox().offerDocument(document);
    }));
    QTRY_COMPARE(received, QStringList{early});
    QCOMPARE(toolbox().state(), ToolboxWindow::State::FileWaiting);
    QCOMPARE(toolbox().waitingFile(), early);
    // Only the owner's read and write bits are set on the socket.
    QCOMPARE(QFileInfo(path + QStringLiteral(".socket")).permissions() & AnyoneMayUse,
             QFile::ReadOwner | QFile::WriteOwner);

    // Busy: the document waits until the command has ended.
    toolbox().setEnabled(false);
    QVERIFY(second.knockAtHolder(later));
    QTRY_COMPARE(received, (QStringList{early, later}));
    QCOMPARE(toolbox().waitingFile(), early);
    toolbox().setEnabled(true);
    QTRY_COMPARE(toolbox().waitingFile(), later);
    // No document files are left beside the lock, including the old one written at the start.
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.document-*")}, QDir::Files).isEmpty());

    if (::geteuid() != 0)
        return;
    // As root, a knock of another user: refused.
    QVERIFY(QFile::setPermissions(path + QStringLiteral(".socket"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                      QFile::WriteOther));
    // The socket is open to others and the folder only searchable, so the refusal must come from
    // the holder and not from file permissions.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeOther));
    QProcess knocker;
    knocker.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                   QString::fromLatin1(KnockAt), path});
    // Exit 0 means knockAtHolder returned true in the helper, so its knock reached the socket.
    QVERIFY(knocker.waitForFinished(30000));
    QCOMPARE(knocker.exitCode(), 0); // it reached the socket
    // The refused knock waits readable on the socket until events are handled.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The refused knock never reached the callback, so the count is still two.
    QCOMPARE(knocks, 2);
    // A knock from this user without a document still calls the callback, bringing the count to
    // three.
    QVERIFY(second.knockAtHolder());
    QTRY_COMPARE(knocks, 3);
}

void TestToolbox::placedInCornerAndOnTop()
{
    if (!X11::available())
        QSKIP("needs an X server");
    toolbox().show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbox()));
    // The window manager may move the window after exposure, so the corner position is polled.
    QVERIFY(toolbox().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect area = toolbox().screen()->availableGeometry();
    QTRY_COMPARE(toolbox().frameGeometry().bottomRight(), area.bottomRight());
    // The client area has a fixed size of 317 by 86.
    QCOMPARE(toolbox().geometry().size(), QSize(317, 86));
}

// The real program twice for one user: the second start hands its document
// to the first and ends before it starts anything of its own, even with the
// pointer where its toolbox would appear.
void TestToolbox::secondInstanceEndsItself()
{
    if (!X11::available())
        QSKIP("needs an X server");
    TestEnv env;
    const QString home = env.gnupgDir() + QStringLiteral("/keys");
    QVERIFY(TestKeys::copyHome(home));
    env.writeGnuIni(home);
    const QString runs = env.root() + QStringLiteral("/gpg-runs");
    const QString gpg = env.progDir() + QStringLiteral("/gpg");
    // Resolved before the removal below, because canonicalFilePath gives an empty string for a
    // path that no longer exists.
    const QString realGpg = QFileInfo(gpg).canonicalFilePath();
    QFile::remove(gpg);
    // The wrapper appends its parent's process id, the process that ran gpg, to runs, then execs
    // the real gpg with the same arguments.
    QVERIFY(writeFile(gpg, "#!/bin/sh\necho $PPID >> '" + runs.toUtf8() + "'\nexec '" +
                               realGpg.toUtf8() + "' \"$@\"\n"));
    // Only the owner may read and execute the wrapper.
    QVERIFY(QFile::setPermissions(gpg, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString program = startableCopy(env);
    QTemporaryDir runtime;
    const QProcessEnvironment environment = programEnvironment(env, runtime.path());
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    // Found through the X server by its window title.
    const QString window = X11::waitForWindow(QStringLiteral("Sigilla Toolbox TST 1.0"));
    QVERIFY(!window.isEmpty());
    // The pointer on the toolbox starts its listing.
    QVERIFY(X11::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                          QStringLiteral("20"), QStringLiteral("20")}));
    // A non-empty runs file shows that the first instance has run gpg for its listing.
    QVERIFY(QTest::qWaitFor([&] { return QFile(runs).size() > 0; }, 15000));

    // Spaces and dots in the name check that the document is handed over whole.
    const QString document = env.root() + QStringLiteral("/Befund vom 3.5.pdf.gpg");
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program, {document});
    // The second start must end by itself, normally and with code 0.
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QString log = env.root() + QStringLiteral("/state/sigilla/sigilla.log");
    QVERIFY(QTest::qWaitFor(
        [&] { return readFile(log).contains(("handed over: " + document).toUtf8()); }, 15000));
    const QList<QByteArray> parents = readFile(runs).split('\n');
    // The second start's pid must not be among gpg's parents, so it ran no gpg.
    QVERIFY(!parents.contains(QByteArray::number(second.processId())));
    // The first instance keeps running after the hand-over.
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
}

// Two starts in the same moment: the lock decides, so exactly one stays,
// every time, and the first start it ran leaves a whole gnu.ini.
void TestToolbox::twoStartsAtOnceLeaveOne()
{
    if (!X11::available())
        QSKIP("needs an X server");
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Sigilla");
    // Twenty rounds, each with a fresh environment and runtime folder, so no lock or settings
    // carry over between rounds.
    for (int pair = 0; pair < 20; ++pair) {
        TestEnv env;
        QTemporaryDir runtime;
        const QProcessEnvironment environment = programEnvironment(env, runtime.path());
        QProcess a;
        QProcess b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(environment);
            p->setProgram(program);
        }
        // Started back to back, so both race for the lock.
        a.start();
        b.start();
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        // The loser ends by itself once its first activation has run.
        QVERIFY(QTest::qWaitFor(
            [&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; },
            30000));
        // Whichever is still running counts as the winner; the other must have quit with code 0.
        QProcess& winner = a.state() == QProcess::Running ? a : b;
        QProcess& loser = &winner == &a ? b : a;
        QCOMPARE(loser.exitCode(), 0);
        // Still there a moment later, not just slower to quit.
        QVERIFY(!winner.waitForFinished(1500));
        QCOMPARE(winner.state(), QProcess::Running);
        winner.terminate();
        QVERIFY(winner.waitForFinished(10000));
        // Ten = signs, one per value, show that gnu.ini was written whole and not cut short by the
        // other start.
        QFile ini(env.appData() + QStringLiteral("/gnupg/gnu.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll().count('='), 10); // all ten values
    }
}

// Asked to end (a session that closes sends SIGTERM) while gpg hangs in a
// captured run, the program quits through its event loop and takes gpg along.
void TestToolbox::terminationEndsGpgToo()
{
    if (!X11::available())
        QSKIP("needs an X server");
    TestEnv env;
    const QString home = env.gnupgDir() + QStringLiteral("/hang");
    QVERIFY(QDir().mkpath(home));
    for (const char* ring : {"pubring.gpg", "secring.gpg", "trustdb.gpg"}) {
        QFile file(home + QLatin1Char('/') + QLatin1String(ring));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    env.writeGnuIni(home);
    const QString pidFile = env.root() + QStringLiteral("/gpg.pid");
    const QString gpg = env.progDir() + QStringLiteral("/gpg");
    QFile::remove(gpg);
    QFile script(gpg);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // $$ is the shell's own pid and exec keeps that pid for sleep, so /proc/<pid> follows the
    // hanging process.
    script.write("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 120\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString program = startableCopy(env);
    QProcess toolbox;
    QTemporaryDir runtime;
    toolbox.setProcessEnvironment(programEnvironment(env, runtime.path()));
    toolbox.start(program, {});
    QVERIFY(toolbox.waitForStarted());
    const QString window = X11::waitForWindow(QStringLiteral("Sigilla Toolbox TST 1.0"));
    QVERIFY(!window.isEmpty());
    // Focuses the toolbox and sends ctrl+v; the wait below for the pid file shows a gpg run has
    // started and hangs.
    QVERIFY(X11::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                          QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    QVERIFY(QTest::qWaitFor([&] { return QFile(pidFile).size() > 0; }, 15000));
    QFile pidText(pidFile);
    QVERIFY(pidText.open(QIODevice::ReadOnly));
    const QString gpgProc =
        QStringLiteral("/proc/") + QString::fromLatin1(pidText.readAll().trimmed());

    ::kill(pid_t(toolbox.processId()), SIGTERM);
    // SIGTERM, as a closing session sends it, was sent just above; the program must still exit
    // normally and not be ended by the signal.
    QVERIFY(toolbox.waitForFinished(15000));
    QCOMPARE(toolbox.exitStatus(), QProcess::NormalExit);
    // The hanging gpg's /proc entry must vanish within five seconds.
    QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(gpgProc); }, 5000));
}

// The other user's side of the cases above, run through setpriv.
int main(int argc, char** argv)
{
    // Helper for computerClaim: claims argv[2], prints claimed or taken, flushes so the parent's
    // readLine gets the line through the pipe, then holds the claim in the event loop until
    // killed.
    if (argc == 3 && std::strcmp(argv[1], ClaimFor) == 0) {
        QCoreApplication app(argc, argv);
        const ComputerInstance claim(QString::fromLocal8Bit(argv[2]));
        std::puts(claim.holder() == ComputerInstance::Holder::This ? "claimed" : "taken");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    // Helper for the refused-knock case: exits 0 when the knock reached the holder.
    if (argc == 3 && std::strcmp(argv[1], KnockAt) == 0)
        return InstanceLock(QString::fromLocal8Bit(argv[2])).knockAtHolder() ? 0 : 1;
    // Any other arguments run the test functions as usual.
    QApplication app(argc, argv);
    TestToolbox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_toolbox.moc"
