#pragma once

#include <QList>
#include <QPointer>
#include <QRect>

class QWidget;

namespace WindowPlacement {

// The available geometry of the screen that shows `widget` (or the primary
// screen); an invalid rectangle when there is none.
QRect workArea(const QWidget* widget = nullptr);

// Centres a window on the work area of its screen, as the program's dialogs
// open.
void centreOnScreen(QWidget* window);

// Moves a top-level window in or out of the band of always-on-top windows,
// keeping it where it is and visible as it was.
void setStaysOnTop(QWidget* window, bool onTop);

// Windows that stay on top would cover a terminal; for the lifetime of this
// object they step back, and return afterwards.
class TopmostPause
{
public:
    TopmostPause();
    ~TopmostPause();
    TopmostPause(const TopmostPause&) = delete;
    TopmostPause& operator=(const TopmostPause&) = delete;

private:
    QList<QPointer<QWidget>> m_windows;
};

} // namespace WindowPlacement
