#pragma once

#include <QString>

namespace DesktopOpener {

// Opens a file or folder with the desktop's program for it (xdg-open).
// True when it opened: xdg-open said so, or a viewer is still showing it
// after VerdictMs. A failure comes well within that time.
bool open(const QString& path);

inline constexpr int VerdictMs = 2500;

} // namespace DesktopOpener
