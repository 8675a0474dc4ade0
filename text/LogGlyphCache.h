#pragma once
// The log window redraws up to 29 lines of the backlog on every wheel step. Building a
// character's coverage and drop-shadow masks costs more than blending them, and the same
// few characters come back on every line, so the window keeps each character's expanded
// masks, with the span of groups in each row that a blend can change, for as long as the
// font stays the same. Drawing from here writes exactly the bytes blendGlyph writes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "graphics/Surface.h"
#include "text/GlyphRenderer.h"

namespace varnel {

struct LogGlyph {
    Surface glyphMask;
    Surface shadowMask;
    // Per row: the first 8-byte group and one past the last whose mask is not all zero
    // (equal when the row changes nothing). Index 0 the shadow, 1 the glyph.
    std::array<std::array<uint8_t, kGlyphCellHeight>, 2> firstGroup{};
    std::array<std::array<uint8_t, kGlyphCellHeight>, 2> endGroup{};
};

struct LogGlyphCache {
    // The font the masks were built with; any change empties the cache.
    std::string faceName;
    int pointSize = 0;
    bool bold = false;
    const GlyphSource* source = nullptr;
    std::unordered_map<uint32_t, LogGlyph> glyphs;
};

// The masks of one character (1 or 2 bytes), built through renderGlyph the first time.
const LogGlyph& cachedLogGlyph(LogGlyphCache& cache, GlyphRenderer& renderer, std::string_view character);

// Blends the shadow and then the glyph in the renderer's current text colour, with the
// cell's top-left corner at (x, y); the same result as renderGlyph + blendGlyph.
void blendLogGlyph(const LogGlyph& glyph, const GlyphRenderer& renderer, Surface& surface, int x, int y);

}  // namespace varnel
