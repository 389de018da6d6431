// The save-or-send window: the local choice, cancelling, and sending to the
// test server on 127.0.0.1 through the program's HTTP upload.
#include "AppWindows.h"
#include "HttpKeyUploadService.h"
#include "NetFixtures.h"
#include "PublicKeyDeliveryDialog.h"
#include "ScriptedPrompts.h"
#include "Settings.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "UploadResult.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolBar>
#include <QtTest>

// Test fixture whose three fields are shared by every test function: the temporary directory, the
// request record folder inside it, and one test server started once in initTestCase.
class TestPublicKeyDelivery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Folder where the server stores each received request as "<number>.raw". The sends test reads
    // these files back using the number returned by waitForRequest.
    QString m_record;
    // Every row reaches this one server and adds a path to base(). The rows rely on that path to
    // get a different reply: /german, /empty, /notfound, /huge or /trickle/<how>.
    ScriptServer m_server;

private Q_SLOTS:
    // Runs once before all tests. A failed check here stops the whole run, so no test runs without
    // python3 or a running server.
    void initTestCase()
    {
        QVERIFY2(!python3().isEmpty(), "python3 is needed for the test server");
        m_record = m_dir.filePath(QStringLiteral("record"));
        // The record folder must exist before the server is started with "--record" pointing at
        // it.
        QVERIFY(QDir().mkpath(m_record));
        // The server's own error text becomes the failure message, so a start problem explains
        // itself.
        QVERIFY2(m_server.start({QStringLiteral("serve"), QStringLiteral("--record"), m_record}),
                 qPrintable(m_server.error()));
    }

    void layout()
    {
        TestEnv env;
        AppWindows windows;
        PublicKeyDeliveryDialog& dialog = windows.keyDelivery();
        dialog.setKeyFile(QStringLiteral("/home/x/export/0123ABCD_pubkey.asc"));
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Öffentlichen Schlüssel speichern"));
        // The height is pinned exactly, while the width only has a lower bound.
        QCOMPARE(dialog.size().height(), 81);
        QVERIFY(dialog.size().width() >= 352);
        // Every command is readable: no caption is clipped by the bar or the window.
        const auto* bar = dialog.findChild<QToolBar*>(QStringLiteral("deliveryBar"));
        // Each toolbar button must be at least as wide as its size hint and end inside the bar.
        // The action text is the failure message, so it names the clipped command.
        for (QAction* action : bar->actions()) {
            const QWidget* button = bar->widgetForAction(action);
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(action->text()));
            QVERIFY(button->geometry().right() < bar->width());
        }
        QVERIFY(bar->geometry().right() < dialog.width());
        const auto* label = dialog.findChild<QLabel*>(QStringLiteral("keyFileLabel"));
        QCOMPARE(label->text(), QStringLiteral("0123ABCD_pubkey.asc"));
        QVERIFY(label->font().bold());
        QCOMPARE(QStringList({dialog.onlineAction()->text(), dialog.localAction()->text(),
                              dialog.cancelAction()->text()}),
                 QStringList({QStringLiteral("&Online versenden"),
                              QStringLiteral("&Auf Datenträger speichern"),
                              QStringLiteral("A&bbrechen")}));
        // Both states are set in turn, so the check covers switching back as well as turning on.
        for (bool allowed : {true, false}) {
            dialog.setOnlineAllowed(allowed);
            QCOMPARE(dialog.onlineAction()->isEnabled(), allowed);
        }
    }

    // The uploader gets ready (libcurl loads) while the window offers the
    // send, not after the click; a window without the offer loads nothing.
    void offeredSendIsPrepared()
    {
        // Stub service in which send and cancel do nothing. Only prepare() is counted, so the test
        // sees when the dialog readies the uploader.
        struct CountingService : KeyUploadService
        {
            void send(const QString&, const QString&) override {}
            void cancel() override {}
            void prepare() override { ++prepared; }
            int prepared = 0;
        } service;
        // install() sets a service for the whole process. The scope guard resets it to nullptr on
        // every exit, including an early return from a failed check, so later tests never reach
        // this stack object.
        KeyUploadService::install(&service);
        const auto uninstall = qScopeGuard([] { KeyUploadService::install(nullptr); });
        TestEnv env;
        AppWindows windows;
        PublicKeyDeliveryDialog& dialog = windows.keyDelivery();
        // The order matters. The first show, with sending not allowed, must leave the count at 0.
        // The second show, with sending allowed, must raise it to exactly 1.
        for (const bool allowed : {false, true}) {
            dialog.setOnlineAllowed(allowed);
            dialog.show();
            QCOMPARE(service.prepared, allowed ? 1 : 0);
            // Hiding lets the next iteration's show() be a fresh show of the window.
            dialog.hide();
        }
    }

    // Ending without a send: the way is set only by the local choice.
    void endsWithoutSending_data()
    {
        // Each row names how the window is ended, the result() it must report, and the export way
        // afterwards.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("way");
        QTest::newRow("local") << QStringLiteral("local") << 1 << QStringLiteral("local");
        // Cancel and the close box give result 2 and keep the preset "online". Only the local
        // choice changes the way and gives result 1.
        QTest::newRow("cancel") << QStringLiteral("cancel") << 2 << QStringLiteral("online");
        QTest::newRow("close box") << QStringLiteral("close") << 2 << QStringLiteral("online");
    }
    void endsWithoutSending()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(QString, way);
        // ScriptedPrompts records any message box. An empty events list at the end means ending
        // without a send asked nothing.
        ScriptedPrompts prompts;
        TestEnv env;
        AppWindows windows;
        PublicKeyDeliveryDialog& dialog = windows.keyDelivery();
        // The preset is "online", so the local row shows a change and the other rows show that
        // nothing changed.
        dialog.setExportWay(QStringLiteral("online"));
        dialog.show();
        if (how == QLatin1String("local"))
            dialog.localAction()->trigger();
        else if (how == QLatin1String("cancel"))
            dialog.cancelAction()->trigger();
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        QCOMPARE(dialog.exportWay(), way);
        QVERIFY(prompts.events.isEmpty());
    }

    // A send reads the settings as they are at that moment; a delivered key
    // ends the window with the office's answer, a failed send keeps it open
    // for another try.
    void sends_data()
    {
        // Each row gives the server path, whether the key counts as delivered, and the one message
        // the user must see.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QString>("message");
        QTest::newRow("answered") << QStringLiteral("/german") << true
                                  << QStringLiteral("Schlüssel empfangen");
        QTest::newRow("empty answer") << QStringLiteral("/empty") << true << QString();
        QTest::newRow("not found")
            << QStringLiteral("/notfound") << false
            << uploadFailureText(QStringLiteral("Der Server antwortete: 404 Not Found"));
        // The message box shows the reply's beginning, not 10 MiB of it.
        QString huge;
        // The expected text is 20 copies of the line with the final newline chopped, followed by
        // "\n\r[Antwort gekürzt]". Only the beginning of the large reply is shown.
        for (int i = 0; i < 20; ++i)
            huge += QStringLiteral("Zeile mit Text, immer wieder.\n");
        huge.chop(1);
        QTest::newRow("10 MiB answer")
            << QStringLiteral("/huge") << true << huge + QStringLiteral("\n\r[Antwort gekürzt]");
        QTest::newRow("refused") << QString() << false
                                 << uploadFailureText(
                                        QStringLiteral("Keine Verbindung zum Server."));
    }
    void sends()
    {
        QFETCH(QString, path);
        QFETCH(bool, delivered);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        TestEnv env;
        HttpKeyUploadService service;
        KeyUploadService::install(&service);
        const auto uninstall = qScopeGuard([] { KeyUploadService::install(nullptr); });
        // The upload URL is set after the service is installed and before the click, so the send
        // picks up this value.
        Settings::setUploadUrl(path.isEmpty()
                                   ? QStringLiteral("http://127.0.0.1:%1").arg(unusedPort())
                                   : m_server.base() + path);
        const QString keyFile = env.root() + QStringLiteral("/0123ABCD_pubkey.asc");
        {
            // The inner block closes the file before the dialog reads it, so the written key is
            // complete on disk.
            QFile file(keyFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("-----BEGIN PGP PUBLIC KEY BLOCK-----\nschluessel\n");
        }

        AppWindows windows;
        PublicKeyDeliveryDialog& dialog = windows.keyDelivery();
        dialog.setKeyFile(keyFile);
        dialog.setUid(QStringLiteral("  Dr. Test <test@praxis.test> \t"));
        // Starting from "local" makes a delivered send visible as a switch to "online", while a
        // failed send leaves "local".
        dialog.setExportWay(QStringLiteral("local"));
        dialog.setOnlineAllowed(true);
        dialog.show();
        dialog.onlineAction()->trigger();

        // Waiting for the answer: only cancelling is open, a busy cursor,
        // the window open.
        QVERIFY(dialog.isSending());
        for (QAction* action : {dialog.onlineAction(), dialog.localAction()})
            QVERIFY(!action->isEnabled());
        QVERIFY(dialog.cancelAction()->isEnabled());
        QVERIFY(QApplication::overrideCursor());
        QVERIFY(dialog.isVisible());

        // QTRY polls while processing events, for up to 60 seconds, until the reply or error has
        // been handled.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSending(), 60000);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(prompts.messages(), QStringList{message});
        QCOMPARE(dialog.isVisible(), !delivered);
        QCOMPARE(dialog.exportWay(),
                 delivered ? QStringLiteral("online") : QStringLiteral("local"));
        // After a delivery the recorded raw request is checked. Each expected field value follows
        // the blank line that ends its part header, and the file part carries the key's file name
        // and content.
        if (delivered) {
            QCOMPARE(dialog.result(), 1);
            // waitForRequest returns the number under which the server recorded the request. It
            // must be positive for a .raw file to exist.
            const int number = m_server.waitForRequest(path + QStringLiteral("/upload.php"));
            QVERIFY(number > 0);
            QFile raw(QDir(m_record).filePath(QStringLiteral("%1.raw").arg(number)));
            QVERIFY(raw.open(QIODevice::ReadOnly));
            const QByteArray request = raw.readAll();
            QVERIFY(request.contains("\r\n\r\ntst_1.0\r\n"));
            QVERIFY(request.contains("\r\n\r\nDr. Test <test@praxis.test>\r\n"));
            QVERIFY(request.contains("filename=\"0123ABCD_pubkey.asc\""));
            QVERIFY(request.contains("schluessel\n"));
        } else {
            // After a failure, online is enabled again for another try. Cancelling then ends with
            // result 2 and leaves the way unchanged.
            QVERIFY(dialog.onlineAction()->isEnabled());
            QVERIFY(dialog.cancelAction()->isEnabled());
            dialog.cancelAction()->trigger();
            QCOMPARE(dialog.result(), 2);
            QCOMPARE(dialog.exportWay(), QStringLiteral("local"));
        }
    }

    // Declared here and defined below the class.
    void cancelsARunningSend_data();
    void cancelsARunningSend();
};

void TestPublicKeyDelivery::cancelsARunningSend_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Abbrechen") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

// A reply that trickles in holds nobody: cancelling ends the send and the
// window, and nothing counts as sent.
void TestPublicKeyDelivery::cancelsARunningSend()
{
    QFETCH(QString, how);
    ScriptedPrompts prompts;
    TestEnv env;
    HttpKeyUploadService service;
    KeyUploadService::install(&service);
    const auto uninstall = qScopeGuard([] { KeyUploadService::install(nullptr); });
    // The row's name goes into the path, so each row's request is told apart on the trickling
    // server.
    const QString path = QStringLiteral("/trickle/") + how;
    Settings::setUploadUrl(m_server.base() + path);
    const QString keyFile = env.root() + QStringLiteral("/0123ABCD_pubkey.asc");
    QVERIFY(writeFile(keyFile, "-----BEGIN PGP PUBLIC KEY BLOCK-----\n"));

    AppWindows windows;
    PublicKeyDeliveryDialog& dialog = windows.keyDelivery();
    dialog.setKeyFile(keyFile);
    dialog.setExportWay(QStringLiteral("local"));
    dialog.setOnlineAllowed(true);
    dialog.show();
    // Waiting until the window is exposed lets the Escape key press reach a visible dialog.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.onlineAction()->trigger();
    // The test waits until the server has the request, so the cancel hits a transfer that is
    // really running.
    const int number = m_server.waitForRequest(path + QStringLiteral("/upload.php"));
    QVERIFY(number != 0);
    QVERIFY(dialog.isSending());

    if (how == QLatin1String("cancel"))
        dialog.cancelAction()->trigger();
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isSending());
    QCOMPARE(dialog.result(), 2);
    QCOMPARE(dialog.exportWay(), QStringLiteral("local"));
    QVERIFY(!QApplication::overrideCursor());
    // The server must report that this connection was closed. That shows cancelling stopped the
    // transfer and did not only hide the window.
    QVERIFY(m_server.waitForEvent(QStringLiteral("closed %1").arg(number)));
    QVERIFY(prompts.events.isEmpty());
}

// QTEST_MAIN creates the application object and runs each private slot in turn. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPublicKeyDelivery)
#include "tst_publickeydelivery.moc"
