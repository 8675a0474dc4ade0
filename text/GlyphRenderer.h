#pragma once
// Turns one Shift-JIS character into a 32 x 35 coverage cell with a soft drop
// shadow and blends both into a surface in the current text colour. Every
// character of the message window, the name plate and the centred captions goes
// through here.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/Surface.h"
#include "text/GlyphCache.h"
#include "text/GlyphSource.h"

namespace varnel {

constexpr uint32_t kWhite = 0xFFFFFF;

struct GlyphRenderer {
    // Font: face (Shift-JIS), size in points, bold. Set through setGlyphFont.
    std::string faceName;
    int pointSize = 19;
    bool bold = false;

    std::unique_ptr<GlyphSource> source;  // the font engine; null draws nothing
    GlyphCache cache;

    // The Latin layout: printable ASCII is drawn from a face of its own at the same
    // size and advances by its own width. Off (null) in the Japanese layout, where
    // every character comes from `source` and takes its grid columns.
    std::unique_ptr<GlyphSource> latinSource;
    bool latinActive = false;  // a game may turn the layout on and off as it goes
    std::string latinFaceName;
    // Pen advances of the bytes 0x20-0x7E at the current font, -1 until measured.
    std::array<int, 0x7F - 0x20> latinAdvance{};
    bool latinAdvanceValid = false;

    GlyphCell cell{};      // the cell of the character last rendered
    GlyphCell shadow{};    // its blurred copy, one row lower
    Surface glyphMask{kGlyphCellWidth, kGlyphCellHeight};
    Surface shadowMask{kGlyphCellWidth, kGlyphCellHeight};
    Surface shadowColour{kGlyphCellWidth, kGlyphCellHeight};  // black, never changed
    Surface textColour{kGlyphCellWidth, kGlyphCellHeight};    // the current text colour

    uint32_t defaultColour = kWhite;        // what palette index 0 stands for
    std::optional<uint32_t> lastColour;     // the colour textColour holds
    GlyphBitmap scratch;                    // reused bitmap buffer
};

// The palette of small colour indices (taken modulo 8); index 0 is the current
// default text colour. Colours are packed, red in the low byte.
uint32_t paletteColour(const GlyphRenderer& renderer, int index);

// The character code of the character at `text`: lead byte x 256 + trail byte for
// a Shift-JIS lead byte, otherwise the single byte. 0 for an empty view.
uint32_t characterCode(std::string_view text);

// Builds a cell from a 65-level bitmap placed with the font's ascent: level m
// becomes 0 for m = 0, else min(255, 90 + 3m); pixels outside the cell are dropped.
void buildGlyphCell(const GlyphBitmap& bitmap, int ascent, GlyphCell& cell);
// The drop shadow of a cell: a four-neighbour average moved down one row.
void buildShadowCell(const GlyphCell& cell, GlyphCell& shadow);

// Start-up: takes the font engine and the font, fills the shadow colour, builds
// the cache and selects colour 1 then 0.
void initGlyphRenderer(GlyphRenderer& renderer, std::unique_ptr<GlyphSource> source,
                       const std::string& faceName, int pointSize, bool bold);
// Changes the font in place and rebuilds the cache when anything changed (or
// always with `force`).
void setGlyphFont(GlyphRenderer& renderer, const std::string& faceName, int pointSize, bool bold,
                  bool force = false);
// Empties the cache and pre-renders the kana, digits and common punctuation.
void rebuildGlyphCache(GlyphRenderer& renderer);
// Fills the glyph and shadow masks for a character (1 or 2 bytes), from the cache
// or the font engine. Draws nothing.
void renderGlyph(GlyphRenderer& renderer, std::string_view character);
// Blends the shadow (black, one pixel right and down) and then the glyph (text
// colour) into `surface` with the cell's top-left corner at (x, y). Only the parts
// inside the surface are written.
void blendGlyph(GlyphRenderer& renderer, Surface& surface, int x, int y);
// Selects a palette colour; refills the text colour only when it changed.
void setTextColour(GlyphRenderer& renderer, int index);
void setDefaultTextColour(GlyphRenderer& renderer, uint32_t colour);
// Turns the Latin layout on: half-width characters are drawn from `source` (the
// face `faceName`, at the renderer's size and weight) and advance by their own width.
void setLatinFace(GlyphRenderer& renderer, std::unique_ptr<GlyphSource> source, const std::string& faceName);
// Turns the Latin face, once set, off (the Japanese layout) or on again.
void setLatinActive(GlyphRenderer& renderer, bool on);
// Whether a character is drawn from the Latin face: a printable ASCII byte while the
// Latin layout is on.
bool usesLatinFace(const GlyphRenderer& renderer, std::string_view character);
// How far a character moves the pen: its own advance for a character of the Latin
// face, otherwise `pitch` per byte. A face that cannot tell its advance keeps the pitch.
int characterAdvance(GlyphRenderer& renderer, std::string_view character, int pitch);

// Draws a Shift-JIS text centred on column `cx` at row `y`: the character whose
// first byte is the k-th byte (1-based) goes to x = k*pitch + cx - trunc(L*pitch/2),
// L the byte length. In the Latin layout the characters advance by their own widths
// and L*pitch is the sum of them.
void drawStringCentred(GlyphRenderer& renderer, std::string_view text, int cx, Surface& surface, int paletteIndex,
                       int y, int pitch);

}  // namespace varnel
