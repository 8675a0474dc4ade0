// The yes/no prompt, the return to the title it leads to, and the notice banner.

#include <gtest/gtest.h>

#include "ChoiceTestGame.h"
#include "data/ShiftJis.h"
#include "script/NoticeBanner.h"
#include "script/Prompt.h"

namespace varnel {
namespace {

using test::ChoiceGame;
using test::runChoiceGame;

// The story keeps V001 and F005, goes into a called script and waits there.
const char kMain[] =
    "!V001=7\n"
    "!F005=1\n"
    "*call SUB\n"
    "メインの続き。\n"
    "\\\n";
const char kSub[] =
    "サブの文。\n"
    "\\\n"
    "サブの次。\n"
    "\\\n";
const char kTitle[] =
    "!V002=V001+1\n"
    "タイトル。\n"
    "\\\n";

ChoiceGame titleGame(const std::string& sub = kSub)
{
    return ChoiceGame{{{"main", kMain}, {"SUB", sub}, {"STITLE", kTitle}}, {}};
}

void expectAtTitle(const nlohmann::json& s, const char* how)
{
    EXPECT_EQ(s["script"]["current"], "STITLE") << how;
    EXPECT_EQ(s["script"]["callDepth"], 0) << how;
    EXPECT_TRUE(s["script"]["stack"].empty()) << how;
    EXPECT_EQ(s["V"]["1"], 7) << how << ": variables stay";
    EXPECT_EQ(s["V"]["2"], 8) << how << ": the title script ran";
    EXPECT_EQ(s["F"], nlohmann::json({5})) << how << ": flags stay";
    EXPECT_EQ(s["promptKind"], 0) << how;
    EXPECT_EQ(s["S"][151], 1) << how << ": choice recording resumes";
}

void expectStillInStory(const nlohmann::json& s, const char* how)
{
    EXPECT_EQ(s["script"]["current"], "SUB") << how;
    EXPECT_EQ(s["script"]["callDepth"], 1) << how;
    EXPECT_EQ(s["promptKind"], 0) << how;
}

TEST(Prompt, ReturnToTitleAnsweredByClicksAndKeys)
{
    // The menu under the bar's 終了 button asks; "はい" sits at x 300-369, y 194-223.
    const char ask[] = "settle\nmenu タイトルへ戻る\nmenu 終了\n";
    const struct {
        const char* how;
        std::string answer;
        bool yes;
    } rows[] = {
        {"click on はい", "move 320 200\nclick 320 200\n", true},
        {"click on いいえ", "move 400 200\nclick 400 200\n", false},
        {"click anywhere else", "click 100 500\n", false},
        {"right click on はい", "move 320 200\nclick 320 200 right\n", false},
        {"Left then Enter", "key Left\nkey Enter\n", true},
        {"Left, Right, Enter", "key Left\nkey Right\nkey Enter\n", false},
        {"Escape on a lit はい", "move 320 200\nkey Escape\n", false},
    };
    for (const auto& r : rows) {
        auto run = runChoiceGame(titleGame(), std::string(ask) + "state\n" + r.answer + "settle\nstate\n");
        ASSERT_EQ(run.states.size(), 2u) << r.how;
        EXPECT_EQ(run.states[0]["promptKind"], 3) << r.how;
        EXPECT_EQ(run.states[0]["prompt"]["kind"], 3) << r.how;
        EXPECT_FALSE(run.states[0]["prompt"]["yesHighlighted"].get<bool>()) << r.how;
        if (r.yes)
            expectAtTitle(run.states[1], r.how);
        else
            expectStillInStory(run.states[1], r.how);
    }
}

TEST(Prompt, TheRightClickMenuAsksToo)
{
    // RC_MODE 0: the right click opens the menu; its "タイトルへ戻る" asks the question.
    // "クイックロード" stays disabled while saved games are not part of the engine.
    auto title = runChoiceGame(titleGame(), "settle\nmenu タイトルへ戻る\nclick 400 300 right\nstate\n");
    ASSERT_EQ(title.states.size(), 1u);
    EXPECT_EQ(title.states[0]["promptKind"], 3);
    auto quickLoad = runChoiceGame(titleGame(), "settle\nmenu クイックロード\nclick 400 300 right\nstate\n");
    ASSERT_EQ(quickLoad.states.size(), 1u);
    EXPECT_EQ(quickLoad.states[0]["promptKind"], 0);
    EXPECT_FALSE(quickLoad.state().menus.popup[static_cast<size_t>(PopupEntry::QuickLoad)]);
}

TEST(Prompt, HoverLightsYesOnlyOverIt)
{
    const struct {
        int x, y;
        bool yes;
    } moves[] = {{300, 194, true}, {369, 223, true}, {299, 200, false}, {370, 200, false},
                 {320, 193, false}, {320, 224, false}, {320, 210, true}};
    std::string input = "settle\nmenu タイトルへ戻る\nmenu 終了\n";
    for (const auto& m : moves) input += "move " + std::to_string(m.x) + " " + std::to_string(m.y) + "\nstate\n";
    auto run = runChoiceGame(titleGame(), input);
    ASSERT_EQ(run.states.size(), std::size(moves));
    for (size_t i = 0; i < std::size(moves); ++i)
        EXPECT_EQ(run.states[i]["prompt"]["yesHighlighted"].get<bool>(), moves[i].yes) << moves[i].x << "," << moves[i].y;
}

TEST(Prompt, TheAnswerPutsThePictureBackAndTheMenusAreLockedMeanwhile)
{
    auto run = runChoiceGame(titleGame(), "settle\nmenu タイトルへ戻る\nmenu 終了\n");
    const EngineState& s = run.state();
    EXPECT_TRUE(s.menuLock);
    EXPECT_FALSE(s.menus.barEnabled);
    Surface before = s.prompt.saved;
    // The strip on screen is darker than the picture it covers (a black picture stays black).
    auto answered = runChoiceGame(titleGame(), "settle\nmenu タイトルへ戻る\nmenu 終了\nclick 100 500\n");
    const EngineState& a = answered.state();
    EXPECT_FALSE(a.menuLock);
    EXPECT_TRUE(a.menus.barEnabled);
    const Surface& screen = answered.harness->platform->screen();
    const Surface& frame = a.surfaces.FrameSurface;
    for (int y = kPromptTop; y < kPromptTop + kPromptHeight; y += 7)
        for (int x = 0; x < 800; x += 13)
            ASSERT_EQ(0, std::memcmp(screen.at(x, y), frame.at(x, y), 3)) << x << "," << y;
    ASSERT_EQ(before.width, 800);
    for (int y = 0; y < kPromptHeight; y += 5)
        ASSERT_EQ(0, std::memcmp(before.row(y), frame.row(kPromptTop + y), 800 * 3)) << y;
}

TEST(Prompt, DarkeningOfTheStrip)
{
    // Every byte v of row i becomes v x factor / 256: factor 255 - 12 i in the 16 rows at
    // either edge (i from that edge), 63 between them.
    Surface strip = test::plainPicture(5, kPromptHeight, 200, 100, 255);
    darkenPromptStrip(strip);
    const struct {
        int row, factor;
    } rows[] = {{0, 255}, {1, 243}, {15, 75}, {16, 63}, {50, 63}, {71, 63}, {72, 75}, {86, 243}, {87, 255}};
    for (const auto& r : rows) {
        const uint8_t* p = strip.at(4, r.row);
        EXPECT_EQ(p[0], 255 * r.factor / 256) << "row " << r.row;
        EXPECT_EQ(p[1], 100 * r.factor / 256) << "row " << r.row;
        EXPECT_EQ(p[2], 200 * r.factor / 256) << "row " << r.row;
    }
}

TEST(ReturnToTitle, TheClickActionReturnsFromInsideACalledScript)
{
    const std::string sub = std::string("!S056=56\n") + kSub;
    // A right click does nothing with S056 = 56; the next left click goes back.
    auto run = runChoiceGame(titleGame(sub), "settle\nclick 400 300 right\nstate\nclick 400 300\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_EQ(run.states[0]["S"][56], 56);
    expectStillInStory(run.states[0], "after the right click");
    expectAtTitle(run.states[1], "click action");
    EXPECT_EQ(run.states[1]["S"][56], 0);
}

TEST(ReturnToTitle, AChoiceListOnScreenIsRemovedFirst)
{
    const char sub[] = "*select\n{はい\n!V003=1\n{いいえ\n!V003=2\n}\n;end\n";
    auto run = runChoiceGame(titleGame(sub), "settle\nstate\nmenu タイトルへ戻る\nmenu 終了\nkey Left\nkey Enter\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_EQ(run.states[0]["choiceMode"], 1);
    EXPECT_EQ(run.states[1]["choiceMode"], 0);
    EXPECT_EQ(run.states[1]["choice"]["count"], 0);
    expectAtTitle(run.states[1], "from a choice list");
}

TEST(ReturnToTitle, AGameWithoutTitleStaysWhereItWas)
{
    ChoiceGame game{{{"main", kMain}, {"SUB", kSub}}, {}};
    // The answer runs on for a while (the prompt closes, the script unwinds): settle first.
    auto run = runChoiceGame(game, "settle\nmenu タイトルへ戻る\nmenu 終了\nkey Left\nkey Enter\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["script"]["current"], "SUB");
    EXPECT_EQ(run.states[0]["script"]["callDepth"], 0);
    EXPECT_EQ(run.states[0]["promptKind"], 0);
}

TEST(NoticeBanner, TintOfTheBand)
{
    // Each byte moves toward dark blue (blue 128, green 64, red 0) by weight/256:
    // 20 i in the 8 rows at either edge (i from that edge), 160 between.
    Surface strip = test::plainPicture(3, kNoticeHeight, 200, 100, 50);
    tintNoticeStrip(strip);
    const struct {
        int row, weight;
    } rows[] = {{0, 0}, {1, 20}, {7, 140}, {8, 160}, {30, 160}, {43, 160}, {44, 140}, {51, 0}};
    for (const auto& r : rows) {
        const uint8_t* p = strip.at(1, r.row);
        EXPECT_EQ(p[0], (128 * r.weight + 50 * (256 - r.weight)) >> 8) << "row " << r.row;
        EXPECT_EQ(p[1], (64 * r.weight + 100 * (256 - r.weight)) >> 8) << "row " << r.row;
        EXPECT_EQ(p[2], (0 * r.weight + 200 * (256 - r.weight)) >> 8) << "row " << r.row;
    }
}

TEST(NoticeBanner, FadesInHoldsFadesOutAndLeavesThePicture)
{
    auto run = runChoiceGame(ChoiceGame{{{"main", "!V001=1\n"}}, {}}, "settle\n");
    Engine& engine = *run.harness->engine;
    HeadlessPlatform& platform = *run.harness->platform;
    const Surface before = platform.screen();
    const uint32_t start = platform.tickCount();
    showNotice(engine, *utf8ToSjis("セーブしました"), 1000);
    const uint32_t took = platform.tickCount() - start;
    // 16 steps of 20 ms in, the hold, 16 steps out.
    EXPECT_GE(took, 1000u + 600u);
    EXPECT_LE(took, 1000u + 700u);
    EXPECT_FALSE(engine.state.menuLock);
    EXPECT_EQ(0, std::memcmp(before.pixels.data(), platform.screen().pixels.data(), before.pixels.size()));
}

}  // namespace
}  // namespace varnel
