#pragma once

#include "CommandRunner.h"

// Interactive run in a visible terminal titled with the program's path, for
// gpg runs that ask the user. The caller waits while the event loop keeps
// turning (polled every 100 ms), until the program ends or the application
// is asked to end. `lines` stays empty: the output is the user's to read.
// NotStarted when the terminal or the program cannot be started; Crashed
// also when the user closed the terminal before the program reported.
RunResult runInTerminal(const Command& command);

namespace TerminalRun {
// True while a terminal run waits; a second command must not start then.
bool isWaiting();
} // namespace TerminalRun
