// Choice lists run headless: which options appear, where their rows are, which block
// a pick enters, the keys that move the pointer onto the rows, and recorded picks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ChoiceTestGame.h"
#include "common/FaceAdvances.h"
#include "text/FreeTypeGlyphSource.h"
#include "text/GlyphRenderer.h"
#include "script/Choice.h"

namespace varnel {
namespace {

using test::ChoiceGame;
using test::runChoiceGame;

// Three options; each block sets V001, and the line after the list adds 10.
const char kThree[] =
    "*select\n"
    "{一つ目\n"
    "!V001=1\n"
    "{二つ目\n"
    "!V001=2\n"
    "{三つ目\n"
    "!V001=3\n"
    "}\n"
    "!V002=V001+10\n"
    "終わり\n"
    "\\\n";

TEST(ChoiceList, ThreeOptionsSitOnRows159To309)
{
    // The list top is 234 - 3 x 25 = 159; rows are 50 pixels from there.
    const struct {
        int x, y, highlighted;
    } moves[] = {
        {400, 159, 0},  // the top edge itself is outside
        {400, 160, 1}, {400, 208, 1}, {400, 209, 2}, {400, 258, 2}, {400, 259, 3}, {400, 308, 3},
        {400, 309, 0},  // the bottom edge
        {195, 200, 0}, {196, 200, 1}, {603, 200, 1}, {604, 200, 0},
    };
    std::string input = "settle\n";
    for (const auto& m : moves) input += "move " + std::to_string(m.x) + " " + std::to_string(m.y) + "\nstate\n";
    auto run = runChoiceGame(ChoiceGame{{{"main", kThree}}, {}}, input);
    ASSERT_EQ(run.states.size(), std::size(moves));
    EXPECT_EQ(run.states[0]["choice"]["count"], 3);
    EXPECT_EQ(run.states[0]["choice"]["mode"], 1);
    EXPECT_EQ(run.states[0]["choiceMode"], 1);
    for (size_t i = 0; i < std::size(moves); ++i)
        EXPECT_EQ(run.states[i]["choice"]["highlighted"], moves[i].highlighted)
            << "pointer at " << moves[i].x << "," << moves[i].y;
    EXPECT_EQ(run.state().script.choice.listTop, 159);
}

TEST(ChoiceList, EachOptionEntersItsBlockAndReadingGoesOnAfterTheList)
{
    for (int option = 1; option <= 3; ++option) {
        const int y = 159 + 25 + 50 * (option - 1);
        auto run = runChoiceGame(ChoiceGame{{{"main", kThree}}, {}},
                                 "settle\nwait 200\nclick 400 " + std::to_string(y) + "\nsettle\nstate\n");
        ASSERT_EQ(run.states.size(), 1u);
        const auto& s = run.states[0];
        EXPECT_EQ(s["V"]["1"], option) << "option " << option;
        EXPECT_EQ(s["V"]["2"], option + 10) << "option " << option;
        EXPECT_EQ(s["choiceMode"], 0);
        EXPECT_EQ(s["choice"]["count"], 0);
        EXPECT_NE(s["page"].dump().find("終わり"), std::string::npos) << s["page"].dump();
    }
}

TEST(ChoiceList, FalseConditionsTakeNoRowAndStringVariablesGiveTexts)
{
    const char script[] =
        "!V005=1\n"
        "*string 3,変数の文\n"
        "*select\n"
        "{(V005=2)見えない\n"
        "!V001=1\n"
        "{(V005=1)見える\n"
        "!V001=2\n"
        "{$3\n"
        "!V001=3\n"
        "}\n"
        ";end\n";
    // Two rows: the list top is 234 - 50 = 184, the string option on the second row.
    auto run = runChoiceGame(ChoiceGame{{{"main", script}}, {}}, "settle\nstate\nwait 200\nclick 400 259\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_EQ(run.states[0]["choice"]["count"], 2);
    EXPECT_EQ(run.states[0]["choice"]["options"], nlohmann::json({"見える", "変数の文"}));
    EXPECT_EQ(run.states[1]["V"]["1"], 3);
}

// "{$n" ends the option line at the digit: the text is string variable n alone and the
// block starts right after the digit.
TEST(ChoiceList, AStringOptionEndsAtItsDigit)
{
    const struct {
        const char* option;  // the line of the first option
        const char* text;
        int v1;  // what the first option's block leaves in V001
    } rows[] = {
        {"{$3!V001=7", "変数の文", 7}, {"{$3", "変数の文", 1}, {"{(V005=1)$3!V001=8", "変数の文", 8}, {"{$", "", 1},
        {"{$x!V001=9", "", 9},  // another character counts as 0
    };
    for (const auto& row : rows) {
        const std::string script = std::string("!V005=1\n*string 3,変数の文\n*select\n") + row.option +
                                   "\n!V001=V001+1\n{二つ目\n!V001=20\n}\n;end\n";
        auto run = runChoiceGame(ChoiceGame{{{"main", script}}, {}},
                                 "settle\nstate\nwait 200\nclick 400 209\nsettle\nstate\n");
        ASSERT_EQ(run.states.size(), 2u) << row.option;
        EXPECT_EQ(run.states[0]["choice"]["options"][0], row.text) << row.option;
        // The block runs the rest of the option line, then the lines after it.
        EXPECT_EQ(run.states[1]["V"]["1"], row.v1 + (row.v1 == 1 ? 0 : 1)) << row.option;
    }
}

TEST(ChoiceList, AClickRightAfterAnotherIsNotTaken)
{
    // The click that answers the page also starts the cooldown: a second click in the
    // same instant does not choose.
    const std::string script = std::string("一ページ。\n\\\n") + kThree;
    auto run = runChoiceGame(ChoiceGame{{{"main", script}}, {}},
                             "settle\nclick 400 184\nwait 40\nclick 400 184\nstate\nwait 200\nclick 400 184\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_EQ(run.states[0]["choiceMode"], 1);
    EXPECT_EQ(run.states[1]["V"]["1"], 1);
}

TEST(ChoiceList, UpAndDownTargetRows)
{
    // Five rows; k is the lit row (1-based, 0 none), the result the 0-based target row.
    const struct {
        int k;
        int up, down;
    } rows[] = {
        {0, 0, 4},  // nothing lit: Up goes to the first row, Down to the last
        {1, 0, 1}, {2, 0, 2}, {3, 1, 3}, {4, 2, 4}, {5, 3, 4},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(choiceKeyRow(r.k, 5, false), r.up) << "Up from " << r.k;
        EXPECT_EQ(choiceKeyRow(r.k, 5, true), r.down) << "Down from " << r.k;
    }
}

TEST(ChoiceList, KeysPlaceThePointerAndEnterChooses)
{
    std::string options;
    for (int i = 1; i <= 5; ++i) options += "{選択" + std::to_string(i) + "\n!V001=" + std::to_string(i) + "\n";
    options += "}\n;end\n";
    // Both layouts move alike. The window layout's pointer goes to x = left + width - 7,
    // y = top + 31 + 50 x row (top = 234 - 125); the full-screen layout's to 7 inside
    // the right end of the button (x 195-605) and the middle of its row (60 + 30 x row,
    // half a button of two rows high).
    const struct {
        const char* name;
        std::string script;
        int mode;
        int lastX, lastY;
    } layouts[] = {
        {"window", "*select\n" + options, 1, 400 + 410 / 2 - 7, 109 + 31 + 200},
        {"full screen", "*mode 1\n*select\n" + options, 2, 605 - 7, 60 + 30 * 4 + 15},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        // The pointer starts away from the list; Up lands on the first row, each Down moves on.
        auto run = runChoiceGame(ChoiceGame{{{"main", l.script}}, {}},
                                 "settle\nmove 10 10\nkey Up\nstate\nkey Down\nkey Down\nkey Down\nstate\nkey "
                                 "Down\nstate\nwait 200\nkey Enter\nsettle\nstate\n");
        ASSERT_EQ(run.states.size(), 4u);
        EXPECT_EQ(run.states[0]["choice"]["mode"], l.mode);
        EXPECT_EQ(run.states[0]["choice"]["highlighted"], 1);
        EXPECT_EQ(run.states[1]["choice"]["highlighted"], 4);
        EXPECT_EQ(run.states[2]["choice"]["highlighted"], 5) << "Down from the fourth row lands on the fifth";
        EXPECT_EQ(run.states[3]["V"]["1"], 5);
        EXPECT_EQ(run.state().mouse[0], l.lastX);
        EXPECT_EQ(run.state().mouse[1], l.lastY);
    }
}

TEST(ChoiceList, RecordedPicksReplayThemselvesAndRecordingResumes)
{
    // The first pass records two picks; the second pass replays them and records the
    // third pick live after them.
    const char script[] =
        "*rec\n"
        "*select\n{A1\n!V011=1\n{A2\n!V011=2\n}\n"
        "*select\n{B1\n!V012=1\n{B2\n!V012=2\n}\n"
        "!S151=2\n"
        "*rec\n"
        "*select\n{A1\n!V021=1\n{A2\n!V021=2\n}\n"
        "*select\n{B1\n!V022=1\n{B2\n!V022=2\n}\n"
        "!S160=S151\n"
        "*select\n{C1\n!V023=1\n{C2\n!V023=2\n}\n"
        ";end\n";
    // Two options: top 184, rows at 184 and 234.
    auto run = runChoiceGame(ChoiceGame{{{"main", script}}, {}},
                             "settle\nwait 200\nclick 400 250\nsettle\nwait 200\nclick 400 200\nsettle\nstate\n"
                             "wait 200\nclick 400 250\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    const auto& replayed = run.states[0];
    EXPECT_EQ(replayed["choice"]["options"], nlohmann::json({"C1", "C2"}));
    EXPECT_EQ(replayed["V"]["21"], 2);
    EXPECT_EQ(replayed["V"]["22"], 1);
    EXPECT_EQ(replayed["S"][160], 1) << "recording resumed after the last recorded pick";
    EXPECT_EQ(replayed["S"][152], 2);
    const auto& after = run.states[1];
    EXPECT_EQ(after["V"]["23"], 2);
    EXPECT_EQ(after["S"][152], 3);
    const auto& record = run.state().script.choice.record;
    EXPECT_EQ(record[0], 2);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[2], 2);
}

TEST(ChoiceList, ReplayedPicksBlinkFourteenFrames)
{
    // A live pick blinks 4 frames of 100 ms, a replayed one 14: the replayed list takes
    // a second longer in engine time.
    const char live[] = "*rec\n*select\n{A1\n{A2\n}\n!S170=1\n;end\n";
    const char replay[] = "*rec\n*select\n{A1\n{A2\n}\n!S151=2\n*rec\n*select\n{A1\n{A2\n}\n!S170=1\n;end\n";
    auto a = runChoiceGame(ChoiceGame{{{"main", live}}, {}}, "settle\nwait 200\nclick 400 200\nsettle\nstate\n");
    auto b = runChoiceGame(ChoiceGame{{{"main", replay}}, {}}, "settle\nwait 200\nclick 400 200\nsettle\nstate\n");
    ASSERT_EQ(a.states.size(), 1u);
    ASSERT_EQ(b.states.size(), 1u);
    const int extra = b.states[0]["timeMs"].get<int>() - a.states[0]["timeMs"].get<int>();
    EXPECT_GE(extra, 1400);
    EXPECT_LT(extra, 1600);
}

TEST(ChoiceList, BadListsLeaveOneTraceLineAndTheStoryGoesOn)
{
    std::string many = "*select\n";
    for (int i = 1; i <= 40; ++i) many += "{選択" + std::to_string(i) + "\n!V001=" + std::to_string(i) + "\n";
    many += "}\n;end\n";
    const std::string longText(100, 'a');
    const struct {
        const char* name;
        std::string script;
        int count;  // options shown; 0: the list is skipped and V009 set after it
    } rows[] = {
        {"no options", "*select\n}\n!V009=1\n;end\n", 0},
        {"only false options", "*select\n{(V001=5)x\n}\n!V009=1\n;end\n", 0},
        {"more than 32", many, 32},
        {"a text over 64 bytes", "*select\n{" + longText + "\n}\n;end\n", 1},
    };
    for (const auto& r : rows) {
        auto run = runChoiceGame(ChoiceGame{{{"main", r.script}}, {}}, "settle\nstate\n");
        ASSERT_EQ(run.states.size(), 1u) << r.name;
        const auto& s = run.states[0];
        EXPECT_EQ(s["choice"]["count"], r.count) << r.name;
        if (r.count == 0) {
            EXPECT_EQ(s["choiceMode"], 0) << r.name;
            EXPECT_EQ(s["V"]["9"], 1) << r.name;
        }
        if (r.count == 1) EXPECT_EQ(s["choice"]["options"][0].get<std::string>().size(), 64u) << r.name;
    }
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(ChoiceList, FullScreenLayoutPutsButtonsOnTheTextRows)
{
    // The test game's full-screen rows are 60 + 30 x row; the list starts on the row the
    // text reached (row 1 after one line). Without button pictures a button is 410 wide
    // and one row high, centred: x 195-605.
    const char script[] = "*mode 1\n一行目。\n*select\n{A\n!V001=1\n{B\n!V001=2\n}\n;end\n";
    const struct {
        int x, y, highlighted;
    } moves[] = {{400, 105, 1}, {400, 135, 2}, {400, 120, 0}, {195, 105, 0}, {196, 105, 1}, {604, 135, 2}, {605, 135, 0}};
    std::string input = "settle\nstate\n";
    for (const auto& m : moves) input += "move " + std::to_string(m.x) + " " + std::to_string(m.y) + "\nstate\n";
    input += "move 400 135\nwait 200\nclick 400 135\nsettle\nstate\n";
    auto run = test::runChoiceGame(test::ChoiceGame{{{"main", script}}, {}}, input);
    ASSERT_EQ(run.states.size(), std::size(moves) + 2);
    EXPECT_EQ(run.states[0]["choice"]["mode"], 2);
    EXPECT_EQ(run.states[0]["window"]["row"], 1);
    for (size_t i = 0; i < std::size(moves); ++i)
        EXPECT_EQ(run.states[i + 1]["choice"]["highlighted"], moves[i].highlighted)
            << "pointer at " << moves[i].x << "," << moves[i].y;
    EXPECT_EQ(run.states.back()["V"]["1"], 2);
    EXPECT_EQ(run.states.back()["choiceMode"], 0);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// Choosing in the full-screen layout starts the new page from the frame as it stands:
// the picture from before the list is given back in the window layout only.
TEST(ChoiceList, FullScreenChoiceStartsTheNewPageFromTheList)
{
    const char script[] = "*mode 1\n*select\n{A\n!V001=1\n{B\n!V001=2\n}\n;end\n";
    auto shown = test::runChoiceGame(test::ChoiceGame{{{"main", script}}, {}}, "settle\n");
    ASSERT_EQ(shown.state().choiceMode, 2);
    const Surface list = shown.state().surfaces.FrameSurface;
    const Surface before = shown.state().surfaces.PreviousFrameSurface;
    ASSERT_NE(list.pixels, before.pixels) << "the list draws something";
    auto chosen = test::runChoiceGame(test::ChoiceGame{{{"main", script}}, {}},
                                      "settle\nmove 400 75\nwait 200\nclick 400 75\nsettle\nstate\n");
    ASSERT_EQ(chosen.states.size(), 1u);
    EXPECT_EQ(chosen.states[0]["V"]["1"], 1);
    EXPECT_EQ(chosen.states[0]["window"]["open"], true);
    EXPECT_TRUE(chosen.state().surfaces.PreviousFrameSurface.pixels == list.pixels)
        << "the new page's fade starts from the list";
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// Where `a` and `b` differ: the first and last column and row, or -1s when they do not.
struct DiffBox {
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
};
DiffBox differing(const Surface& a, const Surface& b)
{
    DiffBox box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) {
                box.x0 = box.x0 < 0 ? x : std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = box.y0 < 0 ? y : box.y0;
                box.y1 = y;
            }
    return box;
}

// In the Latin layout an option's text is drawn from the Latin face, its quotes
// straight, and centred by the widths that face gives it, in both list layouts.
TEST(ChoiceList, LatinLayoutOptionsComeFromTheLatinFaceCentredByTheirWidths)
{
    constexpr int kOptionHeight = 24;
    const test::FaceAdvances face("DejaVu Sans", kOptionHeight);
    ASSERT_TRUE(face.ok());
    std::string config = test::kTextConfig;
    config.replace(config.find("END\n"), 4, "LATIN_FONT_NAME:DejaVu Sans\nEND\n");
    const struct {
        const char* layout;
        const char* before;  // the lines before the list
        int palette;         // the colour the list's text takes on the frame
    } layouts[] = {{"window", "!S155=1\n", 0}, {"full screen", "!S155=1\n*mode 1\n", 7}};
    for (const auto& layout : layouts) {
        for (const std::string text : {"\"Wait,\" I said.", "iiii WWW 'ok'"}) {
            const std::string list = "*select\n{" + text + "\n!V001=1\n}\n";
            const std::string blank = "*select\n{\n!V001=1\n}\n";
            auto shown = test::runChoiceGame(test::ChoiceGame{{{"main", layout.before + list}}, {}, config}, "settle\n");
            auto empty = test::runChoiceGame(test::ChoiceGame{{{"main", layout.before + blank}}, {}, config}, "settle\n");
            ASSERT_NE(shown.state().choiceMode, 0) << layout.layout;
            const Surface& drawn = shown.state().surfaces.FrameSurface;
            const Surface& bare = empty.state().surfaces.FrameSurface;
            const DiffBox box = differing(drawn, bare);
            ASSERT_GE(box.x0, 0) << layout.layout << ": " << text;
            // Centred on the list's middle (x 400) by the face's own advances; the ink
            // starts a little right of the pen and ends before its last advance.
            const int width = face.width(text);
            const int left = 400 - width / 2;
            EXPECT_GE(box.x0, left) << layout.layout << ": " << text;
            EXPECT_LE(box.x0, left + 3) << layout.layout << ": " << text;
            EXPECT_LE(box.x1, left + width) << layout.layout << ": " << text;
            // The very pixels the Latin face draws there, at some height of the row.
            FreeTypeGlyphSource latin(FontScript::Latin);
            latin.setFont("DejaVu Sans", kOptionHeight, false);
            const uint32_t colour = paletteColour(shown.state().glyphs, layout.palette);
            bool same = false;
            for (int y = box.y0 - kOptionHeight; y <= box.y0 && !same; ++y) {
                Surface expected = bare;
                latin.drawText(expected, left, y, text, kOptionHeight, colour);
                same = expected.pixels == drawn.pixels;
            }
            EXPECT_TRUE(same) << layout.layout << ": " << text << " is not the Latin face's text at x " << left;
        }
    }
}

}  // namespace
}  // namespace varnel
