/*
 * Paces loops on a wrapping millisecond counter: start sets mark, wait sleeps to the next
 * whole-interval boundary past mark and moves mark on by those intervals, and waitUntil sleeps
 * toward an absolute deadline.
 */
#include "engine/FramePacer.h"

#include "platform/Platform.h"

namespace varnel {

void FramePacer::start(Platform& platform)
{
    mark = platform.tickCount();
}

int FramePacer::wait(Platform& platform, int interval)
{
    platform.pumpEvents();
    if (interval <= 0) return 1;
    // Differences of the wrapping millisecond counter stay right across the wrap.
    uint32_t elapsed = platform.tickCount() - mark;
    uint32_t step = static_cast<uint32_t>(interval);
    if (elapsed < step) {
        platform.sleep(static_cast<int>(step - elapsed));
        mark += step;
        return 1;
    }
    // When late, with interval 50 and elapsed 120, n is 3, so it sleeps 30 ms and reports three
    // steps.
    uint32_t n = elapsed / step + 1;
    platform.sleep(static_cast<int>(n * step - elapsed));
    mark += n * step;
    return static_cast<int>(n);
}

void waitUntil(Platform& platform, uint32_t deadline)
{
    int32_t ahead = static_cast<int32_t>(deadline - platform.tickCount());
    if (ahead > 0) platform.sleep(ahead);
    platform.pumpEvents();
}

}  // namespace varnel
