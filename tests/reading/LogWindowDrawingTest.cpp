// The log window draws its lines from masks it keeps per character. The frame must be
// byte for byte the frame drawn character by character through renderGlyph and
// blendGlyph, at every scroll position, with voice marks (plain and hovered), full
// lines, single-byte characters and blanks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "data/MemorySettingsBackend.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "graphics/PixelOps.h"
#include "graphics/Surfaces.h"
#include "platform/headless/HeadlessPlatform.h"
#include "text/Backlog.h"
#include "common/TestSurfaces.h"
#include "text/GlyphRenderer.h"
#include "text/LogWindow.h"

namespace varnel {
namespace {

// A different bitmap per character: sizes, origins and levels vary with the code, so
// cells overlap their neighbours and reach past the row pitch into the next rows.
class VariedGlyphs : public GlyphSource {
public:
    void setFont(const std::string&, int pointSize, bool) override { size_ = pointSize; }
    int ascent() override { return 17; }
    bool glyph(uint32_t character, GlyphBitmap& out) override
    {
        const uint32_t code = character + static_cast<uint32_t>(size_ - 19) * 3;
        if (code % 11 == 3) return false;  // a character the font lacks
        out.width = 6 + static_cast<int>(code % 21);
        out.height = 8 + static_cast<int>(code % 17);
        out.pitch = out.width + 1;
        out.originX = static_cast<int>(code % 5) - 1;
        out.originY = 10 + static_cast<int>(code % 9);
        out.levels.assign(static_cast<size_t>(out.pitch * out.height), 0);
        for (int i = 0; i < out.height; ++i)
            for (int j = 0; j < out.width; ++j)
                out.levels[static_cast<size_t>(i * out.pitch + j)] =
                    static_cast<uint8_t>((static_cast<uint32_t>(i * 13 + j * 5) + code) % 97 < 65
                                             ? (static_cast<uint32_t>(i * 13 + j * 5) + code) % 97
                                             : 0);
        return true;
    }
    void drawText(Surface&, int, int, std::string_view, int, uint32_t) override {}

private:
    int size_ = 19;
};

using test::randomSurface;

// A stacked sprite (colour over mask) with a mask that has whole, partial and empty groups.
Surface stacked(int w, int h, uint32_t seed)
{
    Surface s = randomSurface(w, 2 * h, seed);
    for (int y = h; y < 2 * h; ++y)
        for (int x = 0; x < w * 3; ++x)
            if ((x / 8 + y) % 3 == 0) s.row(y)[x] = 0;
    return s;
}

struct Window {
    HeadlessPlatform platform{HeadlessOptions{}};
    MemorySettingsBackend settings;
    std::unique_ptr<Engine> engine;
    explicit Window(int lines)
    {
        engine = std::make_unique<Engine>(platform, settings, EngineOptions{});
        EngineState& s = engine->state;
        CreateSurfaces(s.surfaces);
        s.surfaces.SceneSurface = randomSurface(800, 600, 5);
        s.surfaces.FrameSurface = randomSurface(800, 600, 77);  // the game's frame under the window
        initGlyphRenderer(s.glyphs, std::make_unique<VariedGlyphs>(), "face", 19, false);
        setDefaultTextColour(s.glyphs, 0x30C0F0);
        s.vars.S[28] = 1;
        for (int line = 0; line < lines; ++line) {
            if (line % 7 == 2) {
                backlogAppendVoice(*engine, "V" + std::to_string(line));
                continue;
            }
            // Lines of 0 to 69 bytes: two-byte characters, ASCII and blanks. Every fifth
            // line fills its slot and starts with one byte, so its last character sits on
            // an odd byte, as far right as a line reaches.
            const bool full = line % 5 == 1;
            const int bytes = full ? 69 : (line * 37) % 70;
            int written = 0;
            for (int c = 0; written < bytes; ++c) {
                if ((full && c == 0) || (!full && c % 9 == 4) || bytes - written == 1) {
                    const char ch = c % 2 ? ' ' : static_cast<char>('A' + (line + c) % 26);
                    backlogAppendChar(*engine, std::string_view(&ch, 1));
                    written += 1;
                } else {
                    const char ch[2] = {static_cast<char>(0x88 + (line + c) % 8),
                                        static_cast<char>(0x9F + (line * 3 + c) % 90)};
                    backlogAppendChar(*engine, std::string_view(ch, 2));
                    written += 2;
                }
            }
            backlogEndLine(*engine);
        }
        openLogWindow(*engine);
    }
    // The game has no pictures for the marks and the knob: these stand in for them.
    void addPictures()
    {
        BacklogState& b = engine->state.backlog;
        b.voiceIcon = stacked(40, 16, 7);
        b.voiceIconHot = stacked(40, 16, 8);
        b.knob = stacked(17, 12, 9);
    }
    EngineState& s() { return engine->state; }
};

// The window drawn one character at a time, as it was before the masks were kept.
Surface drawnByCharacter(EngineState& s)
{
    const BacklogState& b = s.backlog;
    // The darkened scene; these games have no scroll bar picture.
    EXPECT_TRUE(b.bar.empty());
    Surface frame(800, 600);
    ScaleScreen(s.surfaces.SceneSurface, frame, 40);
    const int lines = s.saves.backlogLines;
    const int first = std::max(0, lines - b.scroll - kLogWindowRows);
    // The list is white whatever the story's text colour (the game's is not white).
    const uint32_t storyColour = s.glyphs.defaultColour;
    EXPECT_NE(storyColour, kWhite);
    setDefaultTextColour(s.glyphs, kWhite);
    setTextColour(s.glyphs, 0);
    for (int i = 0; i < kLogWindowRows && first + i < lines; ++i) {
        const std::string_view line = backlogLine(s, first + i);
        const int y = 10 + 19 * i;
        if (!line.empty() && line[0] == '@') {
            if (i == 0) continue;
            const Surface& icon = i == b.hoverRow && !b.voiceIconHot.empty() ? b.voiceIconHot : b.voiceIcon;
            if (!icon.empty()) DrawMaskedStacked(frame, icon, 80, y);
            continue;
        }
        int x = 80;
        for (size_t k = 0; k < line.size();) {
            const size_t n = isSjisLead(static_cast<uint8_t>(line[k])) && k + 1 < line.size() ? 2 : 1;
            if (line.substr(k, n) != " ") {
                renderGlyph(s.glyphs, line.substr(k, n));
                blendGlyph(s.glyphs, frame, x, y);
            }
            x += 10 * static_cast<int>(n);
            k += n;
        }
    }
    if (lines >= kLogWindowRows + 1 && !b.knob.empty())
        DrawMaskedStacked(frame, b.knob, 688, 540 - b.scroll * 514 / (lines - kLogWindowRows));
    setDefaultTextColour(s.glyphs, storyColour);
    setTextColour(s.glyphs, 0);
    return frame;
}

// The frame drawn, and the screen shown, must both be the window drawn character by
// character.
void expectSameFrame(Engine& e, const std::string& what)
{
    EngineState& s = e.state;
    const Surface expected = drawnByCharacter(s);
    Surface shown;
    ASSERT_TRUE(e.platform.readScreen(shown));
    EXPECT_TRUE(shown.pixels == s.surfaces.FrameSurface.pixels) << what << ": the screen is not the frame";
    const Surface& frame = s.surfaces.FrameSurface;
    ASSERT_EQ(frame.pixels.size(), expected.pixels.size()) << what;
    const auto diff = std::mismatch(frame.pixels.begin(), frame.pixels.end(), expected.pixels.begin());
    if (diff.first != frame.pixels.end()) {
        const auto at = static_cast<int>(diff.first - frame.pixels.begin());
        ADD_FAILURE() << what << ": first different byte at x " << (at % frame.stride) / 3 << " y "
                      << at / frame.stride;
    }
}

TEST(LogWindowDrawing, KeptMasksDrawTheSameBytesAtEveryScrollPosition)
{
    struct Case {
        int lines;
        int scroll;  // below 0: counted from the oldest line (-1 the largest position)
        int hoverRow;
    };
    // Scroll positions out of order, so masks kept from other positions are reused.
    static constexpr Case kCases[] = {
        {200, 0, -1},   {200, -1, -1},  {200, 1, 3},    {200, -2, -1}, {200, 85, 5},  {200, 0, 2},
        {200, 13, 28},  {200, 2, -1},   {40, -1, -1},   {40, 0, 6},     {40, 5, -1},   {32, -1, -1},
        {32, 0, 4},     {12, 0, 9},     {3, 0, 2},      {1, 0, -1},
    };
    std::unique_ptr<Window> window;
    int lines = -1;
    for (const Case& c : kCases) {
        if (c.lines != lines) {
            window = std::make_unique<Window>(c.lines);
            lines = c.lines;
            expectSameFrame(*window->engine, "opened with " + std::to_string(lines) + " lines");
            window->addPictures();
        }
        EngineState& s = window->s();
        const int scroll = c.scroll < 0 ? logWindowMaxScroll(s) + 1 + c.scroll : c.scroll;
        ASSERT_LE(scroll, logWindowMaxScroll(s));
        s.backlog.scroll = scroll;
        s.backlog.hoverRow = c.hoverRow;
        drawLogWindow(*window->engine);
        expectSameFrame(*window->engine, std::to_string(lines) + " lines, scroll " + std::to_string(scroll) +
                                             ", hover row " + std::to_string(c.hoverRow));
    }
}

TEST(LogWindowDrawing, ClosingGivesBackTheGameFrameAndReopeningDrawsTheSame)
{
    Window window(60);
    EngineState& s = window.s();
    closeLogWindow(*window.engine);
    ASSERT_FALSE(s.logWindowOpen);
    EXPECT_EQ(s.surfaces.FrameSurface.pixels, randomSurface(800, 600, 77).pixels);
    // The scene changed while the window was closed: the next opening shows the new one.
    s.surfaces.SceneSurface = randomSurface(800, 600, 6);
    openLogWindow(*window.engine);
    expectSameFrame(*window.engine, "reopened");
    window.addPictures();
    scrollLogWindow(*window.engine, 5);
    expectSameFrame(*window.engine, "reopened and scrolled");
}

TEST(LogWindowDrawing, AFontChangeDropsTheKeptMasks)
{
    Window window(60);
    window.addPictures();
    EngineState& s = window.s();
    setGlyphFont(s.glyphs, "face", 24, true);
    scrollLogWindow(*window.engine, 3);
    expectSameFrame(*window.engine, "after the font changed");
}

}  // namespace
}  // namespace varnel
