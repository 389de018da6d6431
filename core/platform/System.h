#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Small platform answers the windows need.
namespace System {

// Number of running processes (all users) whose program file is named
// `exeName`, compared without regard to case; 0 when /proc cannot be read.
int ProcessCount(const QString& exeName);

// Online when a network interface other than loopback is up, running and
// has an address.
bool IsOnline();

// The available geometry of the screen that shows `widget` (or the primary
// screen); an invalid rectangle when there is none.
QRect workArea(const QWidget* widget = nullptr);

// Centres a window on the work area of its screen, as the program's dialogs
// open.
void centreOnScreen(QWidget* window);

// Moves a top-level window in or out of the band of always-on-top windows,
// keeping it where it is and visible as it was.
void setStaysOnTop(QWidget* window, bool onTop);

} // namespace System
