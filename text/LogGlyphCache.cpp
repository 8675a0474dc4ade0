#include "text/LogGlyphCache.h"

#include <algorithm>
#include <cstring>

#include "graphics/PixelOps.h"

namespace varnel {

namespace {

constexpr int kRowBytes = kGlyphCellWidth * 3;
constexpr int kRowGroups = kRowBytes / 8;

void findSpans(const Surface& mask, std::array<uint8_t, kGlyphCellHeight>& first,
               std::array<uint8_t, kGlyphCellHeight>& end)
{
    for (int row = 0; row < kGlyphCellHeight; ++row) {
        const uint8_t* m = mask.row(row);
        int lo = kRowGroups;
        int hi = 0;
        for (int g = 0; g < kRowGroups; ++g) {
            uint64_t group = 0;
            std::memcpy(&group, m + g * 8, 8);
            if (group == 0) continue;
            lo = std::min(lo, g);
            hi = g + 1;
        }
        first[static_cast<size_t>(row)] = static_cast<uint8_t>(hi == 0 ? 0 : lo);
        end[static_cast<size_t>(row)] = static_cast<uint8_t>(hi);
    }
}

// One cell row into surface row y from pixel column x. A group whose mask is all zero
// is left as it is by MaskBlendRow, so blending only the span between the first and
// last changing groups gives the bytes of the whole row. A row cut by an edge goes
// through a scratch copy of the whole row, like the message text does.
void blendRow(Surface& surface, int x, int y, const uint8_t* colourRow, const uint8_t* maskRow, int first, int end)
{
    if (first >= end) return;
    uint8_t* dest = surface.row(y);
    if (x >= 0 && x + kGlyphCellWidth <= surface.width) {
        uint8_t* d = dest + x * 3 + first * 8;
        MaskBlendRow(d, colourRow + first * 8, maskRow + first * 8, d, end - first);
        return;
    }
    const int firstColumn = std::max(0, -x);
    const int lastColumn = std::min(kGlyphCellWidth, surface.width - x);
    if (firstColumn >= lastColumn) return;
    uint8_t scratch[kRowBytes] = {};
    const size_t bytes = static_cast<size_t>(lastColumn - firstColumn) * 3;
    std::memcpy(scratch + firstColumn * 3, dest + (x + firstColumn) * 3, bytes);
    MaskBlendRow(scratch, colourRow, maskRow, scratch, kRowGroups);
    std::memcpy(dest + (x + firstColumn) * 3, scratch + firstColumn * 3, bytes);
}

}  // namespace

const LogGlyph& cachedLogGlyph(LogGlyphCache& cache, GlyphRenderer& r, std::string_view character)
{
    if (cache.faceName != r.faceName || cache.pointSize != r.pointSize || cache.bold != r.bold ||
        cache.source != r.source.get()) {
        cache.glyphs.clear();
        cache.faceName = r.faceName;
        cache.pointSize = r.pointSize;
        cache.bold = r.bold;
        cache.source = r.source.get();
    }
    const uint32_t code = characterCode(character);
    auto it = cache.glyphs.find(code);
    if (it != cache.glyphs.end()) return it->second;
    renderGlyph(r, character);
    LogGlyph& g = cache.glyphs[code];
    g.glyphMask = r.glyphMask;
    g.shadowMask = r.shadowMask;
    findSpans(g.shadowMask, g.firstGroup[0], g.endGroup[0]);
    findSpans(g.glyphMask, g.firstGroup[1], g.endGroup[1]);
    return g;
}

void blendLogGlyph(const LogGlyph& g, const GlyphRenderer& r, Surface& surface, int x, int y)
{
    for (int pass = 0; pass < 2; ++pass) {
        const Surface& colour = pass == 0 ? r.shadowColour : r.textColour;
        const Surface& mask = pass == 0 ? g.shadowMask : g.glyphMask;
        const int left = pass == 0 ? x + 1 : x;
        const auto p = static_cast<size_t>(pass);
        for (int row = 0; row < kGlyphCellHeight; ++row) {
            const int dy = y + row;
            if (dy < 0) continue;
            if (dy >= surface.height) break;
            blendRow(surface, left, dy, colour.row(row), mask.row(row), g.firstGroup[p][static_cast<size_t>(row)],
                     g.endGroup[p][static_cast<size_t>(row)]);
        }
    }
}

}  // namespace varnel
