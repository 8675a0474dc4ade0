#pragma once
// The game controller's side of the 55 ms timer.

namespace varnel {

class Engine;

// A D-pad direction or stick held repeats its arrow key as a held key does: after
// about 0.4 s, then every other tick.
void padRepeatTick(Engine& engine);

}  // namespace varnel
