#include "text/GlyphRenderer.h"

#include "data/Saturating.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "data/ShiftJis.h"
#include "graphics/Canvas.h"
#include "graphics/PixelOps.h"

namespace varnel {

namespace {

constexpr int kRowBytes = kGlyphCellWidth * 3;  // 96 bytes: 12 groups of MaskBlendRow
constexpr int kRowGroups = kRowBytes / 8;

// Indices 1 to 7 of the palette, packed with red in the low byte.
constexpr uint32_t kPalette[8] = {
    kWhite,
    packColour(0, 128, 0),
    packColour(255, 0, 0),
    packColour(128, 0, 128),
    packColour(255, 255, 0),
    packColour(0, 0, 255),
    packColour(0, 255, 255),
    packColour(192, 192, 192),
};

void fillSolid(Surface& surface, uint32_t colour)
{
    FillRect(surface, Rect{0, 0, surface.width, surface.height}, colour);
}

// Spreads a cell into a 32 x 35 surface, each coverage byte to all three channels.
void expandCell(const GlyphCell& cell, Surface& mask)
{
    for (int r = 0; r < kGlyphCellHeight; ++r) {
        uint8_t* out = mask.row(r);
        const uint8_t* in = cell.data() + r * kGlyphCellWidth;
        for (int c = 0; c < kGlyphCellWidth; ++c) {
            out[c * 3] = in[c];
            out[c * 3 + 1] = in[c];
            out[c * 3 + 2] = in[c];
        }
    }
}

// Never inlined: the fuzzing build leaves this byte loop uninstrumented (see
// fuzz/pixel-kernels.ignorelist), which holds only for a call of its own.
[[gnu::noinline]] bool allZero(const uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Blends one 32-pixel row of a mask into surface row `y` from pixel column `x`.
// A row that lies wholly inside goes straight through MaskBlendRow; a row cut by
// the left or right edge is blended in a scratch copy and only its visible bytes
// are written back, so the group rule stays exactly that of the whole row and
// nothing outside the surface is touched.
void blendCellRow(Surface& surface, int x, int y, const uint8_t* colourRow, const uint8_t* maskRow)
{
    if (allZero(maskRow, kRowBytes)) return;  // every group would be left as it was
    uint8_t* dest = surface.row(y);
    // The clip works in 64 bits: a cell placed near the integer limits must land
    // outside the surface, never wrap around into it.
    const int64_t wideX = x;
    if (wideX >= 0 && wideX + kGlyphCellWidth <= surface.width) {
        MaskBlendRow(dest + x * 3, colourRow, maskRow, dest + x * 3, kRowGroups);
        return;
    }
    const int64_t firstWide = std::max<int64_t>(0, -wideX);                             // first visible cell column
    const int64_t lastWide = std::min<int64_t>(kGlyphCellWidth, surface.width - wideX);  // one past the last
    if (firstWide >= lastWide) return;
    const int first = static_cast<int>(firstWide);
    const int last = static_cast<int>(lastWide);
    uint8_t scratch[kRowBytes] = {};
    std::memcpy(scratch + first * 3, dest + (x + first) * 3, static_cast<size_t>(last - first) * 3);
    MaskBlendRow(scratch, colourRow, maskRow, scratch, kRowGroups);
    std::memcpy(dest + (x + first) * 3, scratch + first * 3, static_cast<size_t>(last - first) * 3);
}

}  // namespace

uint32_t paletteColour(const GlyphRenderer& renderer, int index)
{
    const int i = ((index % 8) + 8) % 8;
    return i == 0 ? renderer.defaultColour : kPalette[i];
}

uint32_t characterCode(std::string_view text)
{
    if (text.empty()) return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    if (isSjisLead(lead) && text.size() >= 2) return lead * 256u + static_cast<uint8_t>(text[1]);
    return lead;
}

void buildGlyphCell(const GlyphBitmap& bitmap, int ascent, GlyphCell& cell)
{
    cell.fill(0);
    const int top = ascent - bitmap.originY + 2;
    for (int i = 0; i < bitmap.height; ++i) {
        const int row = i + top;
        if (row < 0 || row >= kGlyphCellHeight) continue;
        for (int j = 0; j < bitmap.width; ++j) {
            const int col = bitmap.originX + j;
            if (col < 0 || col >= kGlyphCellWidth) continue;
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(bitmap.pitch) + static_cast<size_t>(j);
            if (at >= bitmap.levels.size()) continue;
            const int m = bitmap.levels[at];
            cell[static_cast<size_t>(row * kGlyphCellWidth + col)] =
                m == 0 ? 0 : static_cast<uint8_t>(std::min(255, 90 + 3 * m));
        }
    }
}

void buildShadowCell(const GlyphCell& g, GlyphCell& shadow)
{
    shadow.fill(0);
    auto at = [&](int x, int y) { return static_cast<unsigned>(g[static_cast<size_t>(y * kGlyphCellWidth + x)]); };
    for (int y = 1; y <= 33; ++y)
        for (int x = 1; x <= 30; ++x)
            shadow[static_cast<size_t>((y + 1) * kGlyphCellWidth + x)] =
                static_cast<uint8_t>((at(x, y - 1) + at(x - 1, y) + at(x + 1, y) + at(x, y + 1)) / 4);
}

namespace {

// The characters every cache starts with, rendered when the font is set.
bool prebuiltCharacter(uint32_t c)
{
    static constexpr uint32_t kCommon[] = {0x8140, 0x8175, 0x8176, 0x8169, 0x816A, 0x8163, 0x8142,
                                           0x8141, 0x8145, 0x8149, 0x8148, 0x93FA, 0x8177, 0x8178};
    if ((c >= 0x829F && c <= 0x82F1) || (c >= 0x8340 && c <= 0x8396) || (c >= 0x824F && c <= 0x8258)) return true;
    return std::find(std::begin(kCommon), std::end(kCommon), c) != std::end(kCommon);
}

}  // namespace

void initGlyphRenderer(GlyphRenderer& r, std::unique_ptr<GlyphSource> source, const std::string& faceName,
                       int pointSize, bool bold)
{
    // A renderer kept from an earlier start in the same process (a fuzzer restarts
    // the engine for every input) keeps the characters it rendered at start-up for the
    // same font from the same kind of font engine, and drops what that run added, so
    // every start begins with the same cache. It keeps that font engine too, with the
    // font it already opened: the new one, never used, goes.
    bool keepCache = false;
    if (r.source && source && !r.cache.entries.empty() && faceName == r.faceName && pointSize == r.pointSize &&
        bold == r.bold) {
        const GlyphSource& before = *r.source;
        const GlyphSource& after = *source;
        keepCache = typeid(before) == typeid(after);
    }
    if (keepCache) {
        size_t n = 0;
        while (n < r.cache.entries.size() && prebuiltCharacter(r.cache.entries[n].code)) ++n;
        r.cache.entries.resize(n);
    }
    if (!keepCache) r.source = std::move(source);
    r.glyphMask.resize(kGlyphCellWidth, kGlyphCellHeight);
    r.shadowMask.resize(kGlyphCellWidth, kGlyphCellHeight);
    r.shadowColour.resize(kGlyphCellWidth, kGlyphCellHeight);
    r.textColour.resize(kGlyphCellWidth, kGlyphCellHeight);
    fillSolid(r.shadowColour, 0);
    r.lastColour.reset();
    r.defaultColour = kWhite;
    // The Latin face is the layout's, set after this by the caller that wants it.
    r.latinSource.reset();
    r.latinActive = false;
    r.latinFaceName.clear();
    r.latinAdvanceValid = false;
    setGlyphFont(r, faceName, pointSize, bold, !keepCache);
    setTextColour(r, 1);
    setTextColour(r, 0);
}

void setGlyphFont(GlyphRenderer& r, const std::string& faceName, int pointSize, bool bold, bool force)
{
    const bool changed = faceName != r.faceName || pointSize != r.pointSize || bold != r.bold;
    r.faceName = faceName;
    r.pointSize = pointSize;
    r.bold = bold;
    if (r.source) r.source->setFont(r.faceName, r.pointSize, r.bold);
    if (r.latinSource) r.latinSource->setFont(r.latinFaceName, r.pointSize, r.bold);
    if (changed || force) {
        r.latinAdvanceValid = false;
        rebuildGlyphCache(r);
    }
}

void setLatinFace(GlyphRenderer& r, std::unique_ptr<GlyphSource> source, const std::string& faceName)
{
    r.latinSource = std::move(source);
    r.latinFaceName = faceName;
    r.latinAdvanceValid = false;
    if (r.latinSource) r.latinSource->setFont(r.latinFaceName, r.pointSize, r.bold);
    r.latinActive = false;
    setLatinActive(r, true);
}

void setLatinActive(GlyphRenderer& r, bool on)
{
    if (r.latinActive == on) return;
    r.latinActive = on;
    // Cells of one-byte characters drawn from the other face would be found by code.
    std::erase_if(r.cache.entries, [](const GlyphCacheEntry& entry) { return entry.code <= 0xFF; });
}

bool usesLatinFace(const GlyphRenderer& r, std::string_view character)
{
    if (!r.latinActive || !r.latinSource || character.size() != 1) return false;
    const auto b = static_cast<uint8_t>(character[0]);
    return b >= 0x20 && b <= 0x7E;
}

int characterAdvance(GlyphRenderer& r, std::string_view character, int pitch)
{
    if (!usesLatinFace(r, character)) return saturatingMul(pitch, static_cast<int>(character.size()));
    if (!r.latinAdvanceValid) {
        r.latinSource->setFont(r.latinFaceName, r.pointSize, r.bold);
        for (size_t i = 0; i < r.latinAdvance.size(); ++i)
            r.latinAdvance[i] = r.latinSource->advance(static_cast<uint32_t>(0x20 + i));
        r.latinAdvanceValid = true;
    }
    const int advance = r.latinAdvance[static_cast<size_t>(static_cast<uint8_t>(character[0]) - 0x20)];
    return advance >= 0 ? advance : pitch;
}

void rebuildGlyphCache(GlyphRenderer& r)
{
    r.cache.clear();
    auto render = [&](uint32_t code) {
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        renderGlyph(r, std::string_view(bytes, 2));
    };
    for (uint32_t c = 0x829F; c <= 0x82F1; ++c) render(c);  // hiragana
    for (uint32_t c = 0x8340; c <= 0x8396; ++c) render(c);  // katakana
    for (uint32_t c = 0x824F; c <= 0x8258; ++c) render(c);  // full-width digits
    // 　「」（）…。、・！？日『』
    static constexpr uint32_t kCommon[] = {0x8140, 0x8175, 0x8176, 0x8169, 0x816A, 0x8163, 0x8142,
                                           0x8141, 0x8145, 0x8149, 0x8148, 0x93FA, 0x8177, 0x8178};
    for (uint32_t c : kCommon) render(c);
}

void renderGlyph(GlyphRenderer& r, std::string_view character)
{
    if (r.source) r.source->setFont(r.faceName, r.pointSize, r.bold);
    const uint32_t code = characterCode(character);
    if (const GlyphCell* hit = r.cache.find(code)) {
        r.cell = *hit;
    } else {
        r.cell.fill(0);
        const bool latin = usesLatinFace(r, character);
        GlyphSource* from = latin ? r.latinSource.get() : r.source.get();
        if (latin) from->setFont(r.latinFaceName, r.pointSize, r.bold);
        if (from && from->glyph(code, r.scratch)) {
            const GlyphBitmap& b = r.scratch;
            // The same size limit as the font engine's own buffer: anything that
            // would not fit 1120 bytes is not drawn.
            const long long bytes = static_cast<long long>(b.pitch) * b.height;
            if (b.width > 0 && b.height > 0 && b.pitch >= b.width && bytes > 0 && bytes < kGlyphCellBytes &&
                b.levels.size() >= static_cast<size_t>(bytes)) {
                // Latin letters stand on the same baseline as the Japanese text
                // around them (their own face's, when there is no Japanese face).
                int ascent = r.source ? r.source->ascent() : 0;
                if (latin && ascent <= 0) ascent = from->ascent();
                buildGlyphCell(b, ascent, r.cell);
                r.cache.add(code, r.cell);
            }
        }
    }
    expandCell(r.cell, r.glyphMask);
    buildShadowCell(r.cell, r.shadow);
    expandCell(r.shadow, r.shadowMask);
}

void blendGlyph(GlyphRenderer& r, Surface& surface, int x, int y)
{
    for (int pass = 0; pass < 2; ++pass) {
        const Surface& colour = pass == 0 ? r.shadowColour : r.textColour;
        const Surface& mask = pass == 0 ? r.shadowMask : r.glyphMask;
        const int left = pass == 0 ? saturatingAdd(x, 1) : x;
        for (int row = 0; row < kGlyphCellHeight; ++row) {
            const int dy = saturatingAdd(y, row);
            if (dy < 0) continue;
            if (dy >= surface.height) break;
            blendCellRow(surface, left, dy, colour.row(row), mask.row(row));
        }
    }
}

void setTextColour(GlyphRenderer& r, int index)
{
    const uint32_t colour = paletteColour(r, index);
    if (r.lastColour && *r.lastColour == colour) return;
    fillSolid(r.textColour, colour);
    r.lastColour = colour;
}

void setDefaultTextColour(GlyphRenderer& r, uint32_t colour) { r.defaultColour = colour & 0xFFFFFF; }

void drawStringCentred(GlyphRenderer& r, std::string_view text, int cx, Surface& surface, int paletteIndex, int y,
                       int pitch)
{
    setTextColour(r, paletteIndex);
    auto unitAt = [&](size_t k) {
        return (static_cast<uint8_t>(text[k]) >= 0x80 && k + 1 < text.size()) ? size_t{2} : size_t{1};
    };
    if (r.latinActive && r.latinSource) {
        // Proportional: the same formula with the pen moved by each character's width.
        int width = 0;
        for (size_t k = 0; k < text.size() && text[k] != '\0'; k += unitAt(k))
            width = saturatingAdd(width, characterAdvance(r, text.substr(k, unitAt(k)), pitch));
        int x = saturatingAdd(cx - width / 2, pitch);
        for (size_t k = 0; k < text.size() && text[k] != '\0'; k += unitAt(k)) {
            const std::string_view ch = text.substr(k, unitAt(k));
            renderGlyph(r, ch);
            blendGlyph(r, surface, x, y);
            x = saturatingAdd(x, characterAdvance(r, ch, pitch));
        }
        return;
    }
    const int length = static_cast<int>(text.size());
    const int start = cx - (length * pitch) / 2;
    size_t k = 0;
    while (k < text.size()) {
        if (text[k] == '\0') break;
        const size_t n = unitAt(k);
        renderGlyph(r, text.substr(k, n));
        blendGlyph(r, surface, static_cast<int>(k + 1) * pitch + start, y);
        k += n;
    }
}

}  // namespace varnel
