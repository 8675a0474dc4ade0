// The message window: line wrap and indentation, the full-screen layout, opening
// and closing, speaker colours, and the pixels of the window layer, the name plate
// and the click-wait icon.

#include <gtest/gtest.h>

#include <map>

#include "TextTestGame.h"
#include "data/MemorySettingsBackend.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PngFile.h"
#include "text/MessageWindow.h"

namespace varnel {
namespace {

using test::runText;

std::string repeat(const char* c, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += c;
    return s;
}

TEST(MessageWindowLayout, WrapHangingPunctuationAndIndentation)
{
    // MOJI_MAX_X is 40; narration starts at column 2, so 19 characters end at 40.
    const std::string full19 = repeat("あ", 19);
    const struct { std::string line; std::vector<std::string> rows; } table[] = {
        {full19 + "。い", {"  " + full19 + "。", "  い"}},                  // "。" at 40 hangs
        {full19 + "。。い", {"  " + full19 + "。", "  。い"}},              // a second one at 42 wraps
        {full19 + "い", {"  " + full19, "  い"}},                            // anything else at 40 wraps
        {full19 + "。　い", {"  " + full19 + "。", "  い"}},                // a space starting a wrapped line is dropped
        {"「" + repeat("あ", 19) + "い」", {"「" + repeat("あ", 19), "  い」"}},  // dialogue from column 0
        {"ab" + repeat("あ", 18) + "c", {"  ab" + repeat("あ", 18), "  c"}},   // half-width characters take one column
    };
    for (const auto& row : table) {
        auto run = runText(row.line + "\n\\\n", "settle\nstate\n");
        const auto& s = run.states[0];
        for (size_t i = 0; i < row.rows.size(); ++i) EXPECT_EQ(s["page"][i + 1], row.rows[i]) << row.line;
        EXPECT_EQ(s["page"][row.rows.size() + 1], "") << row.line;
    }
}

TEST(MessageWindowLayout, FullScreenLayoutHasNoIndentationAndStartsAtRowZero)
{
    auto run = runText("*mode 1\nあいう\n>葵\n「はい」\n\\\n", "settle\nstate\n");
    const auto& s = run.states[0];
    EXPECT_EQ(s["window"]["layout"], 1);
    EXPECT_EQ(s["S"][150], 1);
    EXPECT_EQ(s["page"][0], "あいう");
    EXPECT_EQ(s["page"][1], "葵");  // names are typed as text in this layout
    EXPECT_EQ(s["page"][2], "「はい」");
    EXPECT_TRUE(s["window"]["open"].get<bool>());
}

TEST(MessageWindowLayout, CloseTwSetAndSpeakers)
{
    // win_close resets the text position; a closed window opens again with the next text.
    auto run = runText(">謎の人\n「だれ？」\n\\\n>蓮\n「ぼく」\n*win_close\n*tw_set 0\n\\\nまた。\n\\\n",
                       "settle\nstate\nclick 1 1\nwait 50\nsettle\nstate\nclick 1 1\nwait 50\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 3u);
    EXPECT_EQ(run.states[0]["S"][37], 0xFFFFFF);  // not in the speaker table: white
    EXPECT_EQ(run.states[0]["window"]["speaker"], "謎の人");
    const auto& b = run.states[1];
    EXPECT_FALSE(b["window"]["open"].get<bool>());
    EXPECT_EQ(b["window"]["row"], 0);
    EXPECT_EQ(b["window"]["column"], 0);
    EXPECT_EQ(b["page"][0], "");  // tw_set cleared the page
    const auto& c = run.states[2];
    EXPECT_TRUE(c["window"]["open"].get<bool>());
    EXPECT_EQ(c["page"][1], "  また。");
    EXPECT_EQ(c["S"][37], 0xFFFFFF);
}

// A game whose window picture is a solid colour over a solid mask, with a click-wait
// strip of eight solid frames.
struct PictureGame {
    test::TestGame game{"window"};
    static constexpr uint8_t kB = 200, kG = 100, kR = 50, kMask = 160;

    explicit PictureGame(const std::string& script, bool recolourMask = false)
    {
        Surface tw(760, 340);
        for (int y = 0; y < 340; ++y)
            for (int x = 0; x < 760; ++x) {
                uint8_t* p = tw.at(x, y);
                if (y < 170) {
                    p[0] = kB, p[1] = kG, p[2] = kR;
                } else {
                    p[0] = p[1] = p[2] = (x < 8 ? 0 : kMask);  // the first 8 columns stay clear
                }
            }
        Surface strip(24 * 8, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 24 * 8; ++x) {
                uint8_t* p = strip.at(x, y);
                if (y < 24) {
                    p[0] = 0, p[1] = 0, p[2] = static_cast<uint8_t>(20 + 30 * (x / 24));
                } else {
                    p[0] = p[1] = p[2] = 255;
                }
            }
        game.script("_config", test::kTextConfig).script("main", script);
        game.entry("vn_gra.vrl", "sys_tw", *EncodePackedPicture(tw, 0));
        game.entry("vn_gra.vrl", "sys_clickw", *EncodePackedPicture(strip, 0));
        if (recolourMask) {
            Surface tw1(760, 170);
            std::fill(tw1.pixels.begin(), tw1.pixels.end(), 128);
            game.entry("vn_gra.vrl", "sys_tw1", *EncodePackedPicture(tw1, 0));
        }
        game.write();
    }
};

TEST(MessageWindowPixels, WindowLayerIsTheMaskedBlendOverTheScene)
{
    PictureGame g("*win_open\n\\\n");
    test::EngineHarness h(g.game.dir(), "settle\n");
    h.run();
    const Surface& screen = h.platform->screen();
    // The scene is black: each byte is (0 * 95 + c * 160) >> 8.
    const uint8_t want[3] = {(200 * 160) >> 8, (100 * 160) >> 8, (50 * 160) >> 8};
    for (int y : {420, 500, 589})
        for (int x : {28, 400, 779}) {
            const uint8_t* p = screen.at(x, y);
            EXPECT_EQ(p[0], want[0]) << x << "," << y;
            EXPECT_EQ(p[1], want[1]);
            EXPECT_EQ(p[2], want[2]);
        }
    // Columns 20-27: an all-zero mask, the scene shows through exactly; outside the
    // window nothing changed.
    for (int x : {20, 27, 19, 780})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(screen.at(x, 450)[c], 0) << x;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(screen.at(400, 419)[c], 0);
    EXPECT_TRUE(h.engine->state.messageWindow.pageEmpty);
}

TEST(MessageWindowPixels, WindowColourSettingsRecolourThroughTheRecolourMask)
{
    // The settings ask for red at opacity 200 where the game's default is blue 64 at
    // 160; "sys_tw1" is 128 everywhere. Colour bytes become (c * 127 + t * 128) >> 8,
    // mask bytes (m * 127 + 200 * 128) >> 8, and the scene is black.
    PictureGame g("*win_open\n\\\n", true);
    test::EngineHarness h(g.game.dir(), "settle\n");
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"TXBG_R", "255"}, {"TXBG_G", "0"}, {"TXBG_B", "0"}, {"TXBG_A", "200"}})
        h.settings.values[{"Software\\Testers\\Text", "TEXT", name}] = value;
    h.run();
    const Surface& screen = h.platform->screen();
    const unsigned colour[3] = {(200u * 127) >> 8, (100u * 127) >> 8, (50u * 127 + 255u * 128) >> 8};
    const unsigned body = (160u * 127 + 200u * 128) >> 8;  // was 160
    const unsigned edge = (0u * 127 + 200u * 128) >> 8;    // was 0: now opaque too
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(screen.at(400, 500)[c], (colour[c] * body) >> 8) << c;
        EXPECT_EQ(screen.at(21, 500)[c], (colour[c] * edge) >> 8) << c;
    }
}

TEST(MessageWindowPixels, AClickEndsTheOpeningFadeAtOnce)
{
    // The fade grows by 8 every 10 ms: about 320 ms. At 115 ms it is a third done,
    // unless a click at 100 ms ended it (the fade sees the click at its next step).
    const uint8_t done = (200 * 160) >> 8;
    for (bool click : {false, true}) {
        PictureGame g("*win_open\n\\\n");
        test::TempDir out("fade");
        const std::string shot = (out.path() / "mid.png").string();
        test::EngineHarness h(g.game.dir(), (click ? "wait 100\nclick 1 1\nwait 15\n" : "wait 115\n") +
                                                std::string("shot ") + shot + "\n");
        h.run();
        Surface mid;
        ASSERT_TRUE(readPng(shot, mid).ok());
        const uint8_t b = mid.at(400, 500)[0];
        if (click)
            EXPECT_EQ(b, done);
        else
            EXPECT_LT(b, done / 2 + 10);
    }
    // Skipping leaves the fade out altogether.
    PictureGame g("*win_open\n\\\n");
    test::EngineHarness h(g.game.dir(), "keydown Ctrl\nwait 45\n");
    h.run();
    EXPECT_EQ(h.platform->screen().at(400, 500)[0], done);
}

TEST(MessageWindowPixels, NamePlateAndClickIcon)
{
    PictureGame g(">葵\n「あ」\n\\\n");
    test::EngineHarness h(g.game.dir(), "settle\nwait 500\n");
    h.run();
    const EngineState& s = h.engine->state;
    const Surface& screen = h.platform->screen();
    const Surface& frame = s.surfaces.FrameSurface;
    // The name "葵" (2 bytes, pitch 12) is centred on plate column 160 / 2 - 12 = 68:
    // its cell starts at plate x 12 + 68 - 12 = 68, screen (30 + 68, 384 + 5).
    int changedInside = 0, changedOutside = 0;
    for (int y = 384; y < 384 + 32; ++y)
        for (int x = 30; x < 30 + 160; ++x) {
            const bool inside = x >= 98 && x < 98 + 33 && y >= 389;
            const bool differs = frame.at(x, y)[2] != s.messageWindow.namePlateBackground.at(x - 30, y - 384)[2];
            (inside ? changedInside : changedOutside) += differs;
        }
    EXPECT_GT(changedInside, 20);
    EXPECT_EQ(changedOutside, 0);
    // The name is drawn in 葵's colour: somewhere a pixel carries its red of 240 - 1.
    bool speakerRed = false;
    for (int y = 389; y < 416; ++y)
        for (int x = 98; x < 130; ++x) speakerRed = speakerRed || frame.at(x, y)[2] == 239;
    EXPECT_TRUE(speakerRed);

    // The icon is on the screen only: frame f of the strip is red 20 + 30 f, blended
    // with mask 255 it reads (r * 255) >> 8.
    ASSERT_FALSE(s.messageWindow.iconErased);
    const int frameIndex = (s.messageWindow.iconCounter >> 1) % 8;
    const uint8_t red = static_cast<uint8_t>(((20 + 30 * frameIndex) * 255) >> 8);
    EXPECT_EQ(screen.at(740, 560)[2], red);
    EXPECT_EQ(screen.at(763, 583)[2], red);
    EXPECT_EQ(screen.at(740, 560)[0], 0);
    EXPECT_NE(frame.at(740, 560)[2], red);
}

// The headless platform noting each present that changes a pixel of the click-wait
// icon's square, with the engine time and the red of its top left pixel after it.
class IconWatch : public HeadlessPlatform {
public:
    using HeadlessPlatform::HeadlessPlatform;
    void present(const Surface& surface, const Rect& rect) override
    {
        const Surface before = square();
        HeadlessPlatform::present(surface, rect);
        if (square().pixels != before.pixels) changes.push_back({tickCount(), screen().at(740, 560)[2]});
    }
    struct Change {
        uint32_t time;
        uint8_t red;
    };
    std::vector<Change> changes;

private:
    Surface square() const
    {
        Surface s(24, 24);
        if (screen().width >= 764 && screen().height >= 584) CopyRect(s, 0, 0, screen(), Rect{740, 560, 24, 24});
        return s;
    }
};

// The icon's frame moves on every second tick (CLICK_WAIT_TIMING 1): the square
// changes once a frame and shows an icon frame after every change, never the window
// without it, so a window that repaints only what changed repaints it no more often.
TEST(MessageWindowPixels, TheClickIconChangesOnlyWhenItsFrameMoves)
{
    PictureGame g("「あ」\n\\\n");
    std::string error;
    auto input = parseInputScript("settle\nwait 1100\n", g.game.dir().string(), error);
    ASSERT_TRUE(input) << error;
    HeadlessOptions options;
    options.input = std::move(*input);
    options.haveInput = true;
    IconWatch platform(std::move(options));
    MemorySettingsBackend settings;
    EngineOptions engineOptions;
    engineOptions.gameDir = engineOptions.saveDir = g.game.dir().string();
    Engine engine(platform, settings, engineOptions);
    engine.run();
    const uint32_t end = platform.tickCount();
    int changes = 0;
    for (const IconWatch::Change& c : platform.changes) {
        if (c.time + 1000 < end) continue;
        ++changes;
        bool iconFrame = false;
        for (int f = 0; f < 8; ++f) iconFrame = iconFrame || c.red == static_cast<uint8_t>(((20 + 30 * f) * 255) >> 8);
        EXPECT_TRUE(iconFrame) << "at " << c.time << " ms the square shows no icon (red " << int(c.red) << ")";
    }
    // A second holds 18 ticks of 55 ms: 9 frames, one more at a boundary.
    EXPECT_GE(changes, 8);
    EXPECT_LE(changes, 10);
}

}  // namespace
}  // namespace varnel
