#pragma once

class QAbstractScrollArea;

namespace OpaqueViewport {

// A style sheet that gives a scroll area its background takes the painting
// of that background away from the viewport, and Qt then counts the
// viewport as see-through: every change inside it repaints the group box
// and the window beneath as well. This has the viewport fill its background
// itself again, in the colour the sheet put into its palette, whenever the
// style (re)polishes it.
void keep(QAbstractScrollArea* area);

} // namespace OpaqueViewport
