#pragma once
// The engine's record of the credit rolls: which one runs, where it is, and the requests
// the quit confirmation leaves for it. Nothing of it is saved.

namespace varnel {

enum class RollKind { None, Roll, ScrollingCredits, Ending };

struct RollState {
    RollKind kind = RollKind::None;  // the roll running, or the last one run
    bool running = false;
    // The staff-roll script's line being run (1-based); the credit line at the top of the
    // scrolling window or of the ending roll's strip.
    int line = 0;
    bool stopRequest = false;
    bool pauseRequest = false;
};

}  // namespace varnel
