// Faults found in the config screen and the full-screen keys, each with the
// run that showed it: the story moving under the screen, a script's click action taking
// the screen's clicks, a dragged knob not heard, a stored "SMode" 2, a held F11, the
// full-screen keys during a transition or in a dialog, and the "*config" command.

#include <gtest/gtest.h>

#include <fstream>
#include <span>

#include "audio/Pcm.h"
#include "audio/Wav.h"
#include "audio/ZereEncoder.h"
#include "config/ConfigTestGame.h"

namespace varnel {
namespace {

using test::configDefinition;
using test::runConfig;

// The config pictures are solid: the normal one dark grey, the highlighted one light.
constexpr uint8_t kNormalGrey = 10;
constexpr uint8_t kLitGrey = 200;

uint8_t greyAt(const Surface& shot, int x, int y)
{
    return shot.at(x, y)[0];
}

// The worked layout's places (ConfigTestGame.h).
constexpr const char* kClickDetail = "click 530 520\n";
constexpr const char* kClickWindow = "click 150 115\n";
constexpr const char* kClickFull = "click 270 115\n";

// A timed click map under the open screen: its timer stands still, nothing of
// the map is drawn over the screen or taken away under it, and it runs on once the
// screen has closed.
TEST(ConfigFaults, NothingOfTheStoryMovesUnderTheOpenScreen)
{
    const std::string story = "!S000=0\n!S028=1\n*clickmap M\n{@1\n!V001=1\n}\n!V002=2\n一。\n\\\n";
    const std::map<std::string, std::string> scripts = {{"map", ":M\n1\n選ぶ,100,300,300,340\n"}};
    auto run = runConfig(configDefinition(true),
                         "settle\nmenu 設定\nwait 3000\nwheel 120\nstate\nshot\n" + std::string(kClickDetail) +
                             "state\nwait 3000\nstate\n",
                         {}, story, scripts);
    ASSERT_EQ(run.states.size(), 3u);
    ASSERT_EQ(run.shots.size(), 1u);
    const auto& open = run.states[0];
    EXPECT_TRUE(open["configScreen"]["open"]);
    EXPECT_EQ(open["choice"]["mode"], 4) << "the timed option fired under the config screen";
    EXPECT_EQ(open["V"].count("1"), 0u);
    // Where the map's label was, the config screen still shows.
    EXPECT_EQ(greyAt(run.shots[0], 200, 320), kNormalGrey);
    EXPECT_EQ(greyAt(run.shots[0], 5, 595), kNormalGrey);
    // Closed: the map is back, and its timer runs on from where it stood.
    EXPECT_FALSE(run.states[1]["configScreen"]["open"]);
    EXPECT_EQ(run.states[1]["choice"]["mode"], 4);
    EXPECT_EQ(run.states[2]["choice"]["mode"], 0);
    EXPECT_EQ(run.states[2]["V"]["1"], 1);
    // The wheel opens neither the log view nor the log window under the screen.
    for (const char* mode : {"0", "1"}) {
        auto wheel = runConfig(configDefinition(true), "settle\nmenu 設定\nwheel 120\nstate\n", {{"WHEEL_MODE", mode}});
        EXPECT_EQ(wheel.states[0]["runMode"], 0) << mode;
        EXPECT_FALSE(wheel.states[0]["backlog"]["open"]) << mode;
    }
}

// A click action of the script (S056) waits for the first click after the
// screen: the screen takes its own clicks whatever S056 holds, and so does the panic
// screen.
TEST(ConfigFaults, AScriptsClickActionNeverTakesTheScreensClicks)
{
    const struct {
        const char* name;
        const char* story;
        std::string input;
        std::map<std::string, std::string> settings;
        int s056;         // S056 after the screen has closed
        bool fullScreen;  // the option chosen on the screen was taken
    } rows[] = {
        {"66: CFG_DETAIL closes the screen",
         "!S056=66\n一。\n\\\n二。\n\\\n",
         std::string("settle\nmenu 設定\n") + kClickDetail + "state\n",
         {},
         66,
         false},
        {"66: Escape closes the screen",
         "!S056=66\n一。\n\\\n二。\n\\\n",
         "settle\nmenu 設定\nkey Escape\nstate\n",
         {},
         66,
         false},
        {"56: 全画面 is chosen, not the title",
         "!S056=56\n一。\n\\\n二。\n\\\n",
         std::string("settle\nmenu 設定\n") + kClickFull + kClickDetail + "state\n",
         {},
         56,
         true},
        {"57: no jump under the screen",
         "*string 8,there\n!S056=57\n一。\n\\\n:there\n!V003=3\n二。\n\\\n",
         std::string("settle\nmenu 設定\n") + kClickFull + kClickDetail + "state\n",
         {},
         57,
         true},
    };
    for (const auto& row : rows) {
        auto run = runConfig(configDefinition(true), row.input, row.settings, row.story,
                             {{"STITLE", "!V009=9\nタイトル。\n\\\n"}});
        ASSERT_EQ(run.states.size(), 1u) << row.name;
        const auto& s = run.states[0];
        EXPECT_FALSE(s["configScreen"]["open"]) << row.name;
        EXPECT_EQ(s["S"][56], row.s056) << row.name;
        EXPECT_EQ(s["script"]["current"], "main") << row.name;
        EXPECT_EQ(s["V"].count("3"), 0u) << row.name;
        EXPECT_EQ(s["configScreen"]["fullScreen"], row.fullScreen) << row.name;
    }
    // The click action still answers the first click after the screen.
    auto title = runConfig(configDefinition(true),
                           std::string("settle\nmenu 設定\n") + kClickDetail + "click 400 300\nsettle\nstate\n", {},
                           "!S056=56\n一。\n\\\n二。\n\\\n", {{"STITLE", "!V009=9\nタイトル。\n\\\n"}});
    EXPECT_EQ(title.states[0]["script"]["current"], "STITLE");
    EXPECT_EQ(title.states[0]["S"][56], 0);
    // The panic screen (RC_MODE 4, opened with Tab) is left by a click as well.
    auto panic = runConfig(configDefinition(true), "settle\nkey Tab\nstate\nclick 400 300\nstate\n", {{"RC_MODE", "4"}},
                           "!S056=66\n一。\n\\\n二。\n\\\n");
    ASSERT_EQ(panic.states.size(), 2u);
    EXPECT_TRUE(panic.states[0]["panic"]["shown"]);
    EXPECT_FALSE(panic.states[1]["panic"]["shown"]);
    EXPECT_EQ(panic.states[1]["S"][56], 66);
}

// The music knob dragged from full to silent: the music volume the sound
// output uses follows the knob while it moves and after the screen has closed.
TEST(ConfigFaults, ADraggedKnobIsHeard)
{
    // Bar 4 ("Vol3", music) lies at 400, 220; stored full, its knob stands at 690.
    auto run = runConfig(configDefinition(true),
                         "settle\nmenu 設定\ndrag 695 230 0 230\nstate\n" + std::string(kClickDetail) + "state\n",
                         {{"Vol3", "0"}});
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_EQ(run.states[0]["settings"]["Vol3"], 0);  // written when the screen closes
    EXPECT_EQ(run.states[0]["audio"]["musicVolume"], -3000);
    EXPECT_EQ(run.states[1]["settings"]["Vol3"], -3000);
    EXPECT_EQ(run.states[1]["audio"]["musicVolume"], -3000);
    // The overall volume (bar 1) dragged the same way.
    auto master = runConfig(configDefinition(true), "settle\nmenu 設定\ndrag 695 110 0 110\nstate\n");
    EXPECT_EQ(master.states[0]["configScreen"]["masterVolume"], -3000);
}

// The knob, heard: the recording of a run whose music knob is dragged to the silent end.
TEST(ConfigFaults, ADraggedKnobIsHeardInTheMix)
{
    test::TestGame game("config-mix");
    PcmBuffer square;
    square.format = PcmFormat{2, 22050};
    square.data.resize(22050 * 2 * 2);
    for (size_t f = 0; f < 22050; ++f)
        for (size_t c = 0; c < 2; ++c)
            storeSample(square.data.data() + 2 * (f * 2 + c), (f / 10) % 2 ? int16_t{-12000} : int16_t{12000});
    game.script("_config", configDefinition(true, "VOLUME3:0\n"))
        .script("main", std::string("*music 1\n") + test::kConfigStory);
    game.entry("vn_bgm.vrl", "M01", encodeZereMusic(square, 0));
    game.entry("vn_gra.vrl", "CFGN", test::packed(test::solid(800, 600, packColour(10, 10, 10))));
    game.entry("vn_gra.vrl", "CFGH", test::packed(test::solid(800, 600, packColour(200, 200, 200))));
    Surface knob(20, 10);
    FillRect(knob, Rect{0, 0, 20, 10}, packColour(255, 255, 255));
    game.entry("vn_gra.vrl", "KNOB", test::packed(knob));
    game.write();
    test::TempDir rt("varnel-rt"), cfg("varnel-cfg"), work("varnel-work");
    const auto input = work.path() / "in.txt";
    const auto wav = work.path() / "mix.wav";
    const auto open = work.path() / "open.json", closed = work.path() / "closed.json";
    // Full for a second; dragged to silent with the screen open for a second; closed for a second.
    std::ofstream(input) << "wait 1000\nmenu 設定\ndrag 695 230 0 230\nstate " << open.string() << "\nwait 1000\n"
                         << kClickDetail << "state " << closed.string() << "\nwait 1000\n";
    const auto r =
        test::runVarnel({"--headless", "--input", input.string(), "--audio-out", wav.string(), game.dir().string()},
                        rt.path(), cfg.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = test::readFile(wav);
    const auto parsed = parseWav(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(parsed.pcm) << parsed.error;
    const PcmBuffer& mix = *parsed.pcm;
    const auto peak = [&](double from, double to) {
        const size_t frames = mix.data.size() / 4;
        const size_t a = std::min(frames, static_cast<size_t>(from * 44100));
        const size_t b = std::min(frames, static_cast<size_t>(to * 44100));
        int p = 0;
        for (size_t i = 2 * a; i < 2 * b; ++i)
            p = std::max(p, std::abs(static_cast<int>(loadSample(mix.data.data() + 2 * i))));
        return p;
    };
    const double openAt = nlohmann::json::parse(test::readFile(open))["timeMs"].get<double>() / 1000;
    const double closedAt = nlohmann::json::parse(test::readFile(closed))["timeMs"].get<double>() / 1000;
    EXPECT_GT(peak(0.3, 0.9), 8000) << "the music at full";
    // -30 dB: about a thirtieth of full. Allow the mixer's own ramps a tenth of a second.
    EXPECT_LT(peak(openAt + 0.2, closedAt - 0.1), 800) << "the knob at the silent end, the screen open";
    EXPECT_LT(peak(closedAt + 0.2, closedAt + 0.9), 800) << "the screen closed";
}

// A stored "SMode" 2 covers the screen: it is full screen from the start, said
// once, stored as 1, and the window option, F11 and the config screen agree with it.
TEST(ConfigFaults, StoredScreenModeTwoIsFullScreen)
{
    const struct {
        const char* name;
        std::string input;
        bool fullScreen;
        const char* stored;
        int switches;  // into and out of full screen, the close of the window included
    } rows[] = {
        {"start", "settle\nstate\n", true, "1", 2},
        {"ウィンドウ on the config screen",
         std::string("settle\nmenu 設定\n") + kClickWindow + kClickDetail + "wait 300\nstate\n", false, "0", 2},
        {"one F11", "settle\nkey F11\nwait 300\nstate\n", false, "0", 2},
        {"one Alt+Enter", "settle\nkey AltEnter\nwait 300\nstate\n", false, "0", 2},
        {"F11 twice", "settle\nkey F11\nwait 300\nkey F11\nwait 300\nstate\n", true, "1", 4},
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStderr();
        auto run = runConfig(configDefinition(true), row.input, {{"SMode", "2"}});
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(run.states.size(), 1u) << row.name;
        EXPECT_EQ(run.states[0]["configScreen"]["fullScreen"], row.fullScreen) << row.name;
        EXPECT_EQ(run.stored["SMode"], row.stored) << row.name;
        EXPECT_EQ(run.states[0]["settings"]["SMode"].dump(), row.stored) << row.name;
        EXPECT_EQ(run.fullScreenSwitches, row.switches) << row.name;
        size_t lines = 0;
        for (size_t at = err.find("SMode 2"); at != std::string::npos; at = err.find("SMode 2", at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << row.name << ": " << err;
    }
}

// F11 with the config screen open: the screen mode, the stored value and the
// highlighted option agree at once.
TEST(ConfigFaults, FullScreenKeyRedrawsTheOpenScreensOption)
{
    auto run = runConfig(configDefinition(true), "settle\nmenu 設定\nshot\nkey F11\nwait 200\nshot\nstate\n",
                         {{"SMode", "2"}});
    ASSERT_EQ(run.shots.size(), 2u);
    // CFG_WM_WIN is 100-200 x 100-130, CFG_WM_FULL 220-320 x 100-130.
    EXPECT_EQ(greyAt(run.shots[0], 150, 115), kNormalGrey);
    EXPECT_EQ(greyAt(run.shots[0], 270, 115), kLitGrey);
    EXPECT_EQ(greyAt(run.shots[1], 150, 115), kLitGrey) << "ウィンドウ is in force after F11";
    EXPECT_EQ(greyAt(run.shots[1], 270, 115), kNormalGrey);
    EXPECT_FALSE(run.states[0]["configScreen"]["fullScreen"]);
    EXPECT_EQ(run.stored["SMode"], "0");
}

// A held F11 or Alt+Enter switches once: its repeats are no presses.
TEST(ConfigFaults, AHeldFullScreenKeySwitchesOnce)
{
    for (const char* key : {"F11", "AltEnter"}) {
        const std::string k = key;
        auto run = runConfig(configDefinition(true), "settle\nkeydown " + k + "\n" + "keyrepeat " + k + "\nwait 500\n" +
                                                         "keyrepeat " + k + "\nwait 500\nkeyrepeat " + k + "\nkeyup " +
                                                         k + "\nstate\n");
        EXPECT_TRUE(run.states[0]["configScreen"]["fullScreen"]) << key;
        EXPECT_EQ(run.stored["SMode"], "1") << key;
        EXPECT_EQ(run.fullScreenSwitches, 2) << key;  // in, and out when the window closes
    }
}

// A full-screen key during a transition or in a dialog is taken when it ends.
TEST(ConfigFaults, FullScreenKeysAreNeverLost)
{
    const struct {
        const char* name;
        const char* story;
        std::string input;
        std::map<std::string, std::string> settings;
        bool fullScreen;
        const char* stored;  // "SMode" in the store afterwards ("" = never written)
    } rows[] = {
        {"during a cross-fade",
         "*gra ARED 1\n*gra ABLUE 1\n*gra ARED 1\n一。\n\\\n",
         "wait 100\nkey AltEnter\nstate\nsettle\nstate\n",
         {},
         true,
         "1"},
        // The second press takes the first back before the fade has ended.
        {"twice during a cross-fade",
         "*gra ARED 1\n*gra ABLUE 1\n*gra ARED 1\n一。\n\\\n",
         "wait 100\nkey F11\nwait 100\nkey F11\nstate\nsettle\nstate\n",
         {},
         false,
         ""},
        {"in the settings dialog",
         test::kConfigStory,
         "settle\nmenu 設定\nkey F11\nstate\ndialog settings close\nsettle\nstate\n",
         {{"CONFIG_MODE", "1"}},
         true,
         "1"},
        {"in the save dialog",
         test::kConfigStory,
         "settle\nmenu 記録\nkey AltEnter\nstate\ndialog close\nsettle\nstate\n",
         {},
         true,
         "1"},
    };
    for (const auto& row : rows) {
        auto run = runConfig(configDefinition(true), row.input, row.settings, row.story);
        ASSERT_EQ(run.states.size(), 2u) << row.name;
        // Nothing switches while the transition or the dialog holds the engine.
        EXPECT_FALSE(run.states[0]["configScreen"]["fullScreen"]) << row.name;
        EXPECT_EQ(run.states[1]["configScreen"]["fullScreen"], row.fullScreen) << row.name;
        EXPECT_EQ(run.stored["SMode"], row.stored) << row.name;
    }
}

// "*config" opens the config screen, or the dialog, as the 設定 button does, and
// the script goes on after the line once the player has closed it; from a click map too.
TEST(ConfigFaults, TheConfigCommandOpensTheScreenOrTheDialog)
{
    const std::string story = "!S000=0\n*config\n!V001=1\n一。\n\\\n";
    auto screen =
        runConfig(configDefinition(true), "settle\nstate\n" + std::string(kClickDetail) + "settle\nstate\n", {}, story);
    ASSERT_EQ(screen.states.size(), 2u);
    EXPECT_TRUE(screen.states[0]["configScreen"]["open"]);
    EXPECT_EQ(screen.states[0]["V"].count("1"), 0u) << "the script waits while the screen is open";
    EXPECT_FALSE(screen.states[1]["configScreen"]["open"]);
    EXPECT_EQ(screen.states[1]["V"]["1"], 1);

    // Without config pictures, or with the dialog asked for, the dialog opens.
    for (bool pictures : {false, true}) {
        auto dialog = runConfig(configDefinition(pictures),
                                "settle\ndialog settings GMode 1\ndialog settings close\nsettle\nstate\n",
                                {{"CONFIG_MODE", pictures ? "1" : "0"}}, story);
        ASSERT_EQ(dialog.states.size(), 1u) << pictures;
        EXPECT_EQ(dialog.stored["GMode"], "1") << pictures;
        EXPECT_EQ(dialog.states[0]["V"]["1"], 1) << pictures;
        EXPECT_FALSE(dialog.states[0]["configScreen"]["open"]) << pictures;
    }

    // As the target of a click map's area: the map comes back after the screen.
    const std::string title = ":menu\n*clickmap T\n{\n*config\n*go menu\n{\n!V002=2\n}\n";
    auto map = runConfig(configDefinition(true),
                         "settle\nclick 200 320\nsettle\nstate\n" + std::string(kClickDetail) + "settle\nstate\n", {},
                         title, {{"map", ":T\n2\n設定,100,300,300,340\nはじめる,100,360,300,400\n"}});
    ASSERT_EQ(map.states.size(), 2u);
    EXPECT_TRUE(map.states[0]["configScreen"]["open"]);
    EXPECT_FALSE(map.states[1]["configScreen"]["open"]);
    EXPECT_EQ(map.states[1]["choice"]["mode"], 4);
    EXPECT_EQ(map.states[1]["choice"]["options"], nlohmann::json({"設定", "はじめる"}));
}

}  // namespace
}  // namespace varnel
