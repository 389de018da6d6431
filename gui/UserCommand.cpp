/*
 * Keeps one shared busy state that greys every visible window while a command's child runs. It
 * also traps errors that escape window commands and holds a process-wide ending flag. Busy and
 * release calls must pair by kind: each busy call raises a depth count plus either a terminal
 * count or a wait-cursor count, and the release lowers the same ones. Only the outermost busy call
 * disables windows and saves the focus; only the last release re-enables them and restores it.
 */
#include "UserCommand.h"

#include "CommandWindow.h"
#include "KeyCommands.h"
#include "Prompts.h"
#include "SettingsError.h"
#include "SystemRunner.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// While gpg waits in its terminal every window of the program is greyed; a
// click on one brings the terminal forward, where the user is wanted.
class TerminalFinder final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Non-client presses count too, so a click on the title bar of a greyed window also raises
        // the terminal.
        if ((event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::NonClientAreaMouseButtonPress) &&
            watched->isWidgetType() && !static_cast<QWidget*>(watched)->isEnabled())
            AskingWindows::bringToFront();
        return false;
    }
};

struct BusyState
{
    int depth = 0;
    int cursors = 0;
    // Guarded pointers: a window destroyed while disabled is skipped on release.
    QList<QPointer<QWidget>> disabled;
    // Disabling takes the focus away; it comes back with the input.
    QPointer<QWidget> focus;
    int terminals = 0;
    std::unique_ptr<WindowPlacement::TopmostPause> pause;
    std::unique_ptr<TerminalFinder> finder;
};

BusyState& busyState()
{
    static BusyState state;
    return state;
}

} // namespace

namespace UserCommand {

void run(QWidget* window, const std::function<void()>& command)
{
    try {
        command();
    } catch (const SettingsError& error) {
        Prompts::current().error(window, error.message());
    } catch (const std::exception& error) {
        Prompts::current().error(window, QString::fromUtf8(error.what()));
    }
}

void setBusy(bool busy, JobSpec::Kind kind)
{
    BusyState& state = busyState();
    // Without a QApplication only the counters move, so isBusy and isWaitingForTerminal still
    // report correctly.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (busy) {
        // Counted first: the windows learn why they are disabled from it.
        if (kind == JobSpec::Kind::Terminal) {
            // Only the first terminal starts the topmost pause and installs the finder; a nested
            // second terminal just counts.
            if (state.terminals++ == 0 && gui) {
                state.pause = std::make_unique<WindowPlacement::TopmostPause>();
                state.finder = std::make_unique<TerminalFinder>();
                qApp->installEventFilter(state.finder.get());
            }
        } else if (gui) {
            ++state.cursors;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        if (state.depth++ == 0 && gui) {
            state.focus = QApplication::focusWidget();
            const QList<QWidget*> windows = QApplication::topLevelWidgets();
            for (QWidget* window : windows) {
                if (window->isVisible() && window->isEnabled()) {
                    window->setEnabled(false);
                    state.disabled.append(window);
                }
            }
        }
        return;
    }
    // A release with nothing busy is ignored, so an unmatched call cannot drive the counters below
    // zero.
    if (state.depth == 0)
        return;
    if (kind == JobSpec::Kind::Terminal) {
        if (state.terminals > 0 && --state.terminals == 0) {
            state.pause.reset();
            state.finder.reset();
        }
    } else if (state.cursors > 0) {
        --state.cursors;
        QApplication::restoreOverrideCursor();
    }
    if (--state.depth == 0) {
        for (const QPointer<QWidget>& window : std::as_const(state.disabled)) {
            if (window)
                window->setEnabled(true);
        }
        state.disabled.clear();
        QWidget* focus = state.focus.data();
        state.focus.clear();
        // Focus returns only if nothing else took it meanwhile and the widget can still accept it.
        if (focus != nullptr && focus->isVisible() && focus->isEnabled() &&
            QApplication::focusWidget() == nullptr)
            focus->setFocus(Qt::OtherFocusReason);
    }
}

bool isWaitingForTerminal()
{
    return busyState().terminals > 0;
}

bool isBusy()
{
    return busyState().depth > 0;
}

namespace {
// Set by endProgram and never cleared.
bool ending = false;
}

void openWithDesktop(QWidget* window, const QString& path, OpenFailure::Target target)
{
    // The view lasts as long as the command.
    auto* view = new CommandWindow<>(window);
    // A fresh view has no running command, so runCommand always starts this one, and the finished
    // callback later deletes the view.
    view->runCommand(view->makeCommand<OpenWithDesktopCommand>(path, target),
                     [view] { delete view; });
}

void endProgram()
{
    ending = true;
}

bool isEnding()
{
    return ending;
}

} // namespace UserCommand
