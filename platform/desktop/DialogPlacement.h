#pragma once
// Where the engine's own modal dialogs open.

class QWidget;

namespace varnel {

// Moves `dialog` so that it stands centred over `parent`, pulled back inside the
// parent's screen (its available area) where centring would push it off the right
// or bottom edge, and never left of or above the origin. Without a parent the
// dialog is left where the window system puts it.
void placeOverParent(QWidget& dialog, const QWidget* parent);

}  // namespace varnel
