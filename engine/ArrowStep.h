#pragma once
// Arrow keys over a screen of things to point at (gallery items, recollection cells,
// click-map areas, config controls, flowchart rows): the pointer jumps to the next
// thing in the arrow's direction and the screen's own hover lights it, so Enter (or a
// controller's A) then clicks it as the mouse would.

#include <span>

#include "graphics/Surface.h"
#include "platform/Platform.h"

namespace varnel {

class Engine;

// The target an arrow key moves to. `current` is the target the pointer is on (-1 for
// none; then the move starts from the pointer at x, y). The nearest target whose centre
// lies in the arrow's direction (no more than twice as far sideways as ahead) wins,
// sideways distance counting double; with none that way the pointer stays. Off every
// target, an arrow with nothing its way takes the nearest target; -1 comes back only
// when there is no target at all. Keys other than the four arrows return `current`.
int arrowStep(std::span<const Rect> targets, int current, int x, int y, Key key);

// The target under the point, the first in order; -1 for none.
int targetAt(std::span<const Rect> targets, int x, int y);

// Moves the pointer to the middle of a rectangle as the player's mouse would, both
// on the platform and in the engine's own record of it.
void pointAt(Engine& engine, const Rect& target);

}  // namespace varnel
