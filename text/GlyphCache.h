#pragma once
// The cells of characters already rendered, so the font engine runs once per
// character. Keyed by the character code alone: every font change empties it.

#include <array>
#include <cstdint>
#include <vector>

namespace varnel {

constexpr int kGlyphCellWidth = 32;
constexpr int kGlyphCellHeight = 35;
constexpr int kGlyphCellBytes = kGlyphCellWidth * kGlyphCellHeight;  // 1120
constexpr int kGlyphCacheLimit = 1000;

// One byte of coverage per pixel (0 transparent, 255 opaque), row-major, stride 32.
using GlyphCell = std::array<uint8_t, kGlyphCellBytes>;

struct GlyphCacheEntry {
    uint32_t code = 0;
    GlyphCell cell{};
};

struct GlyphCache {
    // In order of first rendering; never replaced.
    std::vector<GlyphCacheEntry> entries;

    // Linear search from the first entry; null when the code is not held.
    const GlyphCell* find(uint32_t code) const
    {
        for (const GlyphCacheEntry& e : entries)
            if (e.code == code) return &e.cell;
        return nullptr;
    }
    // Appends while fewer than 1000 entries are held; later glyphs are not stored.
    void add(uint32_t code, const GlyphCell& cell)
    {
        if (entries.size() >= static_cast<size_t>(kGlyphCacheLimit)) return;
        if (entries.capacity() == 0) entries.reserve(kGlyphCacheLimit);
        entries.push_back(GlyphCacheEntry{code, cell});
    }
    void clear() { entries.clear(); }
    size_t size() const { return entries.size(); }
};

}  // namespace varnel
