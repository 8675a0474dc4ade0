// Click maps: the "map" entry's reader on its own, and headless runs over a small
// parts sheet with rectangle, lit, highlight and colour-keyed areas.

#include <gtest/gtest.h>

#include "ChoiceTestGame.h"
#include "data/MapDefinition.h"
#include "engine/SaveGame.h"
#include "common/Trace.h"
#include "script/ReturnToTitle.h"

#include <functional>

namespace varnel {
namespace {

using test::ChoiceGame;
using test::runChoiceGame;

// Joins the parts into the map entry's byte form, where each line ends in a NUL, so lines({"a",
// "b"}) is the four bytes "a\0b\0"; push_back keeps the embedded NULs inside the string's size.
std::string lines(std::initializer_list<const char*> parts)
{
    std::string out;
    for (const char* p : parts) {
        out += p;
        out.push_back('\0');
    }
    return out;
}

TEST(MapDefinition, ReadsEachKindOfArea)
{
    // A map named OTHER comes first, and ":menu" is asked for as "MENU". The areas are a plain
    // rectangle, a "#" area with a rectangle and a highlight, a "#" area that adds a destination,
    // and a colour key. The test requires the name lookup to ignore case and to skip the earlier
    // map.
    const std::string bytes = lines({":OTHER", "1", "x,0,0,1,1", ":menu", "4", "Start,300,100,100,150",
                                     "#Lit,10,20,30,40,50,60,70,80", "#Moved,10,20,30,40,50,60,70,80,5,6", "$f0A,3"});
    MapDefinition def;
    std::string error;
    ASSERT_TRUE(readMapDefinition(bytes, "MENU", def, error)) << error;
    EXPECT_TRUE(def.warnings.empty());
    ASSERT_EQ(def.areas.size(), 4u);
    const MapArea& start = def.areas[0];
    EXPECT_EQ(start.kind, MapAreaKind::Rectangle);
    EXPECT_STREQ(start.text.data(), "Start");
    // The corners are put in order.
    EXPECT_EQ(start.rect.x0, 100);
    EXPECT_EQ(start.rect.x1, 300);
    EXPECT_EQ(start.rect.y0, 100);
    EXPECT_EQ(start.rect.y1, 150);
    EXPECT_FALSE(start.hasHighlight);
    const MapArea& lit = def.areas[1];
    EXPECT_TRUE(lit.hasHighlight);
    EXPECT_EQ(lit.highlight.x0, 50);
    EXPECT_EQ(lit.highlight.y1, 80);
    EXPECT_EQ(lit.destinationX, 50) << "the destination defaults to the highlight's own corner";
    EXPECT_EQ(lit.destinationY, 60);
    EXPECT_EQ(def.areas[2].destinationX, 5);
    EXPECT_EQ(def.areas[2].destinationY, 6);
    const MapArea& key = def.areas[3];
    EXPECT_EQ(key.kind, MapAreaKind::ColourKey);
    // Each of the three key digits is one hexadecimal digit, lower or upper case: "f0A" reads as
    // 15, 0, 10, and the number after the comma is the cursor.
    EXPECT_EQ(key.keyR, 15);
    EXPECT_EQ(key.keyG, 0);
    EXPECT_EQ(key.keyB, 10);
    EXPECT_EQ(key.cursor, 3);
}

TEST(MapDefinition, BadDefinitionsAreNamedAndNeverReadPastTheBytes)
{
    // Each row gives whether the map is found, how many areas it keeps, how many warnings it
    // raises, and which area is marked unusable. Announcing 40 with one present gives two
    // warnings, while announcing 3 with one present gives one.
    const struct {
        const char* name;
        std::string bytes;
        bool found;
        size_t areas;
        size_t warnings;
        int invalidArea;  // 0-based index of an area left unusable, -1 none
    } rows[] = {
        {"no such map", lines({":OTHER", "1", "x,0,0,1,1"}), false, 0, 0, -1},
        {"count not a number", lines({":M", "two", "x,0,0,1,1"}), false, 0, 0, -1},
        {"name line at the very end", std::string(":M"), false, 0, 0, -1},
        {"more areas announced than present", lines({":M", "3", "x,0,0,1,1"}), true, 1, 1, -1},
        {"count stops at the next map", lines({":M", "3", "x,0,0,1,1", ":N", "1", "y,0,0,1,1"}), true, 1, 1, -1},
        {"more than 32", lines({":M", "40", "x,0,0,1,1"}), true, 1, 2, -1},
        {"key with a non-hex digit", lines({":M", "2", "$F0G,1", "x,0,0,1,1"}), true, 2, 1, 0},
        {"key too short", lines({":M", "1", "$F0,1"}), true, 1, 1, 0},
        {"key without cursor", lines({":M", "1", "$F00"}), true, 1, 1, 0},
        {"rectangle with three numbers", lines({":M", "2", "x,0,0,1", "y,0,0,1,1"}), true, 2, 1, 0},
        {"rectangle with a word", lines({":M", "1", "x,0,zero,1,1"}), true, 1, 1, 0},
        {"# area without its highlight", lines({":M", "1", "#x,0,0,1,1,2,2"}), true, 1, 1, 0},
        {"last line without its NUL", std::string(":M\0" "1\0" "x,0,0,1,1", 14), true, 1, 0, -1},
    };
    // The last row is ":M\0" "1\0" "x,0,0,1,1", exactly 14 bytes with no final NUL, and its area
    // must still be read without a warning.
    for (const auto& r : rows) {
        MapDefinition def;
        std::string error;
        // A copy exactly as long as the bytes, so the sanitizer sees any read past them.
        std::vector<char> exact(r.bytes.begin(), r.bytes.end());
        // A std::string keeps a terminator just past its size and the vector does not, so an
        // overread past the last byte lands outside the allocation.
        const bool found = readMapDefinition(std::string_view(exact.data(), exact.size()), "M", def, error);
        EXPECT_EQ(found, r.found) << r.name;
        // A map that is not found must explain itself in error, and its areas are not checked.
        if (!found) {
            EXPECT_FALSE(error.empty()) << r.name;
            continue;
        }
        EXPECT_EQ(def.areas.size(), r.areas) << r.name;
        EXPECT_EQ(def.warnings.size(), r.warnings) << r.name;
        // A malformed area stays in the list with kind Invalid rather than being dropped. "key
        // with a non-hex digit" keeps 2 areas and marks area 0.
        if (r.invalidArea >= 0)
            EXPECT_EQ(def.areas[static_cast<size_t>(r.invalidArea)].kind, MapAreaKind::Invalid) << r.name;
    }
}

// A 800 x 600 parts sheet: black, with a red square (key F00) at 400-499 x 400-499
// and a green bar in the corner that "#" areas take their highlight from.
Surface partsSheet()
{
    // plainPicture writes bytes in b, g, r order, so byte 2 below is red and byte 1 is green.
    Surface s = test::plainPicture(800, 600, 0, 0, 0);
    for (int y = 400; y < 500; ++y)
        for (int x = 400; x < 500; ++x) s.at(x, y)[2] = 0xF3;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x) s.at(x, y)[1] = 0xC0;
    return s;
}

// Five areas: はじめる covers 100-300 x 100-150. The "*" area ひかり covers 100-300 x 200-250. Next comes
// a colour key F00 with cursor 2. The "#" area しるし covers 500-700 x 100-150, takes its highlight
// from 0,0-200,50 and draws it at (500, 300). のこり covers 600-700 x 500-550.
const char kMap[] =
    ":MENU\n"
    "5\n"
    "はじめる,100,100,300,150\n"
    "*ひかり,100,200,300,250\n"
    "$F00,2\n"
    "#しるし,500,100,700,150,0,0,200,50,500,300\n"
    "のこり,600,500,700,550\n";

// There is one block per area, in map order. The fourth block is only enabled when V009 = 1, and
// the fifth block replaces its area's text. Each block sets V001 to its number, and afterwards
// V002 = V001 + 10, so choosing the third gives 3 and 13.
const char kMenuScript[] =
    "*partsload PARTS\n"
    "*clickmap MENU\n"
    "{\n!V001=1\n"
    "{\n!V001=2\n"
    "{\n!V001=3\n"
    "{(V009=1)\n!V001=4\n"
    "{別の名前\n!V001=5\n"
    "}\n"
    "!V002=V001+10\n"
    ";end\n";

TEST(ClickMap, RectanglesAndColourKeysAreHit)
{
    // highlighted is the 1-based area number under the pointer, with 0 for none.
    const struct {
        int x, y;
        int highlighted;
        int cursor;
    } moves[] = {
        {200, 125, 1, 0},
        {100, 125, 0, 0},  // edges are outside
        {300, 125, 0, 0},
        {200, 225, 2, 0},
        {450, 450, 3, 31},  // the red square: key F00, cursor 2 + 29
        {399, 450, 0, 0},
        {499, 499, 3, 31},
        {600, 125, 0, 0},  // area 4's condition is false
        {650, 525, 5, 0},
    };
    // There is one "state" per move, plus one after the final click, which gives the count the
    // assertion below expects.
    std::string input = "settle\n";
    for (const auto& m : moves) input += "move " + std::to_string(m.x) + " " + std::to_string(m.y) + "\nstate\n";
    input += "wait 200\nclick 450 450\nsettle\nstate\n";
    ChoiceGame game{{{"main", kMenuScript}, {"map", kMap}}, {{"PARTS", partsSheet()}}};
    auto run = runChoiceGame(game, input);
    ASSERT_EQ(run.states.size(), std::size(moves) + 1);
    EXPECT_EQ(run.states[0]["choice"]["mode"], 4);
    EXPECT_EQ(run.states[0]["choice"]["count"], 5);
    EXPECT_EQ(run.states[0]["choice"]["options"][4], "別の名前") << "the block's text replaces the area's";
    for (size_t i = 0; i < std::size(moves); ++i)
        EXPECT_EQ(run.states[i]["choice"]["highlighted"], moves[i].highlighted)
            << "pointer at " << moves[i].x << "," << moves[i].y;
    // The click at (450, 450) falls inside the red square, which is area 3, so V001 = 3 and V002 =
    // 13.
    const auto& chosen = run.states.back();
    EXPECT_EQ(chosen["choiceMode"], 0);
    EXPECT_EQ(chosen["V"]["1"], 3);
    EXPECT_EQ(chosen["V"]["2"], 13);
    EXPECT_EQ(run.harness->platform->cursorShape(), 0) << "the cursor is the default again after the choice";
}

// The arrow keys reach colour-keyed areas too: the pointer lands on the pixel of the
// area's colour nearest the middle of all its pixels, for an area above the pointer and
// one below it.
TEST(ClickMap, ArrowKeysPointAtColourKeyedAreas)
{
    // A green key (cursor 1) and a red key (cursor 2). From (450, 300), the green bar lies above
    // the pointer and the red square below it.
    const char map[] = ":MENU\n2\n$0C0,1\n$F00,2\n";
    const char script[] = "*partsload PARTS\n*clickmap MENU\n{\n!V001=1\n{\n!V001=2\n}\n";
    const struct {
        const char* key;
        int highlighted, x, y;
    } rows[] = {
        {"Up", 1, 99, 24},     // the green bar, 200 x 50 at the top left
        {"Down", 2, 449, 449},  // the red square, 100 x 100 from (400, 400)
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        ChoiceGame game{{{"main", script}, {"map", map}}, {{"PARTS", partsSheet()}}};
        // Each key gets a fresh run, because the first key already moves the pointer.
        auto run = runChoiceGame(game, std::string("settle\nmove 450 300\nkey ") + r.key + "\nstate\n");
        ASSERT_EQ(run.states.size(), 1u);
        EXPECT_EQ(run.states[0]["choice"]["highlighted"], r.highlighted);
        EXPECT_EQ(run.harness->engine->state.mouse[0], r.x);
        EXPECT_EQ(run.harness->engine->state.mouse[1], r.y);
    }
}

TEST(ClickMap, HoverLightsTheAreaFromThePartsSheet)
{
    // Area 4 is enabled here (V009 = 1): its highlight (the sheet's green corner) is
    // drawn at (500, 300). The "*" area shows its own rectangle of the sheet (blue).
    Surface sheet = partsSheet();
    // Blue is painted into 100-299 x 200-249, which is ひかり's own rectangle, so hovering that area
    // shows blue.
    for (int y = 200; y < 250; ++y)
        for (int x = 100; x < 300; ++x) sheet.at(x, y)[0] = 0x80;
    const std::string script = std::string("!V009=1\n") + kMenuScript;
    ChoiceGame game{{{"main", script}, {"map", kMap}}, {{"PARTS", sheet}}};
    // The pointer visits ひかり, then しるし. The highlight is 200 x 50 drawn from (500, 300), so (550,
    // 320) lies inside it.
    auto run = runChoiceGame(game, "settle\nmove 200 225\nmove 600 125\n");
    const Surface& screen = run.harness->platform->screen();
    const Surface& frame = run.state().surfaces.FrameSurface;
    EXPECT_EQ(run.state().script.choice.highlighted, 4);
    EXPECT_EQ(screen.at(550, 320)[1], 0xC0) << "the highlight of the \"#\" area";
    EXPECT_NE(frame.at(550, 320)[1], 0xC0) << "the highlight is on screen only";
    EXPECT_EQ(screen.at(200, 225)[0], frame.at(200, 225)[0]) << "the \"*\" area was put back when the pointer left";

    // This run stops over ひかり; (200, 225) and (150, 210) both lie in 100-299 x 200-249.
    auto lit = runChoiceGame(game, "settle\nmove 200 225\n");
    EXPECT_EQ(lit.harness->platform->screen().at(200, 225)[0], 0x80);
    EXPECT_EQ(lit.harness->platform->screen().at(150, 210)[0], 0x80);
}

TEST(ClickMap, ATimedOptionChoosesItselfAfterNTimesTwentyTicks)
{
    // "{@5" times the second option: the timer starts at 5 x 20 = 100 ticks. At 55 ms each that is
    // 5500 ms, so the map is still open after 5400 ms and has chosen after 5700 ms.
    const char script[] = "*clickmap MENU\n{\n!V001=1\n{@5\n!V001=2\n}\n;end\n";
    const char map[] = ":MENU\n2\nA,0,0,100,100\nB,200,0,300,100\n";
    auto run = runChoiceGame(ChoiceGame{{{"main", script}, {"map", map}}, {}},
                             "settle\nstate\nwait 5400\nstate\nwait 300\nstate\n");
    ASSERT_EQ(run.states.size(), 3u);
    EXPECT_EQ(run.states[0]["choice"]["timer"], 100);
    EXPECT_EQ(run.states[1]["choiceMode"], 4) << "100 ticks of 55 ms are 5.5 s";
    EXPECT_EQ(run.states[2]["choiceMode"], 0);
    EXPECT_EQ(run.states[2]["V"]["1"], 2);
}

TEST(ClickMap, RightClickChoosesTooAndDisabledAreasDoNot)
{
    ChoiceGame game{{{"main", kMenuScript}, {"map", kMap}}, {{"PARTS", partsSheet()}}};
    // The click at (600, 125) lands on area 4, which is disabled because V009 is never set, so the
    // map stays open. The right click at (200, 125) then chooses area 1.
    auto run = runChoiceGame(game, "settle\nwait 200\nclick 600 125\nstate\nclick 200 125 right\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_EQ(run.states[0]["choiceMode"], 4);
    EXPECT_EQ(run.states[1]["V"]["1"], 1);
}

// Every way out of a map leaves it cleanly: the labels drawn into the frame go, the
// pointer takes its default shape again, the timer stops.
TEST(ClickMap, ReturnToTitleAndLoadLeaveTheMapCleanly)
{
    // ABG is drawn under the map, and its red value of 40 is what the frame checks below compare
    // against.
    const std::string script = std::string("*gra ABG\n!S028=1\n") + kMenuScript;
    const struct {
        const char* way;
        std::function<void(Engine&)> leave;
    } rows[] = {
        {"return to the title", [](Engine& e) { returnToTitle(e); }},
        {"load", [](Engine& e) { EXPECT_TRUE(LoadGame(e, 1, true)); }},
    };
    for (const auto& row : rows) {
        // STITLE is given so that the return to the title has a script to go to.
        ChoiceGame game{{{"main", script}, {"map", kMap}, {"STITLE", "!V005=5\n"}},
                        {{"PARTS", partsSheet()}, {"ABG", test::plainPicture(800, 600, 40, 80, 120)}}};
        // Resting on the red square sets the key's cursor, 2 + 29 = 31.
        auto run = runChoiceGame(game, "settle\nmove 450 450\n");
        Engine& e = *run.harness->engine;
        ASSERT_EQ(e.state.choiceMode, 4) << row.way;
        ASSERT_EQ(run.harness->platform->cursorShape(), 31) << row.way;
        // This save is made with the map open, and the "load" row loads it back; even so, the
        // checks expect the map to be gone afterwards.
        ASSERT_TRUE(SaveGame(e, 1, true)) << row.way;
        // The label of "はじめる" sits on a dark plate in the frame while the map is open.
        ASSERT_EQ(e.state.surfaces.FrameSurface.at(10, 10)[2], 40) << row.way;
        ASSERT_NE(e.state.surfaces.FrameSurface.at(160, 125)[2], 40) << row.way;
        row.leave(e);
        EXPECT_EQ(e.state.choiceMode, 0) << row.way;
        EXPECT_EQ(e.state.script.choice.timedOption, 0) << row.way;
        EXPECT_EQ(run.harness->platform->cursorShape(), 0) << row.way;
        EXPECT_EQ(e.state.surfaces.FrameSurface.at(160, 125)[2], 40) << row.way << ": the label stayed in the frame";
        EXPECT_EQ(run.harness->platform->screen().at(160, 125)[2], 40) << row.way << ": the label stayed on screen";
    }
}

TEST(ClickMap, BadMapsLeaveTheStoryGoing)
{
    const struct {
        const char* name;
        std::string map;
        bool shown;
    } rows[] = {
        {"missing name", ":OTHER\n1\nA,0,0,100,100\n", false},
        {"count larger than the lines", ":MENU\n9\nA,0,0,100,100\n", true},
        {"bad colour key, good rectangle", ":MENU\n2\n$XYZ,1\nA,0,0,100,100\n", true},
        {"every area malformed", ":MENU\n2\nA,0,0\n$12,1\n", false},
        {"count not a number", ":MENU\nmany\nA,0,0,100,100\n", false},
    };
    // When the map is not shown, the blocks are passed over and V009 = 1 runs, which is what the
    // check of V9 reads.
    const char script[] = "*clickmap MENU\n{\n!V001=1\n{\n!V001=2\n}\n!V009=1\n;end\n";
    for (const auto& r : rows) {
        auto run = runChoiceGame(ChoiceGame{{{"main", script}, {"map", r.map}}, {}}, "settle\nstate\n");
        ASSERT_EQ(run.states.size(), 1u) << r.name;
        EXPECT_EQ(run.states[0]["choiceMode"], r.shown ? 4 : 0) << r.name;
        if (!r.shown) EXPECT_EQ(run.states[0]["V"]["9"], 1) << r.name;
    }
    // No "map" entry at all.
    auto none = runChoiceGame(ChoiceGame{{{"main", script}}, {}}, "settle\nstate\n");
    EXPECT_EQ(none.states[0]["V"]["9"], 1);
}

TEST(ClickMap, BadInputIsNamedInTheTraceWithScriptAndLine)
{
    const char script[] = "*clickmap NOPE\n{\n}\n*select\n}\n*clickmap MENU\n{\n{\n}\n!V009=1\n;end\n";
    const char map[] = ":MENU\n3\n$F0G,1\nA,0,0,100,100\n";
    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    auto run = runChoiceGame(ChoiceGame{{{"main", script}, {"map", map}}, {}}, "settle\nstate\n");
    const std::string err = testing::internal::GetCapturedStderr();
    // The trace flag is global, so it is turned off again before the assertions can stop the test.
    g_traceEnabled = false;
    EXPECT_NE(err.find("main:1: clickmap: map 'NOPE' is not in the map definitions"), std::string::npos) << err;
    EXPECT_NE(err.find("main:4: select: no option to show"), std::string::npos) << err;
    // The trace numbers areas from 1, whereas invalidArea in the reader's table counts from 0.
    EXPECT_NE(err.find("main:6: clickmap: map 'MENU' area 1: colour key '$F0G' has a digit that is not hexadecimal"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("main:6: clickmap: map 'MENU' announces 3 areas but has 2"), std::string::npos) << err;
    // The second area still works: the map waits for the player.
    EXPECT_EQ(run.states[0]["choiceMode"], 4);
}

}  // namespace
}  // namespace varnel
