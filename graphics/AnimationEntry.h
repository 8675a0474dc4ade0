#pragma once
// The animation entry of "vn_anim.vrl" and "vn_anim2.vrl": a header, five frame
// arrays, JPEG frame data and an optional ZERE sound track, all little-endian with
// offsets from the start of the entry. Reading checks every size and offset against
// the entry, so a damaged entry is refused instead of read past.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel {

constexpr size_t kAnimationHeaderSize = 24;

struct AnimationFrame {
    int16_t type = 0;  // 0 key frame, 1 partial frame, 2 catch-up record, other: nothing
    int16_t x = 0;
    int16_t y = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct AnimationEntry {
    uint32_t interval = 0;  // milliseconds per frame
    uint32_t width = 0;     // half-frame size of the enlarged kind
    uint32_t height = 0;
    uint32_t soundSize = 0;  // 0: silent
    uint32_t soundOffset = 0;
    std::vector<AnimationFrame> frames;
};

// The header and frame table; no value (and `problem` says why) when the entry is
// shorter than they are or a frame's data or the sound lie outside the entry.
std::optional<AnimationEntry> ParseAnimationEntry(std::span<const uint8_t> bytes, std::string& problem);

// The data of frame `index`; the entry was checked by ParseAnimationEntry.
std::span<const uint8_t> FrameData(std::span<const uint8_t> bytes, const AnimationFrame& frame);

// Builds an entry: the frames' data follow the table in order, the sound last.
std::vector<uint8_t> BuildAnimationEntry(const AnimationEntry& layout, const std::vector<std::vector<uint8_t>>& frameData,
                                         std::span<const uint8_t> sound);

}  // namespace varnel
