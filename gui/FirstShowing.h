#pragma once

class QWidget;

// Does ahead of time what a hidden window's first showing would do: polish,
// lay out, make the native window and draw once off screen, so its fonts,
// glyphs and the style's pictures are ready when the window is asked for.
void prepareFirstShowing(QWidget& window);
