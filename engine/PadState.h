#pragma once
// What the game controller holds right now, as the engine has taken it: the sticks and
// triggers turned into held arrow keys, a held skip and one backlog step per push.

#include <array>

namespace varnel {

struct PadState {
    // Left stick as the arrow keys Left, Right, Up, Down.
    std::array<bool, 4> stickArrows{};
    // D-pad as the arrow keys Left, Right, Up, Down.
    std::array<bool, 4> dpadArrows{};
    // The right stick pushed up (-1) or down (1) past its threshold; 0 at rest. One
    // backlog step per push: it must come back before it steps again.
    int rightStick = 0;
    std::array<bool, 2> triggers{};  // left, right: held past the threshold
    bool skipHeld = false;           // a trigger holds skipping (Ctrl)
    bool confirmHeld = false;        // A is down
    // The arrow held last (0-3 as above, -1 none) and the timer ticks it has been held.
    int repeatArrow = -1;
    int repeatTicks = 0;
    // Garbage from a controller (an unknown button or axis): traced once.
    bool garbageTraced = false;
};

}  // namespace varnel
