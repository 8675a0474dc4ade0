// A character drawn from the log window's kept masks must be byte for byte the
// character drawn through renderGlyph and blendGlyph, wherever it lies: inside, cut by
// any edge of the surface or wholly off it, at every byte alignment, on each sweep (the
// widest vectors, AVX2 and the plain one), with the usual black shadow and with coloured
// ones.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/TestSurfaces.h"
#include "text/GlyphRenderer.h"
#include "text/LogGlyphCache.h"

namespace varnel {
namespace {

// Bitmaps of every size up to the whole cell, with gaps inside rows (groups that stay
// untouched between strokes) and levels from the faintest to full.
class Glyphs : public GlyphSource {
public:
    void setFont(const std::string&, int, bool) override {}
    int ascent() override { return 20; }
    bool glyph(uint32_t code, GlyphBitmap& out) override
    {
        out.width = 4 + static_cast<int>(code % 29);
        out.height = 3 + static_cast<int>(code % 31);
        out.pitch = out.width;
        out.originX = static_cast<int>(code % 4) - 1;
        out.originY = 18 + static_cast<int>(code % 5);
        out.levels.assign(static_cast<size_t>(out.pitch * out.height), 0);
        for (int i = 0; i < out.height; ++i)
            for (int j = 0; j < out.width; ++j) {
                const bool gap = (j / 4 + code) % 3 == 0;
                out.levels[static_cast<size_t>(i * out.pitch + j)] =
                    gap ? 0 : static_cast<uint8_t>((i * 11 + j * 7 + code) % 65);
            }
        return true;
    }
    void drawText(Surface&, int, int, std::string_view, int, uint32_t) override {}
};

using test::randomSurface;

class LogGlyphCacheTest : public ::testing::TestWithParam<LogGlyphSweep> {
protected:
    void SetUp() override
    {
        if (!useLogGlyphSweep(GetParam())) GTEST_SKIP() << "the processor lacks this sweep";
        initGlyphRenderer(renderer, std::make_unique<Glyphs>(), "face", 19, false);
        setDefaultTextColour(renderer, 0x40A0E0);
        setTextColour(renderer, 0);
    }
    void TearDown() override { useLogGlyphSweep(LogGlyphSweep::Widest); }

    void expectSameAt(const std::string& character, int x, int y, int width = 90, int height = 50)
    {
        const Surface start = randomSurface(width, height, static_cast<uint32_t>(x * 131 + y));
        Surface expected = start;
        renderGlyph(renderer, character);
        blendGlyph(renderer, expected, x, y);
        Surface drawn = start;
        prepareLogGlyphs(cache, renderer);
        blendLogGlyph(cache, cachedLogGlyph(cache, renderer, character), drawn, x, y);
        ASSERT_EQ(drawn.pixels, expected.pixels) << "character " << characterCode(character) << " at " << x << ","
                                                 << y;
    }

    GlyphRenderer renderer;
    LogGlyphCache cache;
};

TEST_P(LogGlyphCacheTest, DrawsTheBytesOfBlendGlyphInsideAndAcrossEveryEdge)
{
    // The surface is 90 x 50 and a cell 32 x 35: these places put a cell inside, cut it
    // on each side and in the corners, and put it just off each edge.
    static constexpr int kXs[] = {-40, -33, -32, -17, -1, 0, 1, 29, 56, 57, 58, 59, 60, 75, 89, 90};
    static constexpr int kYs[] = {-40, -35, -34, -20, -1, 0, 7, 14, 15, 16, 30, 49, 50};
    for (const char* character : {"\x88\xA0", "\x89\xB3", "A", "\x8A\xC1", "z"})
        for (int x : kXs)
            for (int y : kYs) expectSameAt(character, x, y);
}

TEST_P(LogGlyphCacheTest, AColouredShadowIsBlendedLikeBlendGlyphDoes)
{
    // The renderer keeps its shadow black; the kept masks must not depend on that.
    for (int r = 0; r < renderer.shadowColour.height; ++r)
        for (int i = 0; i < renderer.shadowColour.width * 3; ++i)
            renderer.shadowColour.row(r)[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : i % 3 == 1 ? 30 : 90);
    for (const char* character : {"\x88\xA0", "Q"})
        for (int x : {-5, 0, 20, 70})
            for (int y : {-3, 0, 12, 30}) expectSameAt(character, x, y);
}

TEST_P(LogGlyphCacheTest, DrawsTheBytesOfBlendGlyphAtEveryByteAlignment)
{
    // A cell's first byte at x * 3 takes every place within a 64-byte (and 32-byte)
    // block as x runs through 64 columns; the surface is wide enough for each to lie
    // inside, where the sweeps take their fast path.
    for (const char* character : {"\x88\xA0", "\x89\xB3", "A", "\x8A\xC1", "\x8B\xDD"})
        for (int x = 0; x < 64; ++x)
            for (int y : {0, 5}) expectSameAt(character, x, y, 140, 45);
}

TEST_P(LogGlyphCacheTest, EveryColourByteIsBlendedLikeBlendGlyphDoes)
{
    // Text and shadow colours that differ from byte to byte and row to row, through
    // every value: the vector sweeps work on even and odd bytes apart, so each byte
    // must meet its own colour.
    for (int r = 0; r < renderer.textColour.height; ++r)
        for (int i = 0; i < renderer.textColour.width * 3; ++i) {
            renderer.textColour.row(r)[i] = static_cast<uint8_t>(i * 7 + r * 29);
            renderer.shadowColour.row(r)[i] = static_cast<uint8_t>(255 - i * 11 - r * 3);
        }
    for (const char* character : {"\x88\xA0", "\x89\xB3", "Q", "\x8A\xC1"})
        for (int x : {-7, 0, 1, 2, 3, 21, 40, 70})
            for (int y : {-3, 0, 9}) expectSameAt(character, x, y, 140, 45);
}

TEST_P(LogGlyphCacheTest, WhiteTextIsBlendedLikeBlendGlyphDoes)
{
    // The default text colour takes arithmetic of its own; with the black shadow and
    // with a coloured one, at every byte alignment and across the edges.
    setDefaultTextColour(renderer, 0xFFFFFF);
    setTextColour(renderer, 0);
    for (const char* character : {"\x88\xA0", "\x89\xB3", "A", "\x8A\xC1"}) {
        for (int x = 0; x < 64; ++x) expectSameAt(character, x, 3, 140, 45);
        for (int x : {-20, -1, 60, 75})
            for (int y : {-10, 0, 14, 30}) expectSameAt(character, x, y);
    }
    for (int r = 0; r < renderer.shadowColour.height; ++r)
        for (int i = 0; i < renderer.shadowColour.width * 3; ++i)
            renderer.shadowColour.row(r)[i] = static_cast<uint8_t>(i * 5 + r);
    for (const char* character : {"\x88\xA0", "Q"})
        for (int x : {-5, 0, 1, 2, 20, 70}) expectSameAt(character, x, 4);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, LogGlyphCacheTest,
                         ::testing::Values(LogGlyphSweep::Widest, LogGlyphSweep::Avx2, LogGlyphSweep::Plain),
                         [](const ::testing::TestParamInfo<LogGlyphSweep>& info) {
                             return info.param == LogGlyphSweep::Widest ? "Widest"
                                    : info.param == LogGlyphSweep::Avx2 ? "Avx2"
                                                                         : "Plain";
                         });

}  // namespace
}  // namespace varnel
