// The backlog, the page log and the log view, the log window, the panic screen and the
// quick buttons in the real engine, headless. The backlog and page-log tests drive
// the recording functions directly on a started engine; the screens are driven by
// input scripts exactly as a player would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "AniBuilder.h"
#include "QuickButtonGames.h"
#include "audio/Pcm.h"
#include "audio/ZereEncoder.h"
#include "common/FaceAdvances.h"
#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "data/ShiftJis.h"
#include "engine/StateFile.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "text/Backlog.h"
#include "text/LogView.h"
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

std::string sjis(const std::string& utf8) { return *utf8ToSjis(utf8); }

PcmBuffer tone(double seconds)
{
    PcmBuffer p;
    p.format = PcmFormat{1, 22050};
    const size_t frames = static_cast<size_t>(22050 * seconds);
    p.data.resize(frames * 2);
    for (size_t f = 0; f < frames; ++f) storeSample(p.data.data() + 2 * f, (f / 10) % 2 ? int16_t{-9000} : int16_t{9000});
    return p;
}

// An engine started on a small game, for the recording functions.
struct Started {
    TestGame game{"aids"};
    std::unique_ptr<EngineHarness> h;
    explicit Started(const std::string& main = "!S028=1\n")
    {
        game.script("_config", test::kTextConfig).script("main", main);
        game.write();
        h = std::make_unique<EngineHarness>(game.dir());
        h->engine->startUp();
    }
    Engine& e() { return *h->engine; }
    EngineState& s() { return h->engine->state; }
};

void appendText(Engine& e, const std::string& sjisText)
{
    for (size_t i = 0; i < sjisText.size();) {
        const size_t n = isSjisLead(static_cast<uint8_t>(sjisText[i])) ? 2 : 1;
        backlogAppendChar(e, std::string_view(sjisText).substr(i, n));
        i += n;
    }
}

TEST(Backlog, KeepsTheNewest200LinesOldestFirst)
{
    Started g;
    for (int i = 0; i < 250; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %03d", i);
        appendText(g.e(), line);
        backlogEndLine(g.e());
    }
    EXPECT_EQ(g.s().saves.backlogLines, 200);
    EXPECT_EQ(g.s().saves.backlogOffset, 200 * 70);
    EXPECT_EQ(backlogLine(g.s(), 0), "line 050");
    EXPECT_EQ(backlogLine(g.s(), 199), "line 249");
    EXPECT_EQ(backlogLine(g.s(), 200), "");  // the line being written
    // Every kept slot is a whole zero-terminated line.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(backlogLine(g.s(), i).size(), 8u) << i;
    // Names and voice marks are lines of their own; an empty line is not kept.
    appendText(g.e(), "tail");
    backlogAppendName(g.e(), sjis("葵"));
    backlogEndLine(g.e());
    backlogAppendVoice(g.e(), "V01");
    EXPECT_EQ(backlogLine(g.s(), 197), "tail");
    EXPECT_EQ(backlogLine(g.s(), 198), sjis("葵"));
    EXPECT_EQ(backlogLine(g.s(), 199), "@V01");
}

TEST(Backlog, ASlotHoldsWholeCharactersOnly)
{
    const std::string kanji = sjis("字");  // two bytes
    const struct {
        const char* name;
        std::string before;
        std::string added;
        size_t length;
    } rows[] = {
        {"68 bytes: a two-byte character would end the slot in half", std::string(68, 'a'), kanji, 68},
        {"68 bytes: one more byte fits", std::string(68, 'a'), "b", 69},
        {"67 bytes: a two-byte character fits", std::string(67, 'a'), kanji, 69},
        {"69 bytes: nothing more fits", std::string(69, 'a'), "b", 69},
        // Once a character is left out, nothing after it joins the line: a one-byte
        // character fitting after a dropped two-byte one would change the order.
        {"68 bytes: the rest after a dropped character is cut", std::string(68, 'a'), kanji + "b" + kanji, 68},
        {"66 bytes: one character fits, the rest is cut", std::string(66, 'a'), kanji + kanji + "bc", 68},
    };
    for (const auto& row : rows) {
        Started g;
        appendText(g.e(), row.before);
        appendText(g.e(), row.added);
        backlogEndLine(g.e());
        const std::string_view line = backlogLine(g.s(), 0);
        EXPECT_EQ(line.size(), row.length) << row.name;
        // No lead byte without its second byte at the end.
        size_t i = 0;
        while (i < line.size()) i += isSjisLead(static_cast<uint8_t>(line[i])) ? 2 : 1;
        EXPECT_EQ(i, line.size()) << row.name;
    }
    // The next line starts whole again.
    {
        Started g;
        appendText(g.e(), std::string(68, 'a') + kanji + "b");
        backlogEndLine(g.e());
        appendText(g.e(), "cd");
        backlogEndLine(g.e());
        EXPECT_EQ(backlogLine(g.s(), 0), std::string(68, 'a'));
        EXPECT_EQ(backlogLine(g.s(), 1), "cd");
    }
    // A whole line written at once is cut the same way.
    Started g;
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += kanji;
    backlogAppendName(g.e(), longName);
    EXPECT_EQ(backlogLine(g.s(), 0).size(), 68u);
}

// A counter at its limit folds back to the same ring slot, never past the top of int,
// and stays within what a slot may hold.
TEST(PageLog, TheCounterFoldsBackAtItsLimit)
{
    Started g;
    for (int start : {kPageCounterMax - 1, kPageCounterMax}) {
        g.s().saves.pageCounter = start;
        g.s().vars.S[80] = start;
        backlogRecordPage(g.e(), false);
        EXPECT_EQ(g.s().saves.backlog->s080[static_cast<size_t>(pageSlot(start)) * 10], start);
        EXPECT_LE(g.s().saves.pageCounter, kPageCounterMax);
        EXPECT_EQ(pageSlot(g.s().saves.pageCounter), pageSlot(start + 1));
        EXPECT_GE(g.s().saves.pageCounter, 50) << "every record of the ring stays reachable";
    }
}

TEST(PageLog, RecordsGoToTheRingModulo50)
{
    Started g;
    for (int i = 0; i < 53; ++i) {
        g.s().vars.S[80] = i;
        g.s().vars.S[23] = 100 + i;
        backlogAppendVoice(g.e(), "V" + std::to_string(i));
        backlogRecordPage(g.e(), false);
    }
    const SlotBacklog& b = *g.s().saves.backlog;
    EXPECT_EQ(g.s().saves.pageCounter, 53);
    EXPECT_EQ(pageSlot(52), 2);
    EXPECT_EQ(b.s080[2 * 10], 52);
    EXPECT_EQ(b.s023[3], 3 + 100);  // slot 3 still holds record 3
    EXPECT_STREQ(b.voices.data() + 2 * 256, "V52 ");
    // Position 2 is the page before the newest record; 50 is the oldest reachable.
    EXPECT_EQ(logViewSlot(g.s(), 2), pageSlot(51));
    EXPECT_EQ(logViewSlot(g.s(), 50), pageSlot(3));
    EXPECT_EQ(logViewSlot(g.s(), 51), -1);
    // A "=" wait records a partial page that the next record of it replaces.
    g.s().vars.S[80] = 900;
    backlogRecordPage(g.e(), true);
    EXPECT_EQ(g.s().saves.pageCounter, 53);
    EXPECT_EQ(g.s().vars.S[39], 1);
    EXPECT_EQ(logViewSlot(g.s(), 1), pageSlot(53));
    g.s().vars.S[80] = 901;
    backlogRecordPage(g.e(), false);
    EXPECT_EQ(g.s().saves.pageCounter, 54);
    EXPECT_EQ(g.s().vars.S[39], 0);
    EXPECT_EQ(b.s080[static_cast<size_t>(pageSlot(53)) * 10], 901);
}

// A run of the engine kept alive after its input script, with numbered state files.
struct Run {
    std::unique_ptr<EngineHarness> h;
    std::vector<nlohmann::json> states;
};

Run runGame(const TestGame& game, const std::string& input, const std::map<std::string, std::string>& settings = {})
{
    TempDir out("aids-states");
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    Run run;
    run.h = std::make_unique<EngineHarness>(game.dir(), observed.text);
    for (const auto& [name, value] : settings)
        run.h->settings.values[{"Software\\Testers\\Text", "TEXT", name}] = value;
    run.h->run();
    run.states = test::readObservedStates(observed);
    return run;
}

const char kThreeScenes[] =
    "!S028=1\n"
    "*gra ABG1\n"
    "一枚目。\n"
    "\\\n"
    "*gra ABG2\n"
    "*spr BCHR1\n"
    "*cv V02\n"
    "二枚目。\n"
    "\\\n"
    "*gra ABG3\n"
    "三枚目。\n"
    "\\\n"
    "終わり。\n"
    "\\\n";

void addScenes(TestGame& game)
{
    game.entry("vn_gra.vrl", "ABG1", packed(solid(800, 600, packColour(200, 0, 0))))
        .entry("vn_gra.vrl", "ABG2", packed(solid(800, 600, packColour(0, 200, 0))))
        .entry("vn_gra.vrl", "ABG3", packed(solid(800, 600, packColour(0, 0, 200))))
        .entry("vn_gra.vrl", "BCHR1", packed(solid(40, 60, packColour(250, 250, 0))))
        .entry("vn_gra.vrl", "MCHR1", packed(solid(40, 60, packColour(255, 255, 255))));
    // An effect entry: played through the same call as a voice.
    game.entry("vn_se1.vrl", "V02", encodeZereEffect(tone(0.3)));
}

TEST(LogView, PagesBackAndRestoresTheSceneOfEachPage)
{
    TestGame game("logview");
    game.script("_config", test::kTextConfig).script("main", kThreeScenes);
    addScenes(game);
    game.write();
    auto run = runGame(game,
                       "settle\nclick 400 300\nsettle\nclick 400 300\nsettle\nstate\n"
                       "wait 1000\nkey Left\nstate\n"      // page 2: ABG2 with the sprite, its voice again
                       "wheel 120\nstate\n"                 // page 1: ABG1 and no sprite
                       "wheel 120\nstate\n"                 // nothing older: stays
                       "key Right\nstate\n"                 // page 2 again
                       "wheel -120\nstate\n");              // newer than 2 closes
    ASSERT_EQ(run.states.size(), 6u);
    const auto& story = run.states[0];
    EXPECT_EQ(story["scene"]["background"], "ABG3");
    EXPECT_EQ(story["backlog"]["pages"], 3);
    const auto& page2 = run.states[1];
    EXPECT_EQ(page2["runMode"], 9);
    EXPECT_EQ(page2["logView"]["page"], 2);
    EXPECT_EQ(page2["scene"]["background"], "ABG2");
    EXPECT_NE(page2["scene"]["spriteList"].get<std::string>(), "");
    EXPECT_EQ(page2["page"][1], "  二枚目。");
    EXPECT_TRUE(page2["audio"]["voicePlaying"].get<bool>()) << story["audio"].dump() << page2["audio"].dump();
    EXPECT_EQ(page2["audio"]["voice"], "V02");
    const auto& page1 = run.states[2];
    EXPECT_EQ(page1["logView"]["page"], 3);
    EXPECT_EQ(page1["scene"]["background"], "ABG1");
    EXPECT_EQ(page1["scene"]["spriteList"], "");
    EXPECT_EQ(page1["page"][1], "  一枚目。");
    EXPECT_EQ(run.states[3]["logView"]["page"], 3);
    EXPECT_EQ(run.states[4]["logView"]["page"], 2);
    const auto& back = run.states[5];
    EXPECT_EQ(back["runMode"], 0);
    EXPECT_FALSE(back["logView"]["open"].get<bool>());
    EXPECT_EQ(back["scene"]["background"], "ABG3");
    EXPECT_EQ(back["page"][1], "  三枚目。");
    EXPECT_EQ(back["textFlow"]["clickWait"], 1);
    // The screen shows the third scene again: its blue background at the top left.
    const Surface& screen = run.h->platform->screen();
    const Surface blue = solid(1, 1, packColour(0, 0, 200));
    EXPECT_EQ(std::memcmp(screen.at(5, 5), blue.at(0, 0), 3), 0);
}

// Both ways the reading-aids page offers to leave the log view put the story back.
TEST(LogView, EscapeAndRightClickCloseIt)
{
    TestGame game("logviewclose");
    game.script("_config", test::kTextConfig).script("main", kThreeScenes);
    addScenes(game);
    game.write();
    for (const char* close : {"key Escape", "click 400 300 right"}) {
        auto run = runGame(game, std::string("settle\nclick 400 300\nsettle\nkey Left\nwait 1000\nstate\n") + close +
                                     "\nwait 1000\nstate\n");
        ASSERT_EQ(run.states.size(), 2u) << close;
        EXPECT_EQ(run.states[0]["runMode"], 9) << close;
        EXPECT_EQ(run.states[1]["runMode"], 0) << close;
        EXPECT_FALSE(run.states[1]["logView"]["open"].get<bool>()) << close;
        EXPECT_EQ(run.states[1]["scene"]["background"], "ABG2") << close;
    }
}

TEST(LogWindow, ScrollsPlaysVoiceMarksAndPutsTheFrameBack)
{
    TestGame game("logwindow");
    game.script("_config", test::kTextConfig).script("main", kThreeScenes);
    addScenes(game);
    game.write();
    auto run = runGame(game,
                       "settle\nclick 400 300\nsettle\nclick 400 300\nsettle\nwait 2000\nstate\n"
                       "key Backspace\nstate\n"
                       "wheel 120\nstate\n"
                       "click 100 34\nstate\n"   // row 1: the voice mark
                       "wait 2000\nclick 100 53\nstate\n"  // row 2: plain text
                       "click 400 300 right\nstate\n");
    ASSERT_EQ(run.states.size(), 6u);
    const auto& before = run.states[0];
    const auto lines = before["backlog"]["lines"];
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "一枚目。");
    EXPECT_EQ(lines[1], "@V02");
    EXPECT_EQ(lines[2], "二枚目。");
    EXPECT_FALSE(before["audio"]["voicePlaying"].get<bool>());
    const auto& open = run.states[1];
    EXPECT_TRUE(open["backlog"]["open"].get<bool>());
    EXPECT_EQ(open["backlog"]["scroll"], 0);
    // Fewer than 30 lines: the wheel does not scroll past the top.
    EXPECT_EQ(run.states[2]["backlog"]["scroll"], 0);
    EXPECT_TRUE(run.states[3]["audio"]["voicePlaying"].get<bool>());
    EXPECT_EQ(run.states[3]["audio"]["voice"], "V02");
    EXPECT_FALSE(run.states[4]["audio"]["voicePlaying"].get<bool>());
    const auto& closed = run.states[5];
    EXPECT_FALSE(closed["backlog"]["open"].get<bool>());
    EXPECT_EQ(closed["S"][65], 0);
    EXPECT_EQ(closed["page"][1], "  三枚目。");
    // While it was open the story stood still.
    EXPECT_EQ(closed["script"]["readPos"], before["script"]["readPos"]);
}

// A line of text that starts with "@" is text, however the "@" got there: written
// "[@]", brought in by a string variable, or put first by a wrap. The window, the
// backlog, the log window and the log view show it as text, with no voice icon; a real
// voice mark keeps its icon and its voice.
TEST(LogWindow, ALineStartingWithAnAtIsTextNotAVoiceMark)
{
    const test::FaceAdvances face("DejaVu Sans", 19);
    ASSERT_TRUE(face.ok());
    // The widest run of "m" a row of 40 columns of 12 pixels holds: the word after it
    // starts the next row.
    std::string wide;
    while (face.width(wide + "m") <= 40 * 12) wide += "m";
    std::string config = test::kTextConfig;
    config.replace(config.find("END\n"), 4, "LATIN_FONT_NAME:DejaVu Sans\nEND\n");
    TestGame game("atline");
    game.script("_config", config)
        .script("main", "!S028=1\n!S155=1\n*string 2,@home is where\n"
                        "Start.\n*cv V02\n[@]first line\n\\\n"
                        "[$2] the heart is.\n\\\n" +
                            wide + " @at the end.\n\\\n");
    addScenes(game);
    // The voice icon: green over a full mask (drawn, 255 becomes 254).
    Surface icon = solid(20, 40, packColour(255, 255, 255));
    FillRect(icon, Rect{0, 0, 20, 20}, packColour(0, 255, 0));
    game.entry("vn_gra.vrl", "sys_blVR", packed(icon));
    game.write();
    auto run = runGame(game, "settle\nstate\nclick 400 300\nsettle\nstate\nclick 400 300\nsettle\nwait 1000\nstate\n"
                             "key Backspace\nstate\nclick 400 300 right\nkey Left\nstate\n");
    ASSERT_EQ(run.states.size(), 5u);
    const std::vector<std::vector<std::string>> pages = {
        {"Start.", "@first line"}, {"@home is where the heart is."}, {wide, "@at the end."}};
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t r = 0; r < pages[p].size(); ++r) EXPECT_EQ(run.states[p]["page"][r + 1], pages[p][r]) << p;
    const std::vector<std::string> lines = {"Start.",       "@V02", "@first line", "@home is where the heart is.",
                                            wide,           "@at the end."};
    const EngineState& s = run.h->engine->state;
    ASSERT_EQ(run.states[2]["backlog"]["lines"].size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(run.states[2]["backlog"]["lines"][i], lines[i]);
        EXPECT_EQ(backlogIsVoiceMark(s, static_cast<int>(i)), i == 1) << lines[i];
    }
    // The log window: the voice mark's row has the icon and the voice, the others are
    // text, drawn from the "@" on.
    EXPECT_TRUE(run.states[3]["backlog"]["open"].get<bool>());
    const Surface& log = s.backlog.keptFrame;  // the window's frame, swapped back on closing
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(s.backlog.rowVoice[i], i == 1 ? "V02" : "") << lines[i];
        bool iconShown = false;
        // (The 20 rows of an icon reach one row into the next line's 19.)
        for (int y = 12 + 19 * static_cast<int>(i); y < 12 + 19 * static_cast<int>(i) + 10; ++y)
            for (int x = 80; x < 100; ++x) {
                const uint8_t* p = log.at(x, y);  // blue, green, red
                iconShown = iconShown || (p[0] < 20 && p[1] > 200 && p[2] < 20);
            }
        EXPECT_EQ(iconShown, i == 1) << lines[i];
    }
    // The log view shows the page as it was.
    EXPECT_EQ(run.states[4]["runMode"], 9);
    EXPECT_EQ(run.states[4]["page"][1], "@home is where the heart is.");
}

// Forty lines and a last one for the backlog. Each ends its page at once (▽), so they
// need no clicks.
std::string fortyLines()
{
    std::string main = "!S028=1\n";
    for (int i = 0; i < 40; ++i) main += "行" + std::to_string(i) + "。▽\n";
    return main + "終。\n\\\n";
}

TEST(LogWindow, TheKnobAndScrollFollowALongBacklog)
{
    TestGame game("longlog");
    game.script("_config", test::kTextConfig).script("main", fortyLines());
    game.write();
    auto run = runGame(game,
                       "settle\nkey Backspace\nwheel 120\nstate\nwheel 120\nwheel 120\nwheel 120\nstate\n"
                       "key End\nstate\nkey Home\nstate\nkey Backspace\nstate\n");
    ASSERT_EQ(run.states.size(), 5u);
    const int count = run.states[0]["backlog"]["count"];
    EXPECT_EQ(count, 41);
    EXPECT_EQ(run.states[0]["backlog"]["scroll"], 4);
    EXPECT_EQ(run.states[1]["backlog"]["scroll"], count - 29);  // kept at the oldest lines
    EXPECT_EQ(run.states[2]["backlog"]["scroll"], 0);
    EXPECT_EQ(run.states[3]["backlog"]["scroll"], count - 29);
    EXPECT_FALSE(run.states[4]["backlog"]["open"].get<bool>());
}

TEST(LogWindow, TheScreenShowsEveryRowOfTheWindowWithItsBarAndKnob)
{
    // The window is shown band by band as it is drawn, the knob's rows last: whichever
    // way, the screen must end up as the whole frame, the bar and the knob included, on
    // opening and after each kind of step.
    TestGame game("logshown");
    game.script("_config", test::kTextConfig).script("main", fortyLines());
    // The bar's arrows light up in another colour (its columns 32-95).
    Surface bar = solid(128, 574, packColour(90, 140, 200));
    FillRect(bar, Rect{32, 0, 64, 574}, packColour(240, 40, 40));
    // The knob's colour over a full mask: drawn, each byte b becomes b * 255 >> 8.
    Surface knob = solid(16, 40, packColour(255, 255, 255));
    FillRect(knob, Rect{0, 0, 16, 20}, packColour(250, 220, 60));
    game.entry("vn_gra.vrl", "sys_bl_bar", packed(bar)).entry("vn_gra.vrl", "sys_bl_cur", packed(knob));
    game.write();
    for (const char* steps : {"", "wheel 120\n", "wheel 120\nwheel -120\nkey Up\n", "key Home\n", "key End\nkey Up\n",
                              "move 690 15\nwheel 120\n", "move 690 570\nkey Up\nmove 690 300\nkey Down\n"}) {
        auto run = runGame(game, std::string("settle\nkey Backspace\n") + steps + "state\n");
        ASSERT_EQ(run.states.size(), 1u) << steps;
        ASSERT_TRUE(run.states[0]["backlog"]["open"].get<bool>()) << steps;
        const Surface& frame = run.h->engine->state.surfaces.FrameSurface;
        EXPECT_TRUE(run.h->platform->screen().pixels == frame.pixels) << "after \"" << steps << "\"";
        // The knob is drawn: its colour shows in the bar's columns, 20 rows of it.
        const uint8_t drawn[3] = {static_cast<uint8_t>(knob.at(0, 0)[0] * 255 >> 8),
                                  static_cast<uint8_t>(knob.at(0, 0)[1] * 255 >> 8),
                                  static_cast<uint8_t>(knob.at(0, 0)[2] * 255 >> 8)};
        int knobRows = 0;
        for (int y = 0; y < 600; ++y) knobRows += std::memcmp(frame.at(690, y), drawn, 3) == 0;
        EXPECT_EQ(knobRows, 20) << steps;
        // A redraw puts out the arrows the pointer lit.
        for (int y : {15, 570}) EXPECT_NE(frame.at(690, y)[0], bar.at(40, 0)[0]) << steps << " row " << y;
    }
}

TEST(PanicScreen, MutesShowsThePictureAndPutsEverythingBack)
{
    const struct {
        const char* name;
        std::vector<uint8_t> file;  // empty: no file
        bool pictureShown;
    } rows[] = {
        {"a good picture", bmpFile(10, 20, 30), true},
        {"no picture", {}, false},
        {"a picture that does not decode", {'B', 'M', 1, 2, 3}, false},
    };
    for (const auto& row : rows) {
        TestGame game("panic");
        game.script("_config", test::kTextConfig).script("main", kThreeScenes);
        addScenes(game);
        game.write();
        if (!row.file.empty()) {
            std::ofstream(game.dir() / "panic.bmp", std::ios::binary)
                .write(reinterpret_cast<const char*>(row.file.data()), static_cast<std::streamsize>(row.file.size()));
        }
        TempDir shots("panic-shots");
        const std::string before = (shots.path() / "before.png").string();
        const std::string after = (shots.path() / "after.png").string();
        auto run = runGame(game,
                           "settle\nshot " + before + "\nclick 400 300 right\nstate\nkey Space\nwheel 120\nstate\n"
                           "click 10 10\nstate\nshot " + after + "\n",
                           {{"RC_MODE", "4"}});
        ASSERT_EQ(run.states.size(), 3u) << row.name;
        EXPECT_TRUE(run.states[0]["panic"]["shown"].get<bool>()) << row.name;
        EXPECT_TRUE(run.states[0]["panic"]["muted"].get<bool>()) << row.name;
        // All input but a click is ignored while it shows.
        EXPECT_EQ(run.states[1]["S"][26], 0) << row.name;
        EXPECT_FALSE(run.states[1]["logView"]["open"].get<bool>()) << row.name;
        EXPECT_FALSE(run.states[2]["panic"]["shown"].get<bool>()) << row.name;
        EXPECT_FALSE(run.states[2]["panic"]["muted"].get<bool>()) << row.name;
        // The click only closed it: the page is still the first.
        EXPECT_EQ(run.states[2]["page"][1], "  一枚目。") << row.name;
        EXPECT_EQ(test::readFile(before), test::readFile(after)) << row.name;
    }
}

TEST(QuickButtons, HitTestingFollowsTheStateOfTheGame)
{
    Started g("!S028=1\n");
    EngineState& s = g.s();
    // The window of the test game is at (20, 420).
    const struct {
        const char* name;
        int x, y;
        int level, speed;
        RunMode mode;
        int choice;
        bool read;
        int expected;
    } rows[] = {
        {"skip, read text", 20 + 720, 420 + 51, 0, 0, RunMode::Story, 0, true, 1},
        {"skip, unread text with Seen 1", 20 + 720, 420 + 51, 0, 0, RunMode::Story, 0, false, 0},
        {"skip's right edge is outside", 20 + 760, 420 + 51, 0, 0, RunMode::Story, 0, true, 0},
        {"automatic advance", 20 + 22, 420 + 175, 0, 0, RunMode::Story, 0, true, 2},
        {"hide", 20 + 767, 420 + 61, 0, 0, RunMode::Story, 0, true, 3},
        {"quick save", 20 + 700, 420 + 211, 0, 0, RunMode::Story, 0, true, 4},
        {"quick save at level 1", 20 + 700, 420 + 211, 1, 0, RunMode::Story, 0, true, 0},
        {"quick load at level 1", 20 + 644, 420 + 211, 1, 0, RunMode::Story, 0, true, 5},
        {"quick load at level 2", 20 + 644, 420 + 211, 2, 0, RunMode::Story, 0, true, 0},
        {"log window", 20 + 764, 420 + 124, 0, 0, RunMode::Story, 0, true, 6},
        {"log window during a choice", 20 + 764, 420 + 124, 0, 0, RunMode::Story, 1, true, 0},
        {"voice replay never by the mouse", 20 + 22, 420 + 145, 0, 0, RunMode::Story, 0, true, 0},
        {"log view", 20 + 764, 420 + 94, 0, 0, RunMode::Story, 0, true, 8},
        {"log view button in the log view", 20 + 764, 420 + 94, 0, 0, RunMode::LogView, 0, true, 8},
        {"skip in the log view", 20 + 720, 420 + 51, 0, 0, RunMode::LogView, 0, false, 1},
        {"hide in the log view", 20 + 767, 420 + 61, 0, 0, RunMode::LogView, 0, true, 0},
        {"nowhere", 400, 300, 0, 0, RunMode::Story, 0, true, 0},
    };
    for (const auto& row : rows) {
        s.vars.S[0] = row.level;
        s.vars.S[26] = row.speed;
        s.runMode = row.mode;
        s.choiceMode = row.choice;
        s.textFlow.textRead = row.read;
        EXPECT_EQ(quickButtonAt(s, row.x, row.y), row.expected) << row.name;
    }
    s.runMode = RunMode::Story;
    s.choiceMode = 0;
    // The speed bar: 200 pixels at speed 1, 18 pixels and two bytes at speed 10.
    EXPECT_EQ(speedBarGroups(1) * 8, 600);
    EXPECT_EQ(speedBarGroups(10) * 8, 18 * 3 + 2);
}

// The three scenes in a tall window, with the quick buttons' strip.
void writeQuickButtonGame(TestGame& game)
{
    game.script("_config", test::tallWindowConfig()).script("main", kThreeScenes);
    addScenes(game);
    game.entry("vn_gra.vrl", "sys_qbtn", packed(test::quickStrip()));
    game.write();
}

// Self-voicing names the button that comes under the pointer, once for each time it
// does.
TEST(QuickButtons, SelfVoicingNamesTheButtonUnderThePointer)
{
    TestGame game("qbtn-voice");
    writeQuickButtonGame(game);
    auto run = runGame(game,
                       "settle\nclick 400 300\nsettle\ntype r\n"
                       "move 725 415\nmove 726 416\n"  // skip, twice
                       "move 400 100\nmove 770 460\n"  // off, then the log view button
                       "state\n",
                       {{"Seen", "0"}});
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["speech"]["utterances"], nlohmann::json({"読み上げを始めます", "スキップ", "ログビュー"}));
}

TEST(QuickButtons, DrawnInTheirStatesAndPressedByMouseAndKeys)
{
    TestGame game("qbtn");
    writeQuickButtonGame(game);
    auto run = runGame(game,
                       "settle\nclick 400 300\nsettle\n"
                       "move 725 415\nstate\n"       // over skip (0 + 720, 360 + 51)
                       "move 400 100\nstate\n"               // off again
                       "key F7\nstate\n"                     // F7: automatic advance on
                       "key F7\nkey F11\nstate\n"            // off again; F11 is the full-screen key
                       "click 770 460\nstate\n"              // log view button (764, 94)
                       "click 770 460\nstate\n",             // in the log view it pages older
                       {{"Seen", "0"}});
    ASSERT_EQ(run.states.size(), 6u);
    EXPECT_TRUE(run.states[0]["quickButtonsShown"].get<bool>());
    EXPECT_EQ(run.states[0]["quickButtons"][0], 1);
    EXPECT_EQ(run.states[1]["quickButtons"][0], 0);
    EXPECT_GT(run.states[2]["S"][26], 0);  // the remembered speed
    EXPECT_EQ(run.states[2]["quickButtons"][1], 2);
    EXPECT_EQ(run.states[3]["S"][26], 0);
    EXPECT_EQ(run.states[3]["quickButtons"][1], 0);
    EXPECT_TRUE(run.states[3]["configScreen"]["fullScreen"]);
    EXPECT_EQ(run.states[4]["runMode"], 9);
    EXPECT_EQ(run.states[4]["logView"]["page"], 2);
    EXPECT_EQ(run.states[5]["logView"]["page"], 2);  // only one page before: nothing older
}

// Automatic advance ended by a save from the keys or by a choice (break-on-select)
// shows on the buttons at once: button 2 is no longer drawn active.
TEST(QuickButtons, AutoAdvanceEndedByASaveOrAChoiceIsRedrawn)
{
    const struct {
        const char* way;
        const char* script;
        const char* input;
    } rows[] = {
        {"quick save", "!S028=1\n!S000=0\n一枚目。\n\\\n二枚目。\n\\\n",
         "settle\nclick 400 300\nsettle\nkey F7\nstate\ntype q\nstate\n"},
        {"a choice", "!S028=1\n一枚目。\n\\\n*select\n{A\n!V001=1\n}\n",
         "settle\nkey F7\nstate\nwait 20000\nsettle\nstate\n"},
    };
    for (const auto& row : rows) {
        TestGame game("qbtn-auto");
        game.script("_config", test::tallWindowConfig()).script("main", row.script);
        game.entry("vn_gra.vrl", "sys_qbtn", packed(test::quickStrip()));
        game.write();
        auto run = runGame(game, row.input, {{"Seen", "0"}});
        ASSERT_EQ(run.states.size(), 2u) << row.way;
        EXPECT_GT(run.states[0]["S"][26], 0) << row.way;
        EXPECT_EQ(run.states[0]["quickButtons"][1], 2) << row.way;
        EXPECT_EQ(run.states[1]["S"][26], 0) << row.way;
        EXPECT_EQ(run.states[1]["quickButtons"][1], 0) << row.way << ": the button still shows automatic advance";
    }
}

// F11 is the full-screen key: the docs' quick-button table and the demo's text give the
// last voice to V, as the engine does, and name F11 only for full screen.
TEST(QuickButtons, DocsAndDemoGiveF11ToFullScreen)
{
    std::istringstream docs(test::readFile(std::string(VARNEL_SOURCE_DIR) + "/docs/reading-aids.md"));
    int voiceRows = 0;
    for (std::string line; std::getline(docs, line);) {
        // The rows of the quick-button table: "| N | action | x | y | size | column | key |".
        if (line.rfind("| ", 0) != 0) continue;
        const int button = std::atoi(line.c_str() + 2);
        if (button < 1 || button > 12) continue;
        EXPECT_EQ(line.find("F11"), std::string::npos) << "a quick button on F11: " << line;
        if (button == 7) {
            ++voiceRows;
            EXPECT_NE(line.find("| V |"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(voiceRows, 1);
    for (const char* script : {"reading_demo.txt", "k_reading_demo.txt"}) {
        std::istringstream demo(test::readFile(std::string(VARNEL_SOURCE_DIR) + "/demo/scripts/" + script));
        for (std::string line; std::getline(demo, line);)
            if (line.find("F11") != std::string::npos)
                EXPECT_NE(line.find("全画面"), std::string::npos) << script << ": " << line;
    }
}

TEST(QuickButtons, HoverShowsTheHoverBandOnTheScreen)
{
    TestGame game("qbtn-draw");
    game.script("_config", test::tallWindowConfig()).script("main", kThreeScenes);
    addScenes(game);
    const Surface strip = test::quickStrip();
    game.entry("vn_gra.vrl", "sys_qbtn", packed(strip));
    game.write();
    auto run = runGame(game, "settle\nmove 725 415\n", {{"Seen", "0"}});
    const Surface& screen = run.h->platform->screen();
    // Over an opaque mask a band's byte v comes out as (v * 255) >> 8.
    const uint8_t* hover = strip.at(120, 16);
    const uint8_t* shown = screen.at(0 + 720 + 5, 360 + 51 + 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown[i], (hover[i] * 255) >> 8) << i;
    // The log view button (not under the mouse) shows its normal band.
    const uint8_t* normal = strip.at(24, 0);
    const uint8_t* other = screen.at(764 + 5, 360 + 94 + 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(other[i], (normal[i] * 255) >> 8) << i;
}

TEST(Cursors, TheGameFolderCursorsBecomeShapes30To41)
{
    // Cursor 1 good, cursor 2 damaged (cut short), cursor 3 good, the rest missing.
    TestGame game("cursors");
    game.script("_config", test::kTextConfig).script("main", "!S028=1\n");
    game.write();
    std::filesystem::create_directories(game.dir() / "icon");
    const auto good = test::sampleAni();
    const auto writeFile = [&](const char* name, const std::vector<uint8_t>& bytes, size_t size) {
        std::ofstream(game.dir() / "icon" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    };
    writeFile("MSCUR01.ani", good, good.size());
    writeFile("MSCUR02.ani", good, good.size() / 2);
    writeFile("MSCUR03.ani", good, good.size());
    EngineHarness h(game.dir());
    testing::internal::CaptureStderr();
    h.engine->startUp();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.platform->definedCursors(), (std::vector<int>{30, 32}));
    EXPECT_NE(err.find("icon/MSCUR02.ani is damaged"), std::string::npos) << err;
    EXPECT_EQ(err.find("MSCUR01"), std::string::npos) << err;
}

}  // namespace
}  // namespace varnel
