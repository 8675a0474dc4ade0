#pragma once
// The log window redraws up to 29 lines of the backlog on every wheel step, so it must
// keep up with a fast wheel. Building a character's coverage and drop-shadow masks costs
// more than blending them, and the same few characters come back on every line, so the
// window keeps what it needs of each character for as long as the font stays the same.
//
// What it keeps is, per cell row and pass (the shadow, then the glyph), the span of
// 8-byte groups the pass can change and the pass's mask over it. A pass leaves a group
// alone when its 8 mask bytes are all zero and otherwise blends every byte of it; the
// spans start on a group boundary, so the sweep sees each group in one 64-bit lane and
// decides it there. Drawing from here writes exactly the bytes renderGlyph + blendGlyph
// write.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/Surface.h"
#include "text/GlyphRenderer.h"

namespace varnel {

// A pass is swept in blocks of this many bytes, zero groups (which change nothing)
// filling out the last block.
constexpr int kLogGlyphBlock = 32;
// The lookup table of characters found last has 2^this entries.
constexpr int kLogGlyphRecentBits = 10;
// Colours are lined up with cell bytes; a sweep may run on past the cell's last byte.
constexpr int kLogGlyphColourBytes = kGlyphCellWidth * 3 + kLogGlyphBlock * 2;

struct LogGlyphPass {
    uint8_t start = 0;   // the span's first byte in the pass's cell row
    uint8_t blocks = 0;  // 0 when the pass changes nothing in this row
};

struct LogGlyphRow {
    uint8_t row = 0;  // the cell row
    LogGlyphPass shadow;
    LogGlyphPass glyph;
    uint32_t offset = 0;  // into LogGlyph::masks: the shadow's blocks, then the glyph's
};

struct LogGlyph {
    std::vector<LogGlyphRow> rows;  // only rows that change something
    std::vector<uint8_t> masks;
    int reach = 0;  // how many bytes right of the cell's left edge the sweeps reach
};

struct LogGlyphCache {
    // The font the operations were built with; any change empties the cache.
    std::string faceName;
    int pointSize = 0;
    bool bold = false;
    const GlyphSource* source = nullptr;
    bool latinActive = false;  // half-width characters drawn from the Latin face
    std::unordered_map<uint32_t, LogGlyph> glyphs;
    // The characters found last, by a hash of their code: most lookups of a redraw end
    // here. The map's entries stay where they are, so the pointers hold until it
    // is emptied.
    std::array<std::pair<uint32_t, const LogGlyph*>, size_t{1} << kLogGlyphRecentBits> recent{};
    // The renderer's shadow and text colours per cell row, zero past the cell.
    std::array<std::array<uint8_t, kLogGlyphColourBytes>, kGlyphCellHeight> shadowColour{};
    std::array<std::array<uint8_t, kLogGlyphColourBytes>, kGlyphCellHeight> textColour{};
    bool blackShadow = false;  // the usual case, which needs half the arithmetic
    bool whiteText = false;    // the default text colour, which needs two thirds of it
};

// Before a drawing: empties the cache when the renderer's font changed, and takes the
// renderer's current colours.
void prepareLogGlyphs(LogGlyphCache& cache, const GlyphRenderer& renderer);

// The operations of one character (1 or 2 bytes), built through renderGlyph the first time.
const LogGlyph& cachedLogGlyph(LogGlyphCache& cache, GlyphRenderer& renderer, std::string_view character);

// Blends the shadow and then the glyph in the colours taken by prepareLogGlyphs, with
// the cell's top-left corner at (x, y); the same result as renderGlyph + blendGlyph.
void blendLogGlyph(const LogGlyphCache& cache, const LogGlyph& glyph, Surface& surface, int x, int y);

// Which sweep draws: the widest vector one the processor has, or (for tests) a
// narrower one; Plain is MaskBlendRow, the masked row blend every sprite uses.
// Returns false when the processor lacks the one asked for.
enum class LogGlyphSweep { Widest, Avx2, Plain };
bool useLogGlyphSweep(LogGlyphSweep sweep);

}  // namespace varnel
