// The toolbox window: states, hot keys, drops, the command-line file, one
// instance, and its place on a real screen.
#include "AppWindows.h"
#include "DecryptDialog.h"
#include "GpgCommands.h"
#include "KeptListings.h"
#include "KeyExport.h"
#include "KeyListing.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "OnlineSettingsDialog.h"
#include "OptionsDialog.h"
#include "PassphraseHelpDialog.h"
#include "ProcessList.h"
#include "PublicKeyDeliveryDialog.h"
#include "ScriptedPrompts.h"
#include "ScriptedRunner.h"
#include "Settings.h"
#include "Terminal.h"
#include "TestEnv.h"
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
#include <unistd.h>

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
    void processCountIgnoresCase();
    void processCountSeesOtherUsers();
    void processStartTicks_data();
    void processStartTicks();
    void processStartOrder();
    void placedInCornerAndOnTop();
    void secondInstanceEndsItself();
    void twoStartsAtOnceLeaveOne();
    void terminationEndsGpgToo();

private:
    void drop(const QStringList& paths);
    QToolButton* button(int n) const
    {
        static const char* const names[] = {"newKeyButton", "keyManagerButton", "optionsButton",
                                            "decryptButton", "closeButton"};
        return toolbox().findChild<QToolButton*>(QLatin1String(names[n - 1]));
    }
    ToolboxWindow& toolbox() const { return m_windows->toolbox(); }
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedPrompts> m_dialogs;
    std::unique_ptr<AppWindows> m_windows;
};

void TestToolbox::init()
{
    m_env = std::make_unique<TestEnv>();
    m_dialogs = std::make_unique<ScriptedPrompts>();
    m_dialogs->onModal = [](QDialog*) { return 1; };
    m_windows = std::make_unique<AppWindows>();
    toolbox();
}

void TestToolbox::cleanup()
{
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
        for (int i = 0; i < 2; ++i) {
            QEvent event{QEvent::Type(eventType)};
            QCoreApplication::sendEvent(&toolbox(), &event);
        }
    }
    // A window built only now has no native window yet.
    KeyManagerDialog& keys = m_windows->keyManager();
    if (eventType != QEvent::None) {
        QTRY_VERIFY(keys.testAttribute(Qt::WA_WState_Created));
        QCOMPARE(approached.count(), 1);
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
    QVERIFY(!keys.isVisible());
}

void TestToolbox::hotKeys_data()
{
    QTest::addColumn<bool>("fileWaiting");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opened");

    const int ctrl = Qt::ControlModifier;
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
    m_dialogs->onModal = [](QDialog*) { return 0; };

    // Keys pressed over a control reach the toolbox first.
    auto* field = toolbox().findChild<WaitingFileField*>(QStringLiteral("fileList"));
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    const QStringList modals = m_dialogs->texts(ScriptedPrompts::Kind::Modal);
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
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &event);
}

void TestToolbox::dropOfTwoFiles()
{
    const QString first = m_env->root() + QStringLiteral("/Rechnung.pdf.gpg");
    const QString second = m_env->root() + QStringLiteral("/Kontoauszug.csv.gpg");
    drop({first, second});
    QCOMPARE(toolbox().state(), ToolboxWindow::State::FileWaiting);
    QCOMPARE(toolbox().waitingFile(), second);
    QCOMPARE(toolbox().findChild<WaitingFileField*>(QStringLiteral("fileList"))->path(), second);
    for (int n : {1, 2, 3})
        QVERIFY(!button(n)->isEnabled());
    QVERIFY(button(4)->isEnabled() && button(5)->isEnabled());
    // The decrypt window is prepared for the second file, not shown.
    QVERIFY(m_windows->decrypt()
                .findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->text()
                .endsWith(QLatin1String("_Kontoauszug.csv")));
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
    QVERIFY(TestKeys::copyHome(home));
    m_env->writeGnuIni(home);
    toolbox().show();
    KeyManagerDialog& keys = m_windows->keyManager();
    keys.show();
    QTRY_VERIFY(!keys.listingPending());
    keys.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&keys));
    keys.grid()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), keys.grid());

    ScriptedRunner runner;
    runner.hold = true;
    m_dialogs->openFileAnswers = {m_env->root() + QStringLiteral("/praxis.asc")};
    m_dialogs->onModal = [](QDialog*) { return 0; };
    keys.importKeys();
    QCOMPARE(runner.heldCount(), 1);
    QVERIFY(!toolbox().isEnabled());
    QVERIFY(!keys.isEnabled());

    auto* field = toolbox().findChild<WaitingFileField*>(QStringLiteral("fileList"));
    QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(m_env->root() + QStringLiteral("/Brief.pdf.gpg"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &dropped);
    keys.importKeys();
    QCOMPARE(toolbox().state(), ToolboxWindow::State::Ready);
    QCOMPARE(m_dialogs->texts(ScriptedPrompts::Kind::Modal), QStringList());
    QCOMPARE(m_dialogs->texts(ScriptedPrompts::Kind::OpenFile).size(), 1);
    QCOMPARE(runner.started.size(), 1);

    runner.hold = false;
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
    QTest::newRow("import, gpg missing")
        << QStringLiteral("import") << QStringLiteral("gpg") << QStringList() << QString();
    QTest::newRow("key deletion, terminal missing")
        << QStringLiteral("delete") << QStringLiteral("terminal") << QStringList()
        << KeyListing::DeletePrivateFailedLine;
    QTest::newRow("export folder, opener not started through the runner")
        << QStringLiteral("open") << QStringLiteral("runner")
        << QStringList{KeyExport::OpenFailedMessage} << QString();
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
    QVERIFY(TestKeys::copyHome(home));
    m_env->writeGnuIni(home);
    toolbox().show();
    KeyManagerDialog& keys = m_windows->keyManager();
    keys.show();
    QTRY_VERIFY(!keys.listingPending());

    std::unique_ptr<ScriptedRunner> runner;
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
    m_dialogs->confirmAnswers = {true};
    if (command == QLatin1String("import"))
        keys.importKeys();
    else if (command == QLatin1String("delete"))
        keys.deleteKeyPair();
    else
        keys.openExportFolder();

    QTRY_VERIFY(!keys.commandRunning());
    QVERIFY(!UserCommand::isBusy());
    QVERIFY(toolbox().isEnabled());
    QVERIFY(keys.isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(m_dialogs->messages(), messages);
    QCOMPARE(keys.memo()->toPlainText(), memo);
}

void TestToolbox::decryptWindowOkMakesReady()
{
    drop({m_env->root() + QStringLiteral("/Brief.pdf.gpg")});
    m_dialogs->onModal = [](QDialog*) { return 0; };
    button(4)->click();
    QCOMPARE(toolbox().state(), ToolboxWindow::State::FileWaiting);
    m_dialogs->onModal = [](QDialog*) { return 1; };
    button(4)->click();
    QCOMPARE(toolbox().state(), ToolboxWindow::State::Ready);
    QCOMPARE(toolbox().waitingFile(), QString());
    QVERIFY(!button(4)->isEnabled());
}

void TestToolbox::commandLineFileOfferedOnce()
{
    m_windows.reset();
    const QString file = m_env->root() + QStringLiteral("/Befund.pdf.gpg");
    m_windows = std::make_unique<AppWindows>(file);
    toolbox();
    QString prepared;
    m_dialogs->onModal = [&](QDialog* dialog) {
        prepared = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        return 1;
    };
    toolbox().firstActivation();
    toolbox().firstActivation();
    QCOMPARE(m_dialogs->texts(ScriptedPrompts::Kind::Modal),
             QStringList{QStringLiteral("DecryptDialog")});
    QVERIFY(prepared.endsWith(QLatin1String("_Befund.pdf")));
    QCOMPARE(toolbox().state(), ToolboxWindow::State::Ready);
}

void TestToolbox::processCountIgnoresCase()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("SigTestProc"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess process;
    process.start(program, {QStringLiteral("30")});
    QVERIFY(process.waitForStarted());
    QCOMPARE(ProcessList::count(QStringLiteral("sigtestproc")), 1);
    QCOMPARE(ProcessList::count(QStringLiteral("SIGTESTPROC")), 1);
    QCOMPARE(ProcessList::count(QStringLiteral("SigTestPro")), 0);
    process.kill();
    process.waitForFinished();
}

// Another user's older toolbox counts, this user's own copies are left to
// the lock.
void TestToolbox::processCountSeesOtherUsers()
{
    QCOMPARE(ProcessList::ownProgramName(), QStringLiteral("tst_toolbox"));
    // A name no other process on this machine bears.
    QTemporaryDir ownDir;
    const QString ownName = QStringLiteral("SigTestOwn%1").arg(QCoreApplication::applicationPid());
    const QString ownProgram = ownDir.filePath(ownName);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), ownProgram));
    QProcess own;
    own.start(ownProgram, {QStringLiteral("30")});
    QVERIFY(own.waitForStarted());
    QCOMPARE(ProcessList::count(ownName), 1);
    QCOMPARE(ProcessList::countOfOlderOtherUsers(ownName), 0);
    own.kill();
    own.waitForFinished();

    if (::geteuid() != 0) {
        // The first process of the system runs as root, another user, and
        // started before this one.
        QFile cmdline(QStringLiteral("/proc/1/cmdline"));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray first = cmdline.readAll().split('\0').value(0);
        const QString name = QFile::decodeName(first).section(QLatin1Char('/'), -1);
        QVERIFY(!name.isEmpty());
        QVERIFY(ProcessList::countOfOlderOtherUsers(name) >= 1);
        return;
    }
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString otherName =
        QStringLiteral("SigTestOther%1").arg(QCoreApplication::applicationPid());
    const QString program = dir.filePath(otherName);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), program, QStringLiteral("30")});
    QVERIFY(process.waitForStarted());
    // Another user's copy started after this one leaves this one running.
    QTRY_COMPARE(ProcessList::count(otherName.toLower()), 1);
    QCOMPARE(ProcessList::countOfOlderOtherUsers(otherName.toLower()), 0);
    process.kill();
    process.waitForFinished();
}

void TestToolbox::processStartTicks_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<qulonglong>("ticks");
    QTest::addColumn<bool>("readable");
    const QByteArray tail = " S 1 4711 4711 0 -1 4194560 1200 0 0 0 12 3 0 0 20 0 3 0 "
                            "987654 250000000 4000 18446744073709551615 1 1 0 0 0 0 0 4096 0\n";
    QTest::newRow("plain") << QByteArray("4712 (Sigilla)" + tail) << qulonglong(987654) << true;
    QTest::newRow("name with spaces and parentheses")
        << QByteArray("4712 (Sig (2) x)" + tail) << qulonglong(987654) << true;
    QTest::newRow("cut short") << QByteArray("4712 (Sigilla) S 1 4711") << qulonglong(0) << false;
    QTest::newRow("no name") << QByteArray("4712 Sigilla S 1") << qulonglong(0) << false;
    QTest::newRow("empty") << QByteArray() << qulonglong(0) << false;
}

void TestToolbox::processStartTicks()
{
    QFETCH(QByteArray, stat);
    QFETCH(qulonglong, ticks);
    QFETCH(bool, readable);
    const std::optional<qulonglong> read = ProcessList::startTicks(stat);
    QCOMPARE(read.has_value(), readable);
    if (readable)
        QCOMPARE(*read, ticks);
}

// Of two toolboxes of different users, the one started first stays: by clock
// tick, and within one tick by process id, so never both end.
void TestToolbox::processStartOrder()
{
    QVERIFY(ProcessList::startedBefore(100, 900, 101, 200));
    QVERIFY(!ProcessList::startedBefore(101, 200, 100, 900));
    QVERIFY(ProcessList::startedBefore(100, 200, 100, 900));
    QVERIFY(!ProcessList::startedBefore(100, 900, 100, 200));

    // This process's own entry reads, and the first process of the system
    // started before it.
    QFile own(QStringLiteral("/proc/self/stat"));
    QFile first(QStringLiteral("/proc/1/stat"));
    QVERIFY(own.open(QIODevice::ReadOnly) && first.open(QIODevice::ReadOnly));
    const std::optional<qulonglong> ownTicks = ProcessList::startTicks(own.readAll());
    const std::optional<qulonglong> firstTicks = ProcessList::startTicks(first.readAll());
    QVERIFY(ownTicks && firstTicks);
    QVERIFY(
        ProcessList::startedBefore(*firstTicks, 1, *ownTicks, QCoreApplication::applicationPid()));
}

void TestToolbox::placedInCornerAndOnTop()
{
    if (!X11::available())
        QSKIP("needs an X server");
    toolbox().show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbox()));
    QVERIFY(toolbox().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect area = toolbox().screen()->availableGeometry();
    QTRY_COMPARE(toolbox().frameGeometry().bottomRight(), area.bottomRight());
    QCOMPARE(toolbox().geometry().size(), QSize(317, 86));
}

// The real program twice: the second start ends itself, the first stays.
void TestToolbox::secondInstanceEndsItself()
{
    if (!X11::available())
        QSKIP("needs an X server");
    if (ProcessList::count(QStringLiteral("Sigilla")) > 0)
        QSKIP("another toolbox runs on this machine");
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Sigilla");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_env->appData());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program);
    QVERIFY(first.waitForStarted());
    QVERIFY(!X11::waitForWindow(QStringLiteral("Sigilla Toolbox  ")).isEmpty());

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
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
    if (ProcessList::count(QStringLiteral("Sigilla")) > 0)
        QSKIP("another toolbox runs on this machine");
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Sigilla");
    for (int pair = 0; pair < 20; ++pair) {
        TestEnv env;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.appData());
        QProcess a;
        QProcess b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(environment);
            p->setProgram(program);
        }
        a.start();
        b.start();
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        // The loser ends by itself once its first activation has run.
        QVERIFY(QTest::qWaitFor(
            [&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; },
            30000));
        QProcess& winner = a.state() == QProcess::Running ? a : b;
        QProcess& loser = &winner == &a ? b : a;
        QCOMPARE(loser.exitCode(), 0);
        // Still there a moment later, not just slower to quit.
        QVERIFY(!winner.waitForFinished(1500));
        QCOMPARE(winner.state(), QProcess::Running);
        winner.terminate();
        QVERIFY(winner.waitForFinished(10000));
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
    if (ProcessList::count(QStringLiteral("Sigilla")) > 0)
        QSKIP("another toolbox runs on this machine");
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
    script.write("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 120\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // inst.ini lies beside the program; a copy of it runs from the test's folder.
    const QString program = env.progDir() + QStringLiteral("/Sigilla");
    QVERIFY(
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Sigilla"), program));
    QFile::setPermissions(program,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess toolbox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.appData());
    toolbox.setProcessEnvironment(environment);
    toolbox.start(program, {});
    QVERIFY(toolbox.waitForStarted());
    const QString window = X11::waitForWindow(QStringLiteral("Sigilla Toolbox TST 1.0"));
    QVERIFY(!window.isEmpty());
    QVERIFY(X11::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                          QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    QVERIFY(QTest::qWaitFor([&] { return QFile(pidFile).size() > 0; }, 15000));
    QFile pidText(pidFile);
    QVERIFY(pidText.open(QIODevice::ReadOnly));
    const QString gpgProc =
        QStringLiteral("/proc/") + QString::fromLatin1(pidText.readAll().trimmed());

    ::kill(pid_t(toolbox.processId()), SIGTERM);
    QVERIFY(toolbox.waitForFinished(15000));
    QCOMPARE(toolbox.exitStatus(), QProcess::NormalExit);
    QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(gpgProc); }, 5000));
}

QTEST_MAIN(TestToolbox)
#include "tst_toolbox.moc"
