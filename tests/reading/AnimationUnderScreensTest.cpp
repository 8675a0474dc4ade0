// What runs on its own over the reading view (the background animation, the blinking
// emotion mark, the quick buttons, the status meter) against the screens and modes the
// player opens over it: the panic screen, the log window and view, the hidden window.
// The whole engine runs headless; the screen is compared in captured frames.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "QuickButtonGames.h"
#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "data/ShiftJis.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PngFile.h"
#include "text/QuickButtons.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::solid;
using test::bmpFile;
using test::packed;
using test::EngineHarness;
using test::TempDir;
using test::TestGame;

// Three frames of a background animation, an emotion mark (its picture over an opaque
// mask, side by side) and a panic picture.
void addPictures(TestGame& game)
{
    for (int i = 0; i < 3; ++i)
        game.entry("vn_gra.vrl", "AF" + std::to_string(i),
                   packed(solid(800, 600, packColour(static_cast<uint8_t>(60 * (i + 1)), 90, 30))));
    Surface mark(80, 40);
    FillRect(mark, Rect{0, 0, 40, 40}, packColour(250, 250, 0));
    FillRect(mark, Rect{40, 0, 40, 40}, packColour(255, 255, 255));
    game.entry("vn_gra.vrl", "MARK", packed(mark));
}

// Runs `main` with `input`, then takes `shots` frames `apart` ms apart; returns them.
std::vector<Surface> framesAfter(const std::string& main, const std::string& input, int shots, int apart,
                                 const std::map<std::string, std::string>& settings = {},
                                 const std::string& config = test::kTextConfig)
{
    TestGame game("taken-over");
    game.script("_config", config).script("main", main);
    addPictures(game);
    game.write();
    const auto panic = bmpFile(10, 20, 30);
    std::ofstream(game.dir() / "panic.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(panic.data()), static_cast<std::streamsize>(panic.size()));
    TempDir out("taken-over-shots");
    std::string script = input;
    for (int i = 0; i < shots; ++i)
        script += "wait " + std::to_string(apart) + "\nshot " + (out.path() / (std::to_string(i) + ".png")).string() +
                  "\n";
    {
        EngineHarness h(game.dir(), script);
        for (const auto& [name, value] : settings)
            h.settings.values[{"Software\\Testers\\Text", "TEXT", name}] = value;
        testing::internal::CaptureStderr();
        h.run();
        testing::internal::GetCapturedStderr();
    }
    std::vector<Surface> frames(static_cast<size_t>(shots));
    for (int i = 0; i < shots; ++i)
        EXPECT_TRUE(readPng((out.path() / (std::to_string(i) + ".png")).string(), frames[static_cast<size_t>(i)]).ok());
    return frames;
}

const char kAnimated[] = "!S028=1\n*gra AF0,4\n*bg_anim 1,AF0,AF1,AF2\n葵「動く背景」\n\\\n";
const char kMarked[] = "!S028=1\n*gra AF0,4\n*manpu MARK,2\n葵「点滅する記号」\n\\\n";

TEST(ScreensOverAnimation, NothingAnimatesOverAScreenThatTookOverThePicture)
{
    const struct {
        const char* name;
        const char* main;
        const char* open;  // input that opens the screen
        std::map<std::string, std::string> settings;
        bool panicPicture;  // the screen is the panic picture
    } rows[] = {
        {"background animation under the panic screen", kAnimated, "click 400 300 right\n", {{"RC_MODE", "4"}}, true},
        {"background animation under the log window", kAnimated, "key F4\n", {}, false},
        {"blinking mark under the panic screen", kMarked, "click 400 300 right\n", {{"RC_MODE", "4"}}, true},
        {"blinking mark under the log window", kMarked, "key Backspace\n", {}, false},
    };
    for (const auto& row : rows) {
        // 15 frames two idle passes apart (600 ms): more than a whole blink of the mark,
        // and frames 0, 2, 1, 0, ... of the animation.
        const auto frames = framesAfter(row.main, std::string("settle\n") + row.open, 15, 40, row.settings);
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_TRUE(frames[i].pixels == frames[0].pixels) << row.name << ": frame " << i << " differs";
        if (row.panicPicture) {
            EXPECT_TRUE(frames.back().pixels == solid(800, 600, packColour(10, 20, 30)).pixels) << row.name;
        }
    }
}

TEST(ScreensOverAnimation, BothGoOnOnceTheScreenHasGone)
{
    for (const char* main : {kAnimated, kMarked}) {
        const auto frames =
            framesAfter(main, "settle\nclick 400 300 right\nwait 100\nclick 400 300\n", 15, 40, {{"RC_MODE", "4"}});
        bool moved = false;
        for (size_t i = 1; i < frames.size(); ++i) moved = moved || frames[i].pixels != frames[0].pixels;
        EXPECT_TRUE(moved) << main;
    }
}


// The red byte of the top left corner names the animation frame on show.
int animationFrame(const Surface& shot) { return shot.at(0, 0)[2] / 60 - 1; }

Surface windowOf(const Surface& shot)
{
    Surface w(760, 170);
    CopyRect(w, 0, 0, shot, Rect{20, 420, 760, 170});
    return w;
}

TEST(ScreensOverAnimation, TheHiddenWindowComesBackOverEveryLaterFrame)
{
    // The window over each animation frame before it was hidden, by frame.
    const auto before = framesAfter(kAnimated, "settle\n", 15, 40);
    std::map<int, Surface> windowOver;
    for (const Surface& f : before) windowOver[animationFrame(f)] = windowOf(f);
    ASSERT_EQ(windowOver.size(), 3u);
    const struct {
        const char* name;
        const char* hide;
        std::map<std::string, std::string> settings;
    } rows[] = {
        {"F10", "key F10\n", {}},
        {"right click", "click 400 300 right\n", {{"RC_MODE", "1"}}},
    };
    for (const auto& row : rows) {
        const auto hidden = framesAfter(kAnimated, std::string("settle\n") + row.hide, 6, 40, row.settings);
        // Hidden: the bare frames move, with no window.
        std::set<int> shown;
        for (const Surface& f : hidden) {
            shown.insert(animationFrame(f));
            EXPECT_EQ(f.at(400, 500)[2], f.at(0, 0)[2]) << row.name << ": the window is hidden";
        }
        EXPECT_GE(shown.size(), 2u) << row.name;
        const auto back = framesAfter(kAnimated, std::string("settle\n") + row.hide + "wait 200\nclick 400 300\n", 15,
                                      40, row.settings);
        for (size_t i = 0; i < back.size(); ++i) {
            const int frame = animationFrame(back[i]);
            ASSERT_TRUE(windowOver.count(frame)) << row.name << " " << i;
            EXPECT_TRUE(windowOf(back[i]).pixels == windowOver[frame].pixels)
                << row.name << ": frame " << i << " lost the window";
        }
    }
}

TEST(ScreensOverAnimation, QuickButtonsWhileTheBackgroundAnimates)
{
    TestGame game("qbtn-anim");
    game.script("_config", test::tallWindowConfig()).script("main", "!S028=1\n");
    game.write();
    EngineHarness h(game.dir());
    h.engine->startUp();
    EngineState& s = h.engine->state;
    s.vars.S[0] = 0;
    s.vars.S[26] = 5;
    s.textFlow.textRead = true;
    const struct {
        const char* name;
        int button;
        bool animating;
        int expected;
    } rows[] = {
        {"quick save", 4, false, 4},         {"quick save, animating", 4, true, 0},
        {"quick load", 5, false, 5},         {"quick load, animating", 5, true, 0},
        {"skip, animating", 1, true, 1},     {"hide, animating", 3, true, 3},
        {"log window, animating", 6, true, 6}, {"log view, animating", 8, true, 8},
    };
    for (const auto& row : rows) {
        s.backgroundAnimation.runningFrameCount = row.animating ? 3 : 0;
        const QuickButtonPlace& p = kQuickButtons[static_cast<size_t>(row.button - 1)];
        EXPECT_EQ(quickButtonAt(s, p.x + 2, 360 + p.y + 2), row.expected) << row.name;
    }
    s.backgroundAnimation.runningFrameCount = 0;
}

TEST(ScreensOverAnimation, NoQuickButtonIsDrawnAndNoneSavesWhileTheBackgroundAnimates)
{
    const struct {
        const char* name;
        const char* input;
    } rows[] = {
        {"hovering quick save", "move 710 575\n"},
        {"clicking quick save", "move 710 575\nclick 710 575\n"},
        {"F12 (quick save)", "key F12\n"},
        {"hovering skip", "move 725 415\n"},
    };
    for (const auto& row : rows) {
        TestGame game("qbtn-anim-run");
        game.script("_config", test::tallWindowConfig()).script("main", std::string("!S000=0\n") + kAnimated);
        addPictures(game);
        game.entry("vn_gra.vrl", "sys_qbtn", packed(test::quickStrip()));
        game.write();
        TempDir out("qbtn-anim-shots");
        std::string input = std::string("settle\n") + row.input;
        for (int i = 0; i < 6; ++i) input += "wait 40\nshot " + (out.path() / (std::to_string(i) + ".png")).string() + "\n";
        {
            EngineHarness h(game.dir(), input);
            testing::internal::CaptureStderr();
            h.run();
            testing::internal::GetCapturedStderr();
        }
        EXPECT_FALSE(std::filesystem::exists(game.dir() / "save")) << row.name;
        // No frame shows a button's grey band: every pixel of their places is the
        // animation frame's (red 60, 120 or 180, green 90, blue 30).
        for (int i = 0; i < 6; ++i) {
            Surface shot;
            ASSERT_TRUE(readPng((out.path() / (std::to_string(i) + ".png")).string(), shot).ok());
            for (const QuickButtonPlace& p : kQuickButtons) {
                if (p.x < 0) continue;
                const uint8_t* px = shot.at(p.x + 3, 360 + p.y + 3);
                EXPECT_NE(px[0], px[1]) << row.name << ": a button is drawn at " << p.x << "," << p.y << " in frame " << i;
            }
        }
    }
}

// The speed bar lies at (75, 589) over a translucent window that covers the screen's
// bottom; with automatic advance off it is only what lay under it, so every frame must
// look as it does in the same game without a speed bar.
TEST(ScreensOverAnimation, TheSpeedBarShowsWhatLiesUnderIt)
{
    const char main[] = "!S028=1\n*gra AF0,4\n一枚目。\n\\\n二枚目。\n\\\n三枚目。\n\\\n";
    // The window: blue over a half mask, so the scene shows through it changed.
    Surface window(800, 480);
    FillRect(window, Rect{0, 0, 800, 240}, packColour(0, 0, 200));
    FillRect(window, Rect{0, 240, 800, 240}, packColour(128, 128, 128));
    Surface bar(200, 20);
    FillRect(bar, Rect{0, 0, 200, 10}, packColour(255, 0, 0));
    FillRect(bar, Rect{0, 10, 200, 10}, packColour(255, 255, 255));
    const struct {
        const char* name;
        const char* input;
        const char* layout;
    } rows[] = {
        {"a page shown", "", ""},
        {"hovering a quick button", "move 769 489\n", ""},
        {"back from the hidden window", "type w\nwait 100\nclick 400 300\n", ""},
        {"in the log view", "key Left\n", ""},
        {"back from the log view", "key Left\nwait 100\nclick 400 300 right\n", ""},
        {"full-screen layout, hovering", "move 769 489\n", "*mode 1\n"},
    };
    for (const auto& row : rows) {
        Surface shots[2];
        for (int withBar = 0; withBar < 2; ++withBar) {
            TestGame game("speedbar");
            game.script("_config", test::tallWindowConfig()).script("main", std::string(row.layout) + main);
            addPictures(game);
            game.entry("vn_gra.vrl", "sys_tw", packed(window))
                .entry("vn_gra.vrl", "sys_qbtn", packed(test::quickStrip()));
            if (withBar) game.entry("vn_gra.vrl", "sys_autobar", packed(bar));
            game.write();
            TempDir out("speedbar-shots");
            const std::string shot = (out.path() / "shot.png").string();
            {
                EngineHarness h(game.dir(), std::string("settle\nclick 400 300\nsettle\nclick 400 300\nsettle\n") +
                                                row.input + "wait 100\nshot " + shot + "\n");
                testing::internal::CaptureStderr();
                h.run();
                testing::internal::GetCapturedStderr();
            }
            ASSERT_TRUE(readPng(shot, shots[withBar]).ok()) << row.name;
        }
        Surface strips[2];
        for (int i = 0; i < 2; ++i) {
            strips[i] = Surface(200, 10);
            CopyRect(strips[i], 0, 0, shots[i], Rect{75, 589, 200, 10});
        }
        EXPECT_TRUE(strips[1].pixels == strips[0].pixels) << row.name;
    }
}

// Runs `main` with `input`; returns the state files the input's "state" lines write.
std::vector<nlohmann::json> statesOf(const std::string& main, const std::string& input,
                                     const std::map<std::string, std::string>& settings = {})
{
    TestGame game("states");
    game.script("_config", test::kTextConfig).script("main", main);
    addPictures(game);
    game.write();
    TempDir out("states-out");
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    {
        EngineHarness h(game.dir(), observed.text);
        for (const auto& [name, value] : settings)
            h.settings.values[{"Software\\Testers\\Text", "TEXT", name}] = value;
        testing::internal::CaptureStderr();
        h.run();
        testing::internal::GetCapturedStderr();
    }
    return test::readObservedStates(observed);
}

TEST(LogViewClosing, PutsBackTheEffectLevelTheStoryHad)
{
    // The first page is recorded with S023 = 77; the story then goes on with 5.
    const char main[] = "!S028=1\n*gra AF0,4\n!S023=77\n一枚目。\n\\\n!S023=5\n二枚目。\n\\\n三枚目。\n\\\n";
    const struct {
        const char* name;
        const char* close;
    } rows[] = {
        {"right click", "click 400 300 right\n"},
        {"paging newer", "key Right\nkey Right\n"},
        {"quick buttons paging newer", "click 740 471\nclick 740 471\n"},
    };
    for (const auto& row : rows) {
        const auto states = statesOf(main, std::string("settle\nclick 400 300\nsettle\nclick 400 300\nsettle\n"
                                                       "key Left\nwheel 120\nstate\n") +
                                               row.close + "state\n");
        ASSERT_EQ(states.size(), 2u) << row.name;
        EXPECT_EQ(states[0]["runMode"], 9) << row.name;
        EXPECT_EQ(states[0]["S"][23], 77) << row.name << ": the oldest page shows its own level";
        EXPECT_EQ(states[1]["runMode"], 0) << row.name;
        EXPECT_EQ(states[1]["S"][23], 5) << row.name;
    }
}

}  // namespace
}  // namespace varnel
