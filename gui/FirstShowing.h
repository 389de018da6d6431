#pragma once

#include <functional>

class QWidget;
class QWindow;

// Does ahead of time what a hidden window's first showing would do: polish,
// lay out, make the native window and draw once off screen, so its fonts, the
// glyphs of its words and the style's pictures are ready when the window is
// asked for.
void prepareFirstShowing(QWidget& window);

// Runs `task` once `window` has drawn itself on screen for the first time:
// for work the user need not wait for before seeing the window.
void afterFirstDrawing(QWindow* window, std::function<void()> task);
