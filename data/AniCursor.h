#pragma once
// Animated cursor files (RIFF "ACON"): the header chunk "anih", optional "rate" and
// "seq " chunks, and the frames in a "LIST" "fram" as "icon" chunks, each a small
// icon or cursor file. Frames stored as device-independent bitmaps (1, 4, 8, 24 and
// 32 bits per pixel, with the AND mask) are read; this header knows only bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varnel {

struct CursorFrame {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint8_t> rgba;  // width x height, top row first, 4 bytes a pixel
};

struct AnimatedCursor {
    std::vector<CursorFrame> frames;
    // The animation: one entry per step, the frame shown and for how long.
    std::vector<int> stepFrames;
    std::vector<int> stepMs;
};

struct AniReadResult {
    AnimatedCursor cursor;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// Reads a whole file. Sizes, counts and offsets are checked against the bytes there
// are; a damaged file gives an error naming what is wrong, never a partial cursor.
AniReadResult readAniCursor(std::span<const uint8_t> bytes);

// Largest frame side accepted (the pointer shapes of desktops stay far below it).
inline constexpr int kMaxCursorSide = 256;

}  // namespace varnel
