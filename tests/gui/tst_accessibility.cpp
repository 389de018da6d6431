// The windows by keyboard and for a screen reader: what Tab reaches and in
// which order, the names a screen reader reads, and the questions whose
// Return must keep things as they are, asked through Qt's real box.
#include "AppWindows.h"
#include "DecryptFileCommand.h"
#include "KeyListModel.h"
#include "KeyManagerDialog.h"
#include "NewKeyDialog.h"
#include "OnlineSettingsDialog.h"
#include "OptionsDialog.h"
#include "PublicKeyDeliveryDialog.h"
#include "QtPrompts.h"
#include "ScriptedPrompts.h"
#include "ScriptedRunner.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "ToolboxWindow.h"
#include "X11.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// How a screen reader or the test names a control: a button by its text
// without the access key's "&", anything else by its object name.
QString nameOf(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().remove(QLatin1Char('&'));
    return widget->objectName();
}

// Shows the window, waits until it is on screen, then asks for it to become the active window and
// waits for that. It returns false if either wait times out. The keyboard tests need this, because
// key clicks go to the widget that has the focus, and a window that is not active has none.
bool activate(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The controls Tab visits from the one that has the focus, until it comes
// back there: the focus itself first.
QStringList tabCycle()
{
    QStringList visited;
    // The starting widget is kept as a pointer so the loop can tell when Tab has come back to it.
    QWidget* start = QApplication::focusWidget();
    // With no focus widget the list is empty, so the comparison with the expected cycle fails
    // instead of the test crashing.
    if (!start)
        return visited;
    visited.append(nameOf(start));
    // At most 30 Tab presses are made. A cycle that is longer than that, or that never returns to
    // the start, ends with the marker line below, and the comparison then shows where it went.
    for (int i = 0; i < 30; ++i) {
        // Each press goes to whichever widget holds the focus now. For example, from A, Tab gives
        // B, then C, then A again, and the result is A, B, C.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            return visited;
        visited.append(nameOf(QApplication::focusWidget()));
    }
    visited.append(QStringLiteral("... no way back"));
    return visited;
}

// A command view for a test with no window: it offers no parent for dialogs and ignores busy
// changes.
struct PlainView : CommandView
{
    QWidget* dialogParent() const override { return nullptr; }
    void setBusy(bool, JobSpec::Kind) override {}
};

// What Qt's box showed and which button Return pressed.
struct SeenBox
{
    QString text;
    QString defaultButton;
    QStringList buttons;
};

// Answers the next message box with a real Return once it is up.
void pressReturnInNextBox(SeenBox* seen)
{
    // The timer has no parent and deletes itself once it has handled a box. It is started before
    // the call that asks the question, so it is already ticking when the box appears.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks do nothing while the active modal widget is not a message box or is not visible
        // yet.
        if (!box || !box->isVisible())
            return;
        // Stopping first means the lambda answers one box only. It uses deleteLater because the
        // timer is still running its own slot at this point, and the connection dies with it.
        poll->stop();
        poll->deleteLater();
        seen->text = box->text();
        // With no default button the field stays empty, so the check that it is "Nein" fails.
        seen->defaultButton = box->defaultButton() ? nameOf(box->defaultButton()) : QString();
        const QList<QAbstractButton*> buttons = box->buttons();
        for (const QAbstractButton* button : buttons)
            seen->buttons.append(nameOf(button));
        // A real Return key press, which the box turns into a press of its default button.
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start();
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // The key directory inside the environment's GnuPG folder, rebuilt for each test.
    QString m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // Skips every test in the class, since all of them show windows.
        if (!X11::available())
            QSKIP("needs an X server");
    }

    void init()
    {
        // A new environment for each test; cleanup drops it again, so no files carry over from one
        // test to the next.
        m_env = std::make_unique<TestEnv>();
        m_home = m_env->gnupgDir() + QStringLiteral("/keys");
        QVERIFY(QDir().mkpath(m_home));
        // Only the owner may read, write and enter the key directory, which GnuPG expects of a
        // home directory.
        QVERIFY(QFile::setPermissions(m_home, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        QVERIFY(TestKeys::copyHome(m_home));
        // Points the program's settings at this key directory.
        m_env->writeGnuIni(m_home);
    }

    void cleanup() { m_env.reset(); }

    // Tab reaches every button of a window, in the order they stand.
    void tabReachesEveryButton_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("cycle");
        QTest::newRow("new key form")
            << "new key" << QStringList{"userIdEdit",          "nameEdit",     "emailEdit",
                                        "emailRepeatEdit",     "passwordEdit", "passwordRepeatEdit",
                                        "Schlüssel erstellen", "Schließen"};
        // "Öffentliche Schlüssel" is greyed out while they are on display.
        QTest::newRow("key window") << "keys"
                                    << QStringList{"keyTable",
                                                   "infoMemo",
                                                   "Schließen",
                                                   "Neuer Schlüssel",
                                                   "Private Schlüssel",
                                                   "Schlüssel importieren",
                                                   "Exportverzeichnis öffnen"};
        QTest::newRow("save or send")
            << "delivery"
            << QStringList{"Online versenden", "Auf Datenträger speichern", "Abbrechen"};
    }
    // Picks the window from the row's tag. Any tag other than "new key" or "keys" opens the
    // delivery dialog.
    void tabReachesEveryButton()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, cycle);
        ScriptedPrompts dialogs;
        AppWindows windows;
        QWidget* shown = nullptr;
        if (window == QLatin1String("new key")) {
            shown = &windows.newKey();
        } else if (window == QLatin1String("keys")) {
            shown = &windows.keyManager();
        } else {
            PublicKeyDeliveryDialog& delivery = windows.keyDelivery();
            delivery.setKeyFile(m_home + QStringLiteral("/export/0123ABCD_pubkey.asc"));
            // The first expected stop is the online button, and this is what lets it take part.
            delivery.setOnlineAllowed(true);
            shown = &delivery;
        }
        QVERIFY(activate(*shown));
        // The key window is only checked once its key listing has finished, because the table and
        // its buttons change while it runs.
        if (window == QLatin1String("keys"))
            QTRY_VERIFY(!windows.keyManager().listingPending());
        QCOMPARE(tabCycle(), cycle);
        // No prompt may have come up. value(0) yields an empty event when there is none, so the
        // message line cannot run past the end of the list.
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // The names a screen reader reads for controls that show no text of
    // their own, and the proxy password as a password.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("toolbox: new key") << "toolbox"
                                          << "newKeyButton"
                                          << "Schlüssel erstellen (Strg+N)";
        QTest::newRow("toolbox: keys") << "toolbox"
                                       << "keyManagerButton"
                                       << "Schlüsselverwaltung (Strg+V)";
        QTest::newRow("toolbox: options") << "toolbox"
                                          << "optionsButton"
                                          << "Einstellungen (Strg+O)";
        QTest::newRow("toolbox: decrypt") << "toolbox"
                                          << "decryptButton"
                                          << "Datei entschlüsseln (Strg+D)";
        QTest::newRow("toolbox: close") << "toolbox"
                                        << "closeButton"
                                        << "Toolbox schließen (Strg+X))";
        QTest::newRow("options: key folder") << "options"
                                             << "chooseHomeFolderButton"
                                             << "Verzeichnis wählen ... (Schlüsselverzeichnis)";
        QTest::newRow("options: output folder")
            << "options"
            << "chooseOutputFolderButton"
            << "Verzeichnis wählen ... (Standard - Ausgabeverzeichnis)";
        QTest::newRow("online: proxy password") << "online"
                                                << "ProxyPasswort"
                                                << "Proxy-Passwort";
        QTest::newRow("key grid") << "keys"
                                  << "keyTable"
                                  << "Schlüsselliste - Öffentliche Schlüssel";
    }
    // Unlike the Tab test, the window is only shown, not activated, because the names read here do
    // not depend on the focus.
    void accessibleNames()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        ScriptedPrompts dialogs;
        AppWindows windows;
        QWidget* shown = nullptr;
        if (window == QLatin1String("toolbox"))
            shown = &windows.toolbox();
        else if (window == QLatin1String("options"))
            shown = &windows.options();
        else if (window == QLatin1String("online"))
            shown = &windows.onlineSettings();
        else
            shown = &windows.keyManager();
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        if (window == QLatin1String("keys"))
            QTRY_VERIFY(!windows.keyManager().listingPending());
        // The control is found by its object name anywhere below the window.
        auto* widget = shown->findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), name);

        if (control == QLatin1String("ProxyPasswort")) {
            // The cast relies on this control being a line edit.
            auto* field = static_cast<QLineEdit*>(widget);
            // After real text is typed, the field must report itself as a password edit, and its
            // value must not contain that text.
            field->setText(QStringLiteral("geheim"));
            QVERIFY(reader->state().passwordEdit);
            QVERIFY(!reader->text(QAccessible::Value).contains(QLatin1String("geheim")));
        }
        if (control == QLatin1String("keyTable")) {
            // The columns say what they hold, the icon of a key in words.
            QAccessibleTableInterface* table = reader->tableInterface();
            QVERIFY(table);
            QCOMPARE(table->columnDescription(KeyListModel::IconColumn),
                     QStringLiteral("Schlüsselart"));
            QCOMPARE(table->columnDescription(KeyListModel::LineColumn),
                     QStringLiteral("Zeile der Schlüsselliste"));
            const KeyListModel* rows = windows.keyManager().gridModel();
            // Finds the first model row whose line starts with "pub". If there is none, the check
            // below fails before cellAt is reached.
            int pub = 0;
            while (pub < rows->rowCount() && !rows->line(pub).startsWith(QLatin1String("pub")))
                ++pub;
            QVERIFY(pub < rows->rowCount());
            // The model's row number is used as the accessible table's row, so the two have to
            // line up.
            QAccessibleInterface* icon = table->cellAt(pub, KeyListModel::IconColumn);
            QVERIFY(icon);
            QCOMPARE(icon->text(QAccessible::Name), QStringLiteral("Öffentlicher Schlüssel"));
        }
        QVERIFY2(dialogs.events.isEmpty(), qPrintable(dialogs.events.value(0).text));
    }

    // Each question whose "Ja" gives something up for good, in Qt's own box:
    // Return answers Nein, and nothing runs.
    void questionsDefaultToNein_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("overwrite a decrypted file") << "overwrite";
        QTest::newRow("delete a key pair") << "delete";
    }
    void questionsDefaultToNein()
    {
        QFETCH(QString, question);
        // The question must reach Qt's own message box, so Prompts::current() may not be the
        // scripted one here.
        QVERIFY(!dynamic_cast<ScriptedPrompts*>(&Prompts::current()));
        AppWindows windows;
        // The runner records every job started; the last check demands that it recorded none.
        std::unique_ptr<ScriptedRunner> runner;
        SeenBox seen;
        QString expected;
        if (question == QLatin1String("overwrite")) {
            // Sets up an output file that already exists with the content "alt", next to the
            // encrypted source, so that decrypting it has to ask before overwriting.
            const QString outDir = m_env->root() + QStringLiteral("/Ausgabe");
            QVERIFY(QDir().mkpath(outDir));
            QVERIFY(writeFile(outDir + QStringLiteral("/Befund.pdf"), "alt"));
            QVERIFY(writeFile(m_env->root() + QStringLiteral("/Befund.pdf.gpg"), "verschlüsselt"));
            runner = std::make_unique<ScriptedRunner>();
            PlainView view;
            DecryptFileCommand command(Prompts::current(), *runner, view,
                                       GpgCommands(m_env->progDir(), m_home),
                                       {m_env->root() + QStringLiteral("/Befund.pdf.gpg"), outDir,
                                        QStringLiteral("Befund.pdf"), false});
            QSignalSpy finished(&command, &CommandBase::finished);
            // Armed before start, because the question comes up during the command.
            pressReturnInNextBox(&seen);
            command.start();
            // finished may already have fired inside start, so the count is checked before waiting
            // up to 20 seconds.
            QVERIFY(finished.size() == 1 || finished.wait(20000));
            expected = QStringLiteral("Die Datei\n%1/Befund.pdf\ngibt es schon. Soll sie "
                                      "überschrieben werden?")
                           .arg(QDir::toNativeSeparators(outDir));
            // The old content must still be there after Return was pressed.
            QVERIFY(readFile(outDir + QStringLiteral("/Befund.pdf")) == "alt");
        } else {
            KeyManagerDialog& keys = windows.keyManager();
            keys.show();
            QVERIFY(QTest::qWaitForWindowExposed(&keys));
            // The delete question needs a secret key line, so the listing is switched to secret
            // keys and the test waits until it is complete.
            keys.showSecretKeys();
            QTRY_VERIFY(!keys.listingPending());
            const QString key = TestKeys::keyIdNoPass();
            const QStringList& lines = keys.gridModel()->lines();
            int sec = 0;
            // Looks for the "sec" line of the key without a passphrase.
            while (sec < lines.size() &&
                   !(lines.at(sec).startsWith(QLatin1String("sec")) && lines.at(sec).contains(key)))
                ++sec;
            QVERIFY(sec < lines.size());
            keys.pointAtRow(sec);
            // Pointing at the row and then releasing the left button selects it, as a click on the
            // grid would.
            keys.releaseOnGrid(Qt::LeftButton, QPoint());
            QCOMPARE(keys.selectedKey(), key);
            runner = std::make_unique<ScriptedRunner>();
            pressReturnInNextBox(&seen);
            keys.deleteKeyPair();
            QTRY_VERIFY_WITH_TIMEOUT(!keys.commandRunning(), 20000);
            // Built from the selection after the command, which shows that the selection outlived
            // the question.
            expected = QStringLiteral("Soll dieser Schlüssel wirklich gelöscht werden?\n%1 "
                                      "(Schlüssel-ID %2)")
                           .arg(keys.selectedUserId(), key);
            QVERIFY(keys.selectedUserId().contains(QLatin1String(TestKeys::NoPassEmail)));
        }
        QCOMPARE(seen.text, expected);
        // The box must offer exactly Ja and then Nein, in that order.
        QCOMPARE(seen.buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
        QCOMPARE(seen.defaultButton, QStringLiteral("Nein"));
        // Both branches create a runner, so it is set here. An empty list means no GnuPG job was
        // started.
        QCOMPARE(jobTexts(runner->started), QStringList());
    }
};

// Builds the application and runs each private slot as a test, with init before it and cleanup
// after it.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
