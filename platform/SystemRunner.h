#pragma once

#include "Job.h"

// The program's runner: captured runs, gpg in a visible terminal (xterm by
// default, see Terminal) and opening with the desktop (xdg-open). On Windows
// gpg runs in a console window of its own and the shell opens ("open").
class SystemRunner final : public Runner
{
public:
    Job* start(const JobSpec& spec, QObject* parent) override;
};

// The windows where gpg waits for the user: the terminals (on Windows the
// consoles) of the interactive runs under way.
namespace AskingWindows {
// Raises and activates each of them; false when there is none.
bool bringToFront();
} // namespace AskingWindows

namespace Opening {
// An opener still running after this long has found a program that is
// showing the file; a failure comes well within that time.
inline constexpr int VerdictMs = 2500;
} // namespace Opening
