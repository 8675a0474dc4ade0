// The animated cursor reader on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "data/AniCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const varnel::AniReadResult r = varnel::readAniCursor(std::span<const uint8_t>(data, size));
    // A cursor the reader accepts must have at least one frame and a step timing for every step
    // frame, or the run traps.
    if (r.ok() && (r.cursor.frames.empty() || r.cursor.stepFrames.size() != r.cursor.stepMs.size())) __builtin_trap();
    return 0;
}
