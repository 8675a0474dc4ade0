// Glyph cells, shadows, blending, the cache and centred strings, on synthetic
// bitmaps whose expected bytes follow from the formulas.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "FakeGlyphSource.h"
#include "common/TestSurfaces.h"
#include "graphics/Canvas.h"
#include "text/GlyphRenderer.h"

namespace varnel {
namespace {

using test::FakeGlyphSource;
using test::makeBitmap;

uint8_t cellAt(const GlyphCell& c, int x, int y) { return c[static_cast<size_t>(y * kGlyphCellWidth + x)]; }

// The masked blend written out plainly: 8-byte groups, an all-zero mask group copies
// the destination, anything else is (d(255-m) + s m) >> 8.
void referenceBlend(uint8_t* d, const uint8_t* s, const uint8_t* m, int groups)
{
    for (int g = 0; g < groups; ++g) {
        bool zero = true;
        for (int i = 0; i < 8; ++i) zero = zero && m[g * 8 + i] == 0;
        if (zero) continue;
        for (int i = 0; i < 8; ++i) {
            const int k = g * 8 + i;
            d[k] = static_cast<uint8_t>((d[k] * (255 - m[k]) + s[k] * m[k]) >> 8);
        }
    }
}

struct Fixture {
    GlyphRenderer r;
    FakeGlyphSource* fake = nullptr;
    explicit Fixture(bool fallback = false)
    {
        auto source = std::make_unique<FakeGlyphSource>();
        fake = source.get();
        fake->useFallback = fallback;
        fake->fallback = makeBitmap(1, 1, 5, 17, {64});
        initGlyphRenderer(r, std::move(source), "face", 19, false);
    }
};

TEST(GlyphCell, LevelMappingAndPlacement)
{
    // One row of levels at origin (3, oy = 10) with ascent 17: cell row 0 + 17 - 10 + 2 = 9.
    const struct { uint8_t level; uint8_t cell; } table[] = {
        {0, 0}, {1, 93}, {2, 96}, {32, 186}, {54, 252}, {55, 255}, {64, 255},
    };
    std::vector<uint8_t> levels;
    for (const auto& row : table) levels.push_back(row.level);
    GlyphBitmap b = makeBitmap(static_cast<int>(levels.size()), 1, 3, 10, levels);
    ASSERT_EQ(b.pitch, 8);
    GlyphCell cell;
    cell.fill(0xEE);
    buildGlyphCell(b, 17, cell);
    for (size_t j = 0; j < std::size(table); ++j)
        EXPECT_EQ(cellAt(cell, 3 + static_cast<int>(j), 9), table[j].cell) << "level " << int(table[j].level);
    int nonZero = 0;
    for (uint8_t v : cell) nonZero += v != 0;
    EXPECT_EQ(nonZero, 6);  // everything else cleared, the padding of the bitmap rows ignored
}

TEST(GlyphCell, PixelsOutsideTheCellAreDropped)
{
    // A 40 x 40 block of level 64 whose origin is left of and above the cell: with
    // ascent 17 and oy = 20 the first bitmap row lands on cell row -1.
    GlyphBitmap b = makeBitmap(40, 40, -2, 20, std::vector<uint8_t>(1600, 64));
    GlyphCell cell;
    buildGlyphCell(b, 17, cell);
    for (int y = 0; y < kGlyphCellHeight; ++y)
        for (int x = 0; x < kGlyphCellWidth; ++x)
            ASSERT_EQ(cellAt(cell, x, y), 255) << x << "," << y;  // bitmap covers columns -2..37, rows -1..38
    GlyphBitmap corner = makeBitmap(2, 2, 31, 17 + 2 - 34, {64, 64, 64, 64});  // rows 34, 35; columns 31, 32
    buildGlyphCell(corner, 17, cell);
    int nonZero = 0;
    for (uint8_t v : cell) nonZero += v != 0;
    EXPECT_EQ(nonZero, 1);
    EXPECT_EQ(cellAt(cell, 31, 34), 255);
}

TEST(GlyphCell, ShadowIsAFourNeighbourBlurOneRowDown)
{
    GlyphCell cell{};
    cell[static_cast<size_t>(10 * 32 + 10)] = 255;
    cell[static_cast<size_t>(20 * 32 + 0)] = 200;   // column 0: only its right neighbour sees it
    cell[static_cast<size_t>(34 * 32 + 15)] = 100;  // the last row feeds row 33 only
    GlyphCell shadow;
    buildShadowCell(cell, shadow);
    const struct { int x, y; uint8_t v; } expected[] = {
        {10, 10, 63}, {9, 11, 63}, {11, 11, 63}, {10, 12, 63},  // (10,10) spread one row down
        {1, 21, 50},                                            // 200 / 4 at x = 1, row 20 + 1
        {15, 34, 25},                                           // 100 / 4 from the row below 33
    };
    int nonZero = 0;
    for (uint8_t v : shadow) nonZero += v != 0;
    EXPECT_EQ(nonZero, static_cast<int>(std::size(expected)));
    for (const auto& e : expected) EXPECT_EQ(cellAt(shadow, e.x, e.y), e.v) << e.x << "," << e.y;
}

TEST(GlyphBlend, ExactBytesAgainstTheFormula)
{
    Fixture f;
    // A glyph with a full-coverage pixel, a grey pixel and empty space.
    f.fake->glyphs[0x82A0] = makeBitmap(3, 2, 8, 17, {64, 32, 0, 0, 1, 64});
    renderGlyph(f.r, "\x82\xa0");
    setDefaultTextColour(f.r, packColour(255, 255, 255));
    setTextColour(f.r, 0);

    const Surface before = test::randomSurface(57, 47, 3);
    Surface got = before;
    blendGlyph(f.r, got, 11, 5);

    // Expected: shadow in black at (12, 5), then glyph in white at (11, 5).
    Surface want = before;
    for (int pass = 0; pass < 2; ++pass) {
        const GlyphCell& c = pass == 0 ? f.r.shadow : f.r.cell;
        const uint8_t colour = pass == 0 ? 0 : 255;
        const int x = pass == 0 ? 12 : 11;
        for (int r = 0; r < kGlyphCellHeight; ++r) {
            uint8_t mask[96], src[96];
            for (int i = 0; i < 96; ++i) {
                mask[i] = c[static_cast<size_t>(r * 32 + i / 3)];
                src[i] = colour;
            }
            referenceBlend(want.row(5 + r) + x * 3, src, mask, 12);
        }
    }
    EXPECT_EQ(got.pixels, want.pixels);

    // Groups with an all-zero mask keep their bytes exactly: rows 0 and 1 of both cells are empty.
    for (int x = 0; x < got.width; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(got.at(x, 5)[c], before.at(x, 5)[c]);
}

TEST(GlyphBlend, ZeroMaskBytesInABusyGroupLoseOneStep)
{
    Fixture f;
    // One opaque pixel at cell column 2, row 10: bytes 6-8 of its row, so group 0
    // (bytes 0-7) also holds columns 0 and 1 with mask 0. The shadow starts one
    // column to the right, so column 0 sees only the glyph pass.
    f.fake->glyphs[0x82A4] = makeBitmap(1, 1, 2, 17 + 2 - 10, {64});
    renderGlyph(f.r, "\x82\xa4");
    setTextColour(f.r, 0);
    Surface s = test::randomSurface(40, 50, 5);
    for (int c = 0; c < 3; ++c) s.at(4, 13)[c] = static_cast<uint8_t>(c == 0 ? 1 : c == 1 ? 128 : 255);
    const Surface before = s;
    blendGlyph(f.r, s, 4, 3);
    for (int c = 0; c < 3; ++c) {
        const unsigned d = before.at(4, 13)[c];
        EXPECT_EQ(s.at(4, 13)[c], (d * 255) >> 8) << c;  // 1 -> 0, 128 -> 127, 255 -> 254
        EXPECT_EQ(s.at(6, 13)[c], 254) << c;             // full white coverage gives 254
    }
    // Column 8 of the cell lies in all-zero groups of both passes (glyph bytes 24-26,
    // shadow bytes 21-23): untouched.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.at(4 + 8, 13)[c], before.at(4 + 8, 13)[c]);
}

TEST(GlyphBlend, ClippedAtEveryEdgeLikeACropOfTheWholeDraw)
{
    Fixture f;
    std::vector<uint8_t> levels(24 * 30);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>((i * 7) % 65);
    f.fake->glyphs[0x82A2] = makeBitmap(24, 30, 2, 17, levels);
    renderGlyph(f.r, "\x82\xa2");
    setTextColour(f.r, 4);

    // Draw onto a big surface, then the same draw on a 37 x 29 window of it must equal
    // the crop, for cells hanging over each edge; the row padding stays untouched.
    const int W = 37, H = 29, OX = 40, OY = 40;
    const struct { int x, y; } places[] = {{-20, -20}, {-1, 3}, {20, 3}, {30, -3}, {5, 10}, {25, 20}, {36, 28},
                                           {37, 0}, {0, 29}, {-32, 0}, {-31, -34}};
    for (const auto& p : places) {
        Surface big = test::randomSurface(W + 2 * OX, H + 2 * OY, 9);
        Surface small(W, H);
        CopyRect(small, 0, 0, big, Rect{OX, OY, W, H});
        std::vector<uint8_t> pad(small.pixels.begin(), small.pixels.end());
        blendGlyph(f.r, big, OX + p.x, OY + p.y);
        blendGlyph(f.r, small, p.x, p.y);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W * 3; ++x)
                ASSERT_EQ(small.row(y)[x], big.row(OY + y)[OX * 3 + x]) << p.x << "," << p.y << " at " << x << "," << y;
            for (int x = W * 3; x < small.stride; ++x)
                ASSERT_EQ(small.row(y)[x], pad[static_cast<size_t>(y * small.stride + x)]);
        }
    }
}

// A cell placed near the integer limits (a huge pitch or offset in a game) lies
// outside every surface: nothing is written, and the clip arithmetic cannot wrap
// around into the picture.
TEST(GlyphBlend, PlacesNearTheIntegerLimitsDrawNothing)
{
    Fixture f;
    std::vector<uint8_t> levels(24 * 30, 64);
    f.fake->glyphs[0x82A2] = makeBitmap(24, 30, 2, 17, levels);
    renderGlyph(f.r, "\x82\xa2");
    setTextColour(f.r, 4);
    const struct { int x, y; } places[] = {
        {INT32_MAX, 0}, {INT32_MAX - 10, 5}, {INT32_MAX - 31, 0}, {INT32_MIN, 0}, {INT32_MIN + 1, 3},
        {0, INT32_MAX}, {0, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN},
    };
    for (const auto& p : places) {
        Surface s = test::randomSurface(37, 29, 5);
        const PixelBytes before = s.pixels;
        blendGlyph(f.r, s, p.x, p.y);
        EXPECT_EQ(s.pixels, before) << p.x << "," << p.y;
    }
}

TEST(GlyphCache, SpacesAreNeverStoredAndHitsSkipTheFontEngine)
{
    Fixture f;
    f.fake->glyphs[0x82A0] = makeBitmap(1, 1, 0, 17, {64});
    rebuildGlyphCache(f.r);
    const size_t base = f.r.cache.size();
    EXPECT_EQ(base, 1u);  // only あ of the pre-rendered set has a bitmap here
    const int before = f.fake->requests;
    renderGlyph(f.r, "\x82\xa0");
    EXPECT_EQ(f.fake->requests, before);  // served from the cache
    renderGlyph(f.r, " ");
    renderGlyph(f.r, "\x81\x40");
    renderGlyph(f.r, "\x81\x40");
    EXPECT_EQ(f.fake->requests, before + 3);  // blanks asked again each time
    EXPECT_EQ(f.r.cache.size(), base);
    for (uint8_t v : f.r.glyphMask.pixels) ASSERT_EQ(v, 0);
}

TEST(GlyphCache, PreRenderedSetInOrderAndTheLimitOfAThousand)
{
    Fixture f(true);
    // Everything has a bitmap except the full-width space.
    f.fake->glyphs.erase(0x8140);
    f.fake->fallback = makeBitmap(1, 1, 4, 17, {64});
    rebuildGlyphCache(f.r);
    f.r.cache.entries.erase(std::remove_if(f.r.cache.entries.begin(), f.r.cache.entries.end(),
                                           [](const GlyphCacheEntry& e) { return e.code == 0x8140; }),
                            f.r.cache.entries.end());
    // 83 hiragana + 87 katakana + 10 digits + 14 punctuation (the fake even draws the space).
    ASSERT_EQ(f.r.cache.size(), 83u + 87u + 10u + 13u);
    EXPECT_EQ(f.r.cache.entries.front().code, 0x829Fu);
    EXPECT_EQ(f.r.cache.entries[83].code, 0x8340u);
    EXPECT_EQ(f.r.cache.entries[170].code, 0x824Fu);
    EXPECT_EQ(f.r.cache.entries[180].code, 0x8175u);  // 「 after the removed space
    EXPECT_EQ(f.r.cache.entries.back().code, 0x8178u);

    // Fill to the limit with kanji codes, then one more: drawn, not stored.
    uint32_t code = 0x889F;
    while (f.r.cache.size() < 1000) {
        const char b[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        renderGlyph(f.r, std::string_view(b, 2));
        ++code;
    }
    f.fake->glyphs[0x9840] = makeBitmap(1, 1, 7, 17, {64});
    const int before = f.fake->requests;
    for (int i = 0; i < 2; ++i) {
        renderGlyph(f.r, "\x98\x40");
        EXPECT_EQ(f.r.cell[static_cast<size_t>(2 * 32 + 7)], 255);
    }
    EXPECT_EQ(f.fake->requests, before + 2);
    EXPECT_EQ(f.r.cache.size(), 1000u);
}

TEST(GlyphCache, FontSizeChangeRebuildsWithTheNewAscent)
{
    Fixture f(true);
    f.fake->ascentBySize = {{19, 17}, {24, 21}};
    f.fake->fallback = makeBitmap(1, 1, 0, 10, {64});
    rebuildGlyphCache(f.r);
    ASSERT_NE(f.r.cache.find(0x82A0), nullptr);
    EXPECT_EQ(cellAt(*f.r.cache.find(0x82A0), 0, 17 - 10 + 2), 255);
    const char kanji[2] = {static_cast<char>(0x88), static_cast<char>(0xA0)};
    renderGlyph(f.r, std::string_view(kanji, 2));
    ASSERT_NE(f.r.cache.find(0x88A0), nullptr);

    setGlyphFont(f.r, "face", 24, false);
    EXPECT_EQ(f.fake->lastSize, 24);
    EXPECT_EQ(f.r.cache.find(0x88A0), nullptr);  // emptied
    ASSERT_NE(f.r.cache.find(0x82A0), nullptr);  // pre-rendered again
    EXPECT_EQ(cellAt(*f.r.cache.find(0x82A0), 0, 21 - 10 + 2), 255);
    EXPECT_EQ(cellAt(*f.r.cache.find(0x82A0), 0, 17 - 10 + 2), 0);
}

TEST(GlyphCache, StartingAgainWithTheSameFontKeepsTheFontEngine)
{
    // An engine started again in one process (the fuzz target) passes a new font
    // engine at every start: for the same font the one already open stays, with the
    // start-up cache; for another font the new one takes over.
    struct Case {
        const char* face;
        int size;
        bool bold;
        bool kept;
    };
    for (const Case c : {Case{"face", 19, false, true}, Case{"face", 20, false, false}, Case{"other", 19, false, false},
                         Case{"face", 19, true, false}}) {
        Fixture f(true);
        FakeGlyphSource* first = f.fake;
        const char kanji[2] = {static_cast<char>(0x88), static_cast<char>(0xA0)};
        renderGlyph(f.r, std::string_view(kanji, 2));
        auto next = std::make_unique<FakeGlyphSource>();
        FakeGlyphSource* offered = next.get();
        offered->useFallback = true;
        offered->fallback = first->fallback;
        initGlyphRenderer(f.r, std::move(next), c.face, c.size, c.bold);
        EXPECT_EQ(f.r.source.get(), c.kept ? static_cast<GlyphSource*>(first) : offered) << c.face << c.size;
        EXPECT_EQ(f.r.cache.find(0x88A0), nullptr) << "what the last run added goes";
        EXPECT_NE(f.r.cache.find(0x82A0), nullptr) << "the start-up characters are there";
    }
}

TEST(GlyphColour, PaletteAndRefillOnlyOnChange)
{
    Fixture f;
    const struct { int index; uint32_t colour; } table[] = {
        {0, kWhite}, {1, packColour(0, 128, 0)}, {2, packColour(255, 0, 0)}, {3, packColour(128, 0, 128)},
        {4, packColour(255, 255, 0)}, {5, packColour(0, 0, 255)}, {6, packColour(0, 255, 255)},
        {7, packColour(192, 192, 192)}, {10, packColour(255, 0, 0)}, {8, kWhite}, {-1, packColour(192, 192, 192)},
    };
    for (const auto& row : table) {
        setTextColour(f.r, row.index);
        const uint8_t* px = f.r.textColour.at(31, 34);
        EXPECT_EQ(px[0], (row.colour >> 16) & 0xFF) << row.index;  // blue first
        EXPECT_EQ(px[1], (row.colour >> 8) & 0xFF) << row.index;
        EXPECT_EQ(px[2], row.colour & 0xFF) << row.index;
    }
    setDefaultTextColour(f.r, packColour(1, 2, 3));
    setTextColour(f.r, 0);
    EXPECT_EQ(f.r.textColour.at(0, 0)[2], 1);
    // Same colour again: the surface is not refilled (a scribble survives).
    f.r.textColour.at(0, 0)[2] = 99;
    setTextColour(f.r, 8);
    EXPECT_EQ(f.r.textColour.at(0, 0)[2], 99);
}

TEST(GlyphString, CentredPositions)
{
    // Every glyph is one opaque pixel at cell column 0, row 2: the first drawn
    // column of each character marks its cell's x.
    const struct { std::string text; int pitch, cx; std::vector<int> xs; } table[] = {
        {"\x82\xa0\x82\xa2", 11, 100, {89, 111}},           // 4 bytes: 100 + 11 - 22, 100 + 33 - 22
        {"AB", 11, 100, {100, 111}},                         // 2 bytes: 100 + 11 - 11, 100 + 22 - 11
        {"A\x82\xa0" "B", 10, 50, {40, 50, 70}},            // 4 bytes: k = 1, 2, 4
        {"ABC", 11, 0, {-5, 6, 17}},                         // trunc(33 / 2) = 16
        {"\xb1" "A", 12, 30, {30}},                          // a byte >= 0x80 takes the next byte along
    };
    for (const auto& row : table) {
        Fixture f(true);
        f.fake->fallback = makeBitmap(1, 1, 0, 17, {64});
        rebuildGlyphCache(f.r);
        Surface s(200, 40);
        drawStringCentred(f.r, row.text, row.cx, s, 0, 3, row.pitch);
        std::vector<int> xs;
        for (int x = 0; x < s.width; ++x)
            if (s.at(x, 3 + 2)[0] == 254) xs.push_back(x);
        std::vector<int> want;
        for (int x : row.xs)
            if (x >= 0) want.push_back(x);
        EXPECT_EQ(xs, want) << row.text;
    }
}

TEST(GlyphCode, LeadBytesMakeTwoByteCodes)
{
    EXPECT_EQ(characterCode("\x82\xa0"), 0x82A0u);
    EXPECT_EQ(characterCode("\xe0\x40"), 0xE040u);
    EXPECT_EQ(characterCode("A\x82"), 0x41u);
    EXPECT_EQ(characterCode("\xa0\x82"), 0xA0u);  // not a lead byte: the second byte is ignored
    EXPECT_EQ(characterCode("\x82"), 0x82u);
}

}  // namespace
}  // namespace varnel
