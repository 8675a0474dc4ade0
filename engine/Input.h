#pragma once
// Input routing entry points used outside the event handlers.

namespace varnel {

class Engine;

// The right-click assignment ("RC_MODE"); also the Tab key.
void rightClickAction(Engine& engine);

// The right-click menu at the pointer, whatever the right-click assignment: a
// controller's Start. Nothing where a right click would not reach it (a screen over
// the story, a dialog, a choice that takes the right click itself).
void openRightClickMenu(Engine& engine);

}  // namespace varnel
