#pragma once

#include "CommandRunner.h"

#include <functional>

class QWidget;

// The one way a user's command runs. A second command is refused while a
// terminal run waits (its window is still modal to the user); a settings or
// file error that leaves the command is shown in the application's error
// box instead of escaping into Qt's event handling.
namespace UserCommand {

void run(QWidget* window, const std::function<void()>& command);

// `command` of `window` guarded as above, for connecting to a signal.
template <class Window> std::function<void()> guarded(Window* window, void (Window::*command)())
{
    return [window, command] { run(window, [window, command] { (window->*command)(); }); };
}

// An interactive gpg run: windows that stay on top step back meanwhile.
RunResult runInTerminal(const Command& command);

// Shows a wait cursor while a captured run or an opening is under way.
void installBusyCursor();

} // namespace UserCommand
