// The toolbox window: states, hot keys, drops, the command-line file, one
// instance, and its place on a real screen.
#include "DateiEntschluesselnForm.h"
#include "KeyManagerForm.h"
#include "NewKeyForm.h"
#include "OnlineParameterForm.h"
#include "OptionenForm.h"
#include "PublicKeyExportForm.h"
#include "ReportForm.h"
#include "TippForm.h"
#include "HauptForm.h"
#include "ScriptedDialogs.h"
#include "Startup.h"
#include "TestEnv.h"
#include "X11.h"
#include "platform/System.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

// Tests of the toolbox's main form and its secondary windows; init and cleanup give each test
// function new forms, a fresh test environment and scripted modal dialogs, so nothing a test
// opens, drops or answers carries over.
class TestToolbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ninewindows();
    void hotKeys_data();
    void hotKeys();
    void dropOfTwoFiles();
    void decryptWindowOkMakesReady();
    void commandLineFileOfferedOnce();
    void processCountIgnoresCase();
    void placedInCornerAndOnTop();
    void secondInstanceEndsItself();

private:
    void drop(const QStringList& paths);
    // Toolbar buttons are found by object name, so button(4) looks up "SpeedButton4"; findChild
    // yields null when no child has that name.
    QToolButton* button(int n) const
    {
        return fHauptForm->findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(n));
    }
    // Owned here so that cleanup can end them in a set order, after the forms.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestToolbox::init()
{
    m_env = std::make_unique<TestEnv>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    // Unless a test says otherwise, every modal dialog the scripted dialogs catch ends at once
    // with result 1, so no test blocks on a window.
    m_dialogs->onModal = [](QDialog*) { return 1; };
    // An empty path starts the forms with no file from the command line;
    // commandLineFileOfferedOnce rebuilds them with one.
    Startup::createForms(QString());
}

void TestToolbox::cleanup()
{
    // The forms go first, while the scripted dialogs and the environment they were created under
    // still exist.
    Startup::destroyForms();
    m_dialogs.reset();
    m_env.reset();
}

void TestToolbox::ninewindows()
{
    // Seven windows are checked by pointer and caption, and each must still be hidden right after
    // startup; the report form is only checked to exist.
    const QList<QPair<QWidget*, QString>> windows{
        {fNewKey, QStringLiteral("Neuen Schlüssel erstellen")},
        {fKeyManager, QStringLiteral("Schlüsselverwaltung")},
        {fOptionen, QStringLiteral("Optionen")},
        {fTipp, QStringLiteral("Passwort ändern")},
        {fPublicKeyExport, QStringLiteral("Öffentlichen Schlüssel speichern")},
        {fDateiEntschluesseln, QStringLiteral("Datei entschlüsseln")},
        {fOnlineParameter, QStringLiteral("Onlineparameter")},
    };
    for (const auto& [window, caption] : windows) {
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), caption);
        QVERIFY(!window->isVisible());
    }
    QVERIFY(fReport);
    QCOMPARE(fHauptForm->windowTitle(), QStringLiteral("Sigilla Toolbox TST 1.0"));
}

void TestToolbox::hotKeys_data()
{
    // fileWaiting drops a file before the key is pressed; opened is the class name of the one
    // modal window the key should open, empty when none may open.
    QTest::addColumn<bool>("fileWaiting");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opened");

    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+N") << false << int(Qt::Key_N) << ctrl << QStringLiteral("TfNewKey");
    // A dropped file disables buttons 1 to 3, as dropOfTwoFiles checks, yet Ctrl+N still opens the
    // new-key window: the hot key does not depend on its button.
    QTest::newRow("Ctrl+N, button disabled") << true << int(Qt::Key_N) << ctrl << QStringLiteral("TfNewKey");
    QTest::newRow("Ctrl+Shift+N") << false << int(Qt::Key_N) << int(ctrl | Qt::ShiftModifier)
                                  << QStringLiteral("TfNewKey");
    // Without Ctrl the letter opens nothing, with or without Shift.
    QTest::newRow("N alone") << false << int(Qt::Key_N) << 0 << QString();
    QTest::newRow("Shift+N") << false << int(Qt::Key_N) << int(Qt::ShiftModifier) << QString();
    QTest::newRow("Ctrl+Alt+V") << false << int(Qt::Key_V) << int(ctrl | Qt::AltModifier)
                                << QStringLiteral("TfKeyManager");
    QTest::newRow("Ctrl+O, file waiting") << true << int(Qt::Key_O) << ctrl << QStringLiteral("TfOptionen");
    // With no file waiting, button 4 is disabled, as decryptWindowOkMakesReady checks at its end,
    // and Ctrl+D still opens the decrypt window.
    QTest::newRow("Ctrl+D, button disabled") << false << int(Qt::Key_D) << ctrl
                                             << QStringLiteral("TfDateiEntschluesseln");
    // Ctrl+Q opens no modal window and leaves the state at Ready.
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
    // Every window the key opens ends with 0, so the state check below expects the state from
    // before the key: FileWaiting after a drop, Ready otherwise.
    m_dialogs->onModal = [](QDialog*) { return 0; };

    // Keys pressed over a control reach the toolbox first.
    QListWidget* list = fHauptForm->findChild<QListWidget*>(QStringLiteral("ListBox1"));
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    const QStringList modals = m_dialogs->texts(ScriptedDialogs::Kind::Modal);
    // For "N alone" the list of modal windows must be empty; for "Ctrl+Alt+V" it must be exactly
    // TfKeyManager.
    QCOMPARE(modals, opened.isEmpty() ? QStringList{} : QStringList{opened});
    QCOMPARE(fHauptForm->state(),
             fileWaiting ? TfHauptForm::State::FileWaiting : TfHauptForm::State::Ready);
}

// Sends the paths to the list box as one drag of file URLs; the test stops if the list refuses the
// enter, since in a real drag Qt delivers no drop after a refused enter.
void TestToolbox::drop(const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    QListWidget* list = fHauptForm->findChild<QListWidget*>(QStringLiteral("ListBox1"));
    // As a file manager does it: the drag enters, then drops.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &event);
}

void TestToolbox::dropOfTwoFiles()
{
    const QString first = m_env->root() + QStringLiteral("/Rechnung.pdf.gpg");
    const QString second = m_env->root() + QStringLiteral("/Kontoauszug.csv.gpg");
    // Of two files only the second counts: it becomes the waiting file, and the list shows a
    // single entry.
    drop({first, second});
    QCOMPARE(fHauptForm->state(), TfHauptForm::State::FileWaiting);
    QCOMPARE(fHauptForm->waitingFile(), second);
    QCOMPARE(fHauptForm->findChild<QListWidget*>(QStringLiteral("ListBox1"))->count(), 1);
    // In FileWaiting, buttons 1 to 3 are disabled while 4 and 5 are enabled.
    for (int n : {1, 2, 3})
        QVERIFY(!button(n)->isEnabled());
    QVERIFY(button(4)->isEnabled() && button(5)->isEnabled());
    // The decrypt window is prepared for the second file, not shown.
    QVERIFY(fDateiEntschluesseln->findChild<QLineEdit*>(QStringLiteral("Edit1"))
                ->text().endsWith(QLatin1String("_Kontoauszug.csv")));
    QVERIFY(m_dialogs->events.isEmpty());

    // A further drop replaces the waiting file.
    drop({first});
    QCOMPARE(fHauptForm->waitingFile(), first);
}

// Button 4 opens the decrypt window modally; result 0 leaves the dropped file waiting, and only
// result 1 brings the toolbox back to Ready with no waiting file and button 4 disabled.
void TestToolbox::decryptWindowOkMakesReady()
{
    drop({m_env->root() + QStringLiteral("/Brief.pdf.gpg")});
    m_dialogs->onModal = [](QDialog*) { return 0; };
    button(4)->click();
    QCOMPARE(fHauptForm->state(), TfHauptForm::State::FileWaiting);
    m_dialogs->onModal = [](QDialog*) { return 1; };
    button(4)->click();
    QCOMPARE(fHauptForm->state(), TfHauptForm::State::Ready);
    QCOMPARE(fHauptForm->waitingFile(), QString());
    QVERIFY(!button(4)->isEnabled());
}

void TestToolbox::commandLineFileOfferedOnce()
{
    // init built the forms without a file; they are rebuilt with one, as if it had come on the
    // command line.
    Startup::destroyForms();
    const QString file = m_env->root() + QStringLiteral("/Befund.pdf.gpg");
    Startup::createForms(file);
    QString prepared;
    // Records the decrypt window's Edit1 as it stands when the window is shown, then ends the
    // window with 1.
    m_dialogs->onModal = [&](QDialog* dialog) {
        prepared = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
        return 1;
    };
    // Activated twice, the form offers the file only once: one modal window, the decrypt window.
    fHauptForm->FormActivate();
    fHauptForm->FormActivate();
    QCOMPARE(m_dialogs->texts(ScriptedDialogs::Kind::Modal),
             QStringList{QStringLiteral("TfDateiEntschluesseln")});
    // The prepared output name ends with the document's name without ".gpg", after an underscore:
    // "Befund.pdf.gpg" gives "..._Befund.pdf".
    QVERIFY(prepared.endsWith(QLatin1String("_Befund.pdf")));
    QCOMPARE(fHauptForm->state(), TfHauptForm::State::Ready);
}

// A copy of sleep under a mixed-case name gives a process to count; ProcessCount finds it under
// any case of the whole name but not under a shorter prefix, so "SigTestPro" gives 0.
void TestToolbox::processCountIgnoresCase()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("SigTestProc"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess process;
    process.start(program, {QStringLiteral("30")});
    QVERIFY(process.waitForStarted());
    QCOMPARE(System::ProcessCount(QStringLiteral("sigtestproc")), 1);
    QCOMPARE(System::ProcessCount(QStringLiteral("SIGTESTPROC")), 1);
    QCOMPARE(System::ProcessCount(QStringLiteral("SigTestPro")), 0);
    process.kill();
    process.waitForFinished();
}

void TestToolbox::placedInCornerAndOnTop()
{
    if (!X11::available())
        QSKIP("needs an X server");
    fHauptForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(fHauptForm));
    QVERIFY(fHauptForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect area = fHauptForm->screen()->availableGeometry();
    // The window manager places the frame after the window shows, so the corner is polled; the
    // frame's bottom right must meet the bottom right of the screen's available area.
    QTRY_COMPARE(fHauptForm->frameGeometry().bottomRight(), area.bottomRight());
    // geometry() is the client area without the frame, expected at 317 by 86.
    QCOMPARE(fHauptForm->geometry().size(), QSize(317, 86));
}

// The real program twice: the second start ends itself, the first stays.
void TestToolbox::secondInstanceEndsItself()
{
    if (!X11::available())
        QSKIP("needs an X server");
    // A toolbox already running would make the first start below a second one, so the test cannot
    // run then.
    if (System::ProcessCount(QStringLiteral("Sigilla")) > 0)
        QSKIP("another toolbox runs on this machine");
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Sigilla");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_env->appData());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program);
    QVERIFY(first.waitForStarted());
    // The first start must show its window, matched by its title with its trailing spaces, before
    // the second one begins.
    QVERIFY(!X11::waitForWindow(QStringLiteral("Sigilla Toolbox  ")).isEmpty());

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program);
    // The second start must end by itself within 30 seconds with exit code 0, while the first
    // keeps running.
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
}

QTEST_MAIN(TestToolbox)
#include "tst_toolbox.moc"
