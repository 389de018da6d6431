#pragma once

#include <QString>
#include <QStringList>

// Driving real X windows in tests (Xvfb, xdotool).
namespace X11 {

// Whether an X server is reachable (DISPLAY set and answering).
bool available();
// Runs xdotool with the arguments; true on exit code 0.
bool xdotool(const QStringList& args, QString* output = nullptr);
// Waits (processing events) until a window whose title is `title` exists;
// returns its window id or an empty text after `timeoutMs`.
QString waitForWindow(const QString& title, int timeoutMs = 15000);
// Focuses the window and types `text` followed by Return.
bool typeLine(const QString& windowId, const QString& text);
// Focuses the window and presses one key, xdotool's name ("ctrl+c").
bool pressKey(const QString& windowId, const QString& key);

} // namespace X11
