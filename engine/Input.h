#pragma once
// Input routing entry points used outside the event handlers.

namespace varnel {

class Engine;

// The right-click assignment ("RC_MODE"); also the Tab key.
void rightClickAction(Engine& engine);

}  // namespace varnel
