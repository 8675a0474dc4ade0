/*
 * Exercises the *special command's screen effects and the completion percentage it can draw. Each
 * test builds a script with *special lines and prepares FrameSurface, the settings or a glyph
 * source. It then runs passes and compares pixels, FakePlatform presents, window moves and message
 * boxes against values worked out from the arguments. Effect 2 scales rows outside a band by
 * level/16, effect 0 presents fourteen times without changing the frame, effect 1 moves the window
 * vertically, and effect 6 draws completionPercent through the glyph source. CompletionTest shows
 * that completionPercent counts only E flags in seven story ranges totalling 228.
 */
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "graphics/Canvas.h"
#include "script/CommandTable.h"
#include "text/GlyphSource.h"
#include "text/GlyphRenderer.h"

namespace varnel::test {
namespace {

using Special = ScriptFixture;

// A byte that depends on both column and row and wraps modulo 256, so darkened rows differ from
// untouched ones.
uint8_t patternByte(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + 200); }

// Resizes to w by h pixels and fills only the 3 * w colour bytes of each row; row padding is not
// written.
void fillPattern(Surface& s, int w, int h)
{
    s.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) s.row(y)[x] = patternByte(x, y);
}

TEST_F(Special, LetterboxDarkensTheRowsOutsideTheBand)
{
    // Each case gives top, bottom and level: rows above top and rows from bottom down are scaled
    // by level/16, so "-3,900,0" touches no row, "9,0,4" darkens every row twice and "3,3,16"
    // changes nothing.
    const struct {
        const char* args;
        int top, bottom, level;
    } cases[] = {
        {"2,5,8", 2, 5, 8},   {"0,7,3", 0, 7, 3},     {"-3,900,0", -3, 900, 0},
        {"9,0,4", 9, 0, 4},   {"3,3,16", 3, 3, 16},   {"1,6,20", 1, 6, 20},
    };
    for (const auto& c : cases) {
        start({{"main", {std::string("*special 2 ") + c.args, "!V001=1"}}});
        Surface& frame = state().surfaces.FrameSurface;
        fillPattern(frame, 5, 7);
        vars().V[1] = 0;
        pass();
        EXPECT_EQ(vars().V[1], 0) << "special ends the pass";
        for (int y = 0; y < 7; ++y) {
            // Rows in both ranges are darkened twice, once by each range.
            int times = (y < c.top) + (y >= c.bottom);
            for (int x = 0; x < 15; ++x) {
                int v = patternByte(x, y);
                // Worked example: byte 200 at level 8 gives (200 * 8) >> 4 = 100; at level 20 it
                // gives 250, and larger results wrap through the cast.
                for (int t = 0; t < times; ++t) v = static_cast<uint8_t>((v * c.level) >> 4);
                ASSERT_EQ(frame.row(y)[x], v) << c.args << " x " << x << " y " << y;
            }
        }
    }
    // None of the valid argument lists raises a message box.
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(Special, LetterboxWithAMalformedNumberChangesNothing)
{
    // The second number is not an integer, so the frame stays as it was and one message box names
    // the bad value.
    start({{"main", {"*special 2 2,x,8"}}});
    Surface& frame = state().surfaces.FrameSurface;
    fillPattern(frame, 5, 7);
    Surface before = frame;
    pass();
    EXPECT_EQ(frame.pixels, before.pixels);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0], "'x' is not a valid integer value");
}

TEST_F(Special, WhiteFlashLeavesTheFrameAlone)
{
    start({{"main", {"*special 0"}}});
    Surface& frame = state().surfaces.FrameSurface;
    fillPattern(frame, 6, 4);
    Surface before = frame;
    pass();
    // The flash presents 14 times and leaves WorkSurface holding the same bytes as the unchanged
    // frame.
    EXPECT_EQ(platform.presents, 14);
    EXPECT_EQ(frame.pixels, before.pixels);
    EXPECT_EQ(state().surfaces.WorkSurface.pixels, before.pixels);
}

TEST_F(Special, VerticalShakeSwingsAroundTheWindowTop)
{
    start({{"main", {"*special 1"}}});
    state().settings.left = 10;
    state().settings.top = 100;
    pass();
    // The top alternates below and above 100 with a swing shrinking by 2 each step (-20, +18, -16
    // ... +2, 0) and ends back at 100; left never changes.
    std::vector<std::pair<int, int>> expected = {{10, 80},  {10, 118}, {10, 84}, {10, 114}, {10, 88}, {10, 110},
                                                 {10, 92},  {10, 106}, {10, 96}, {10, 102}, {10, 100}};
    EXPECT_EQ(platform.moves, expected);
}

TEST_F(Special, EffectsAreLeftOutWhileSkippingWhenAskedTo)
{
    start({{"main", {"*special 0", "*special 0"}}});
    fillPattern(state().surfaces.FrameSurface, 2, 2);
    // While skipping, efxCut 1 drops the flash entirely; with efxCut 0 the second *special 0
    // presents all 14 frames despite the skip.
    state().skipActive = true;
    state().settings.efxCut = 1;
    pass();
    EXPECT_EQ(platform.presents, 0);
    state().settings.efxCut = 0;
    pass();
    EXPECT_EQ(platform.presents, 14);
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

TEST(CompletionTest, CountsTheStoryFlagsOnly)
{
    VariableBank v;
    // Flags just outside the story ranges and beyond them count for nothing.
    for (int n : {0, 39, 100, 132, 200, 251, 300, 338, 400, 445, 500, 522, 600, 608, 999}) setFlag(v.E, n, true);
    EXPECT_EQ(completionPercent(v), 0);
    for (int n : {1, 38, 607}) setFlag(v.E, n, true);
    EXPECT_EQ(completionPercent(v), 1);  // 3 * 100 / 228
    // Seven inclusive ranges of 38, 31, 50, 37, 44, 21 and 7 flags, 228 in all; flags 1, 38 and
    // 607 set above are not counted twice.
    const int ranges[][2] = {{1, 38}, {101, 131}, {201, 250}, {301, 337}, {401, 444}, {501, 521}, {601, 607}};
    int set = 0;
    for (const auto& r : ranges)
        for (int n = r[0]; n <= r[1]; ++n) {
            setFlag(v.E, n, true);
            // At the 114th step 38 + 31 + 45 range flags plus 607 are set: 115 * 100 / 228
            // truncates to 50.
            if (++set == 114) EXPECT_EQ(completionPercent(v), 50);
        }
    EXPECT_EQ(completionPercent(v), 100);
}

}  // namespace
}  // namespace varnel::test

namespace varnel::test {
namespace {

// Draws each character as a solid block 10 pixels wide and `pixelHeight` high, and
// remembers where the text went.
class BlockFont : public GlyphSource {
public:
    void setFont(const std::string&, int, bool) override {}
    int ascent() override { return 0; }
    // Reports no bitmap for any code, so only drawText leaves a mark.
    bool glyph(uint32_t, GlyphBitmap& out) override
    {
        out = GlyphBitmap{};
        return false;
    }
    // Records each call and paints a block 10 pixels per byte of text, so a call's extent follows
    // from its text length.
    void drawText(Surface& surface, int x, int y, std::string_view sjis, int pixelHeight, uint32_t colour) override
    {
        calls.push_back({x, y, std::string(sjis)});
        FillRect(surface, Rect{x, y, 10 * static_cast<int>(sjis.size()), pixelHeight}, colour);
    }
    struct Call {
        int x, y;
        std::string text;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

using Special6 = ScriptFixture;

TEST_F(Special6, CompletionIsDrawnWithItsRightEdgeAt570)
{
    start({{"main", {"*special 6"}}});
    auto font = std::make_unique<BlockFont>();
    BlockFont* calls = font.get();
    state().glyphs.source = std::move(font);
    state().surfaces.FrameSurface.resize(800, 600);
    for (int n = 1; n <= 38; ++n) setFlag(vars().E, n, true);  // 38 of 228: 16 %
    pass();
    ASSERT_EQ(calls->calls.size(), 2u);
    // "16" is two bytes, 20 pixels wide, so x 550 puts its right edge at 570; it is the second of
    // the two drawText calls.
    EXPECT_EQ(calls->calls[1], (BlockFont::Call{550, 12, "16"}));
    EXPECT_EQ(platform.presents, 1);
    // The picture in FrameSurface stays as it was.
    EXPECT_EQ(state().surfaces.FrameSurface.at(555, 20)[0], 0);
}

}  // namespace
}  // namespace varnel::test
