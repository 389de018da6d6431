// How a window runs its commands: one at a time, its results read before it
// goes, and nothing left behind when the window goes first.
#include "CommandWindow.h"
#include "ScriptedPrompts.h"

#include <QDialog>
#include <QPointer>
#include <QtTest>

namespace {

// Ends when told, or at once.
class TestCommand final : public CommandBase
{
public:
    // endsAtOnce picks the row: when true the command finishes inside begin(), otherwise only when
    // end() is called.
    TestCommand(Prompts& prompts, Runner& runner, CommandView& view, bool endsAtOnce,
                QObject* parent)
        : CommandBase(prompts, runner, view, parent), m_endsAtOnce(endsAtOnce)
    {
    }
    void end() { finish(); }
    // Exposes the protected dialogParent() so the test can check that boxes a command shows are
    // parented on the window.
    QWidget* parentOfBoxes() const { return dialogParent(); }

protected:
    void begin() override
    {
        // Finishing inside begin() means the callback has already run when runCommand returns,
        // which the first row checks right after the call.
        if (m_endsAtOnce)
            finish();
    }

private:
    bool m_endsAtOnce;
};

// Passes itself to CommandWindow as the widget that parents its commands and their boxes.
class TestWindow final : public QDialog, public CommandWindow<>
{
public:
    TestWindow() : CommandWindow(this) {}
};

} // namespace

class TestCommandWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneCommandAtATime_data()
    {
        QTest::addColumn<bool>("endsAtOnce");
        QTest::newRow("ends within start") << true;
        QTest::newRow("ends later") << false;
    }
    void oneCommandAtATime()
    {
        QFETCH(bool, endsAtOnce);
        ScriptedPrompts dialogs;
        TestWindow window;
        int finished = 0;
        bool aliveWhenFinished = false;
        TestCommand* made = window.makeCommand<TestCommand>(endsAtOnce);
        QCOMPARE(made->parent(), &window);
        QCOMPARE(made->parentOfBoxes(), &window);
        QPointer<TestCommand> first = made;
        // The callback notes whether the command still existed, so the command must outlive the
        // report of its results.
        QVERIFY(window.runCommand(first, [&] {
            ++finished;
            aliveWhenFinished = !first.isNull();
        }));
        if (!endsAtOnce) {
            QVERIFY(window.commandRunning());
            QPointer<TestCommand> second = window.makeCommand<TestCommand>(true);
            // A second start while one runs is refused: that command is deleted at once and its
            // callback never runs.
            QVERIFY(!window.runCommand(second, [&] { ++finished; }));
            QVERIFY(second.isNull());
            QVERIFY(window.commandRunning());
            QCOMPARE(finished, 0);
            made->end();
        }
        QCOMPARE(finished, 1);
        QVERIFY(aliveWhenFinished);
        QVERIFY(!window.commandRunning());
        // QTRY_VERIFY processes events until the pointer clears, so the finished command may be
        // deleted later from the event loop.
        QTRY_VERIFY(first.isNull());
        // The window is free for the next one.
        QVERIFY(window.runCommand(window.makeCommand<TestCommand>(true)));
    }

    void windowGoesWhileItsCommandRuns()
    {
        ScriptedPrompts dialogs;
        bool finished = false;
        QPointer<TestCommand> command;
        {
            TestWindow window;
            command = window.makeCommand<TestCommand>(false);
            // The window is destroyed at the end of this block while the command still runs; the
            // command must go with it, and later events must not run the callback.
            QVERIFY(window.runCommand(command, [&] { finished = true; }));
        }
        QVERIFY(command.isNull());
        QCoreApplication::processEvents();
        QVERIFY(!finished);
    }
};

QTEST_MAIN(TestCommandWindow)
#include "tst_commandwindow.moc"
