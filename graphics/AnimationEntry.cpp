/*
 * Reads, bounds-checks and writes animation entries. ParseAnimationEntry decodes the fixed header
 * and the five parallel frame arrays, FrameData cuts one frame's bytes out, and
 * BuildAnimationEntry lays out an entry of the same shape from frame data and a sound. All values
 * are little-endian, and every offset counts from the entry's start.
 */
#include "graphics/AnimationEntry.h"

#include <algorithm>

namespace varnel {

namespace {

uint32_t u32(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

int16_t i16(std::span<const uint8_t> b, size_t at)
{
    // The sign comes from the 16-bit value, so bytes FF FF read as -1.
    return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) out[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

void put16(std::vector<uint8_t>& out, size_t at, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    out[at] = static_cast<uint8_t>(u);
    out[at + 1] = static_cast<uint8_t>(u >> 8);
}

// Checks offset + size <= total without forming the sum, so values near 2^32 cannot wrap. Example:
// total 100, offset 90 and size 20 fail because 20 > 10.
bool inside(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

}  // namespace

std::optional<AnimationEntry> ParseAnimationEntry(std::span<const uint8_t> bytes, std::string& problem)
{
    problem.clear();
    if (bytes.size() < kAnimationHeaderSize) {
        problem = "entry of " + std::to_string(bytes.size()) + " bytes is shorter than its header";
        return std::nullopt;
    }
    const uint32_t count = u32(bytes, 0);
    // 14 bytes of table per frame; the comparison is done in 64 bits.
    if (static_cast<uint64_t>(count) * 14 > bytes.size() - kAnimationHeaderSize) {
        problem = "frame table of " + std::to_string(count) + " frames runs past the entry";
        return std::nullopt;
    }
    AnimationEntry e;
    // Header layout: the count at 0, then interval, width, height, sound size and sound offset at
    // 4, 8, 12, 16 and 20.
    e.interval = u32(bytes, 4);
    e.width = u32(bytes, 8);
    e.height = u32(bytes, 12);
    e.soundSize = u32(bytes, 16);
    e.soundOffset = u32(bytes, 20);
    if (e.soundSize != 0 && !inside(e.soundOffset, e.soundSize, bytes.size())) {
        problem = "sound track lies outside the entry";
        return std::nullopt;
    }
    const size_t n = count;
    e.frames.resize(n);
    // The table is five arrays of n entries each, not n records. With n = 3, types sit at 24..29,
    // x at 30..35, y at 36..41, offsets at 42..53 and sizes at 54..65.
    for (size_t p = 0; p < n; ++p) {
        AnimationFrame& f = e.frames[p];
        f.type = i16(bytes, kAnimationHeaderSize + 2 * p);
        f.x = i16(bytes, kAnimationHeaderSize + 2 * n + 2 * p);
        f.y = i16(bytes, kAnimationHeaderSize + 4 * n + 2 * p);
        f.offset = u32(bytes, kAnimationHeaderSize + 6 * n + 4 * p);
        f.size = u32(bytes, kAnimationHeaderSize + 10 * n + 4 * p);
        // Only bounds are checked: frames may overlap the table or each other, and a size of zero
        // is accepted.
        if (!inside(f.offset, f.size, bytes.size())) {
            problem = "frame " + std::to_string(p) + " points outside the entry";
            return std::nullopt;
        }
    }
    return e;
}

std::span<const uint8_t> FrameData(std::span<const uint8_t> bytes, const AnimationFrame& frame)
{
    // Returns an empty span instead of reading past the entry.
    if (!inside(frame.offset, frame.size, bytes.size())) return {};
    return bytes.subspan(frame.offset, frame.size);
}

std::vector<uint8_t> BuildAnimationEntry(const AnimationEntry& layout, const std::vector<std::vector<uint8_t>>& frameData,
                                         std::span<const uint8_t> sound)
{
    const size_t n = layout.frames.size();
    // Offsets and sizes in `layout` are ignored; each frame's data is placed right after the
    // previous one, starting at the end of the table.
    const size_t table = kAnimationHeaderSize + 14 * n;
    size_t total = table + sound.size();
    for (const auto& d : frameData) total += d.size();
    std::vector<uint8_t> out(total, 0);
    put32(out, 0, static_cast<uint32_t>(n));
    put32(out, 4, layout.interval);
    put32(out, 8, layout.width);
    put32(out, 12, layout.height);
    size_t at = table;
    for (size_t p = 0; p < n; ++p) {
        const AnimationFrame& f = layout.frames[p];
        const std::vector<uint8_t> empty;
        // Frames beyond frameData get no data: size 0 at the current offset.
        const auto& d = p < frameData.size() ? frameData[p] : empty;
        put16(out, kAnimationHeaderSize + 2 * p, f.type);
        put16(out, kAnimationHeaderSize + 2 * n + 2 * p, f.x);
        put16(out, kAnimationHeaderSize + 4 * n + 2 * p, f.y);
        put32(out, kAnimationHeaderSize + 6 * n + 4 * p, static_cast<uint32_t>(at));
        put32(out, kAnimationHeaderSize + 10 * n + 4 * p, static_cast<uint32_t>(d.size()));
        std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        at += d.size();
    }
    // Without a sound, both sound fields stay 0, which marks the entry silent.
    if (!sound.empty()) {
        put32(out, 16, static_cast<uint32_t>(sound.size()));
        put32(out, 20, static_cast<uint32_t>(at));
        std::copy(sound.begin(), sound.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

}  // namespace varnel
