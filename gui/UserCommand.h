#pragma once

#include "Job.h"
#include "OpenFailure.h"

#include <functional>

class QWidget;

// How the windows run their commands. A settings or file error that leaves
// a handler is shown in the application's error box instead of escaping
// into Qt's event handling.
namespace UserCommand {

void run(QWidget* window, const std::function<void()>& command);

// `command` of `window` guarded as above, for connecting to a signal.
template <class Window> std::function<void()> guarded(Window* window, void (Window::*command)())
{
    return [window, command] { run(window, [window, command] { (window->*command)(); }); };
}

// While a command's child runs, every window of the program takes no input,
// so what the user sees stays modal without a nested event loop: a second
// command, a drop or a hot key is refused. A captured run or an opening
// shows the wait cursor; for a terminal, windows that stay on top step back.
void setBusy(bool busy, JobSpec::Kind kind);
bool isBusy();
// Whether gpg waits in its terminal (on Windows its console) for the user.
bool isWaitingForTerminal();

// Opens a file or folder with the desktop's program as a command of
// `window`; a failure is told with the path and, where known, why.
void openWithDesktop(QWidget* window, const QString& path, OpenFailure::Target target);

// The program is ending: windows closing now ask nothing.
void endProgram();
bool isEnding();

} // namespace UserCommand
