#pragma once
// Pacing for animations and waits that run as loops inside one handler.

#include <cstdint>

namespace varnel {

class Platform;

// Waits out fixed intervals and reports how many have passed, so an animation
// that falls behind drops steps instead of slowing down.
struct FramePacer {
    uint32_t mark = 0;

    void start(Platform& platform);
    // Pumps pending events, then sleeps to the end of the current interval.
    // Returns the number of intervals that have passed (at least 1).
    int wait(Platform& platform, int interval);
};

// Sleeps until the tick counter reaches `deadline` (if it is still ahead), then
// pumps pending events.
void waitUntil(Platform& platform, uint32_t deadline);

}  // namespace varnel
