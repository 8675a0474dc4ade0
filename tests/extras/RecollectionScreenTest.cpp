// The recollection screen of "kaisou", headless: how a tab lays its scenes out in cells,
// the drop rules of the play lists, play lists built by dragging and played in order
// with the return to the screen and music track 1, the lists kept across a restart,
// and the slot names, which are cut at a whole Shift-JIS character.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "data/ShiftJis.h"
#include "data/SystemData.h"
#include "extras/FlashbackDefinition.h"
#include "extras/RecollectionScreen.h"
#include "extras/SlotNameDialog.h"
#include "script/ScriptText.h"
#include "script/VariableBank.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::EngineHarness;
using test::TestGame;

// Entries: 0 ":HARU", 1 "*DAY ONE", 2 S_WALK, 3 "*", 4 S_TALK, 5 ":NATSU", 6 S_SEA,
// 7 ":END". Tab HARU: the heading takes row 0 (cells 0-2), S_WALK cell 3, the bare "*"
// row 2, S_TALK cell 9. Tab NATSU: S_SEA in cell 0.
const char kRecollectionFlashback[] =
    "haru,natsu\n"
    ":haru\n*Day one\n散歩,s_walk\n*\n会話,s_talk\n"
    ":natsu\n海,s_sea\n"
    ":END\n";

// Where things are on the screen. Cells are pressed 5 pixels right and 2 down of their
// corner; a release at (580, y) drops the label's point (625, y + 8) on the panel.
constexpr const char* kCell3 = "30 172";
constexpr const char* kCell9 = "30 202";
constexpr const char* kPlayButton = "745 557";
constexpr const char* kExitButton = "730 10";
constexpr const char* kRenameButton = "670 60";

// The main script unlocks all three scenes, opens the screen, and afterwards counts on.
const char kMain[] = "*call s_walk\n*call s_talk\n*call s_sea\n*kaisou\n!V002=5\n終わり\n\\\n";

std::unique_ptr<TestGame> makeRecollectionGame(const std::string& walkScene = "!V001=V001*10+1\n*exit\n")
{
    auto game = std::make_unique<TestGame>("recollection");
    game->script("_config", test::kTextConfig).script("main", kMain).script("sys_flashbak", kRecollectionFlashback);
    game->script("s_walk", "").script("s_talk", "").script("s_sea", "");
    // Each scene leaves its digit in V001 and ends with "exit".
    game->script("k_s_walk", walkScene);
    game->script("k_s_talk", "!V001=V001*10+2\n*exit\n");
    game->script("k_s_sea", "!V001=V001*10+3\n*exit\n");
    game->write();
    return game;
}

struct ScreenRun {
    ScreenRun(const TestGame& game, const std::string& input) : harness(game.dir(), input)
    {
        testing::internal::CaptureStderr();
        harness.run();
        err = testing::internal::GetCapturedStderr();
    }
    EngineState& state() { return harness.engine->state; }
    EngineHarness harness;
    std::string err;
};

nlohmann::json readJson(const std::filesystem::path& p)
{
    std::ifstream in(p);
    return nlohmann::json::parse(in);
}

TEST(RecollectionLayout, ATabLaysOutItsHeadingsAndUnlockedScenes)
{
    FlashbackDefinition def;
    // Stored as the content tool stores scripts: Shift-JIS, lines ended by NUL.
    std::string bytes = utf8ToSjisLossy(kRecollectionFlashback);
    std::replace(bytes.begin(), bytes.end(), '\n', '\0');
    ASSERT_TRUE(readFlashbackDefinition(bytes, def).empty());
    std::array<uint8_t, 256> flags{};
    const struct {
        std::vector<int> unlocked;
        int tab;
        std::vector<std::pair<int, int>> cells;  // cell -> list index
    } cases[] = {
        {{}, 0, {}},
        {{1, 2, 4}, 0, {{3, 2}, {9, 4}}},
        {{4}, 0, {{9, 4}}},  // a locked scene keeps its (empty) cell
        {{6}, 1, {{0, 6}}},  // a tab that starts with a scene uses cell 0
        {{6}, 2, {}},        // no such tab
    };
    for (const auto& c : cases) {
        flags.fill(0);
        for (int n : c.unlocked) setFlag(flags, n, true);
        const std::array<int, 150> cells = layoutCells(def, flags, 0, c.tab);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < 150; ++i)
            if (cells[static_cast<size_t>(i)] != 0) got.emplace_back(i, cells[static_cast<size_t>(i)]);
        EXPECT_EQ(got, c.cells) << "tab " << c.tab;
    }
}

std::array<int32_t, 50> entries(std::initializer_list<int32_t> list)
{
    std::array<int32_t, 50> out{};
    std::copy(list.begin(), list.end(), out.begin());
    return out;
}

std::array<int32_t, 50> full25()
{
    std::array<int32_t, 50> out{};
    for (int k = 0; k < 25; ++k) out[static_cast<size_t>(k)] = 100 + k;
    return out;
}

TEST(RecollectionDrop, TheRulesOfTheSlotPanel)
{
    std::array<int32_t, 50> pushed{};
    pushed[0] = 100;
    pushed[1] = 7;
    for (int k = 2; k < 25; ++k) pushed[static_cast<size_t>(k)] = 100 + k - 1;
    const struct {
        const char* what;
        std::array<int32_t, 50> before;
        int scene, from, target;
        std::array<int32_t, 50> after;
    } cases[] = {
        {"scene on an empty panel goes first", entries({}), 7, -1, 5, entries({7})},
        {"scene below the last entry is appended", entries({2, 4}), 7, -1, 20, entries({2, 4, 7})},
        {"scene on an occupied entry is inserted there", entries({2, 4, 6}), 7, -1, 1, entries({2, 7, 4, 6})},
        {"scene on the first entry", entries({2, 4}), 7, -1, 0, entries({7, 2, 4})},
        {"scene on a full list pushes the 25th out", full25(), 7, -1, 1, pushed},
        {"scene below a full list is dropped", full25(), 7, -1, 24, [] {
             auto f = full25();
             f[24] = 7;
             return f;
         }()},
        {"scene off the panel is forgotten", entries({2, 4}), 7, -1, -1, entries({2, 4})},
        {"entry on itself keeps the order", entries({2, 4, 6}), 4, 1, 1, entries({2, 4, 6})},
        {"last entry on itself", entries({2, 4, 6}), 6, 2, 2, entries({2, 4, 6})},
        {"entry off the panel is removed", entries({2, 4, 6}), 4, 1, -1, entries({2, 6})},
        {"entry moved down", entries({2, 4, 6, 8}), 2, 0, 3, entries({4, 6, 2, 8})},
        {"entry moved below the last", entries({2, 4, 6}), 2, 0, 10, entries({4, 6, 2})},
        {"entry moved up", entries({2, 4, 6, 8}), 8, 3, 0, entries({8, 2, 4, 6})},
        {"entries past 25 are cleared", [] {
             auto f = full25();
             f[30] = 9;
             return f;
         }(), 7, -1, -1, full25()},
    };
    for (const auto& c : cases) {
        std::array<int32_t, 50> list = c.before;
        dropOnSlot(list, c.scene, c.from, c.target);
        EXPECT_EQ(list, c.after) << c.what;
    }
}

TEST(RecollectionSlotName, CutAtAWholeShiftJisCharacter)
{
    const std::string kanji = utf8ToSjisLossy("春");  // two bytes
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {times("a", 30), times("a", 30)},
        {times("a", 36), times("a", 30)},
        {times(kanji, 15), times(kanji, 15)},
        {times(kanji, 18), times(kanji, 15)},
        // Byte 30 would be the first half of a character: the character goes whole.
        {"a" + times(kanji, 17), "a" + times(kanji, 14)},
        {times("a", 29) + kanji, times("a", 29)},
        {utf8ToSjisLossy("ｱｲｳ") + times(kanji, 14), utf8ToSjisLossy("ｱｲｳ") + times(kanji, 13)},
    };
    for (const auto& c : cases) EXPECT_EQ(cutSlotName(c.in), c.out) << sjisToUtf8(c.in);
    EXPECT_EQ(slotDisplayName("", 0), "Record Slot 1");
    EXPECT_EQ(slotDisplayName("", 9), "Record Slot 10");
    EXPECT_EQ(slotDisplayName("fav", 9), "fav");
}

TEST(RecollectionScreen, APlayListBuiltByDraggingPlaysInOrderAndComesBackWithTrackOne)
{
    auto game = makeRecollectionGame();
    test::TempDir out("recollection-states");
    const std::string input = std::string("settle\n") + "state " + (out.path() / "open.json").string() +
                              "\n"
                              "drag " + kCell3 + " 580 165\n"
                              "wait 400\n"
                              "drag " + kCell9 + " 580 200\n"
                              "wait 400\n"
                              "click " + kPlayButton + "\n"
                              "settle\n"
                              "state " + (out.path() / "back.json").string() +
                              "\n"
                              "click " + kExitButton + "\n"
                              "settle\n";
    ScreenRun run(*game, input);
    const nlohmann::json open = readJson(out.path() / "open.json");
    EXPECT_EQ(open["runMode"], 8);
    EXPECT_EQ(open["extras"]["recollection"]["slots"][0]["name"], "Record Slot 1");
    const nlohmann::json back = readJson(out.path() / "back.json");
    EXPECT_EQ(back["runMode"], 8);
    EXPECT_EQ(back["V"]["1"], 12) << back["V"].dump();
    EXPECT_EQ(back["audio"]["requested"], 1);
    EXPECT_EQ(back["extras"]["recollection"]["slots"][0]["entries"],
              (nlohmann::json{"散歩", "会話"}));
    // The exit button: the story goes on after "kaisou".
    EXPECT_EQ(run.state().runMode, RunMode::Story);
    EXPECT_EQ(run.state().extrasMode, 0);
    EXPECT_EQ(run.state().vars.V[2], 5);
    EXPECT_EQ(run.state().saves.recollection.scenes[0][0], 2);
    EXPECT_EQ(run.state().saves.recollection.scenes[0][1], 4);
}

// Without a mouse to drag with: Space (X on a controller) puts the scene under the
// highlight at the end of the current play list, or takes a play list's scene out of
// it, as the drags do.
TEST(RecollectionScreen, ThePlayListKeyDoesWhatTheDragsDo)
{
    const std::string c3 = kCell3, c9 = kCell9;
    const struct {
        const char* name;
        std::string input;
        int32_t first, second;
    } rows[] = {
        {"dragged", "drag " + c3 + " 580 165\nwait 400\ndrag " + c9 + " 580 200\nwait 400\n", 2, 4},
        {"by Space", "move " + c3 + "\nkey Space\nmove " + c9 + "\nkey Space\n", 2, 4},
        {"by X", "move " + c3 + "\npad x\nmove " + c9 + "\npad x\n", 2, 4},
        {"dragged off",
         "drag " + c3 + " 580 165\nwait 400\ndrag " + c9 + " 580 200\nwait 400\ndrag 580 179 30 400\n", 2, 0},
        {"taken out by Space", "move " + c3 + "\nkey Space\nmove " + c9 + "\nkey Space\nmove 580 179\nkey Space\n", 2,
         0},
        {"nothing under the highlight", "move 300 500\nkey Space\npad x\n", 0, 0},
        // A scene let go outside the list leaves the highlight with the pointer, not on
        // the cell the drag began at.
        {"let go outside the list", "drag " + c3 + " 300 500\nwait 400\nkey Space\npad x\n", 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto game = makeRecollectionGame();
        ScreenRun run(*game, "settle\n" + r.input + "settle\n");
        EXPECT_EQ(run.state().runMode, RunMode::Recollection);
        EXPECT_EQ(run.state().saves.recollection.scenes[0][0], r.first);
        EXPECT_EQ(run.state().saves.recollection.scenes[0][1], r.second);
        EXPECT_EQ(run.state().vars.V[1], 0) << "nothing played";
    }
}

// Self-voicing names the scene under the pointer by the text the screen shows for
// it, and another play list's selector by that list's name.
TEST(RecollectionScreen, SelfVoicingNamesTheSceneOrPlayListUnderThePointer)
{
    auto game = makeRecollectionGame();
    // Selector 2 (slot 1) is the box 456-492 x 20-60.
    ScreenRun run(*game, std::string("settle\ntype r\nmove ") + kCell3 + "\nmove " + kCell9 + "\nmove " + kCell9 +
                             "\nmove 470 40\nsettle\n");
    const std::deque<std::string>& spoken = run.state().readAloud.recent;
    EXPECT_EQ(std::vector<std::string>(spoken.begin(), spoken.end()),
              (std::vector<std::string>{"読み上げを始めます", "散歩", "会話", "Record Slot 2"}));
}

TEST(RecollectionScreen, ADoubleClickPlaysOneSceneAndTheFirstCellCanBeUsed)
{
    auto game = makeRecollectionGame();
    // The second tab; its one scene sits in cell 0, at the screen's first cell place.
    ScreenRun run(*game, "settle\nclick 530 460\nclick 30 157\nclick 30 157\nsettle\n");
    EXPECT_EQ(run.state().vars.V[1], 3);
    EXPECT_EQ(run.state().runMode, RunMode::Recollection);
    EXPECT_EQ(run.state().extras.recollectionScreen.tabs[0], 1);
}

// A desktop sends a double click as press, release, press, release with no move
// between: the release of the first click must leave the entry under the pointer
// hovered, or the second press finds no scene to play.
TEST(RecollectionScreen, ADoubleClickOnAPlayListEntryPlaysIt)
{
    auto game = makeRecollectionGame();
    ScreenRun run(*game, std::string("settle\ndrag ") + kCell3 + " 580 165\nwait 400\ndrag " + kCell9 +
                             " 580 200\nwait 400\nmove 580 179\ndblclick 580 179\nsettle\n");
    EXPECT_EQ(run.state().saves.recollection.scenes[0][0], 2);
    EXPECT_EQ(run.state().saves.recollection.scenes[0][1], 4);
    EXPECT_EQ(run.state().vars.V[1], 2) << "the second entry alone";
    EXPECT_EQ(run.state().runMode, RunMode::Recollection);
}

TEST(RecollectionScreen, ASlotWithAnEmptyFirstEntryPlaysNothing)
{
    auto game = makeRecollectionGame();
    ScreenRun run(*game, std::string("settle\nclick ") + kPlayButton + "\nsettle\n");
    EXPECT_EQ(run.state().runMode, RunMode::Recollection);
    EXPECT_EQ(run.state().extrasMode, 0);
    EXPECT_EQ(run.state().vars.V[1], 0);
}

TEST(RecollectionScreen, PlayListsAndNamesSurviveARestart)
{
    auto game = makeRecollectionGame();
    {
        // Another slot, a scene dragged onto it, a name typed; Cancel on a second
        // opening keeps the name. The close writes "kaiso.dat".
        ScreenRun run(*game, std::string("settle\nclick 460 40\ndrag ") + kCell9 + " 580 165\nwait 400\nclick " +
                           kRenameButton + "\ndialog playlist 春の一日\nclick " + kRenameButton +
                           "\ndialog close\nsettle\n");
        EXPECT_EQ(run.state().extras.recollectionScreen.slot, 1);
    }
    ASSERT_TRUE(std::filesystem::exists(game->dir() / "kaiso.dat"));
    test::TempDir out("recollection-restart");
    ScreenRun again(*game, "settle\nstate " + (out.path() / "s.json").string() + "\n");
    const nlohmann::json j = readJson(out.path() / "s.json");
    const nlohmann::json& slot = j["extras"]["recollection"]["slots"][1];
    EXPECT_EQ(slot["name"], "春の一日");
    EXPECT_EQ(slot["entries"], (nlohmann::json{"会話"}));
    EXPECT_EQ(j["extras"]["recollection"]["slots"][0]["name"], "Record Slot 1");
    EXPECT_EQ(again.state().saves.recollection.scenes[1][0], 4);
}

TEST(RecollectionScreen, ALongNameTypedIsKeptToFifteenFullWidthCharacters)
{
    auto game = makeRecollectionGame();
    ScreenRun run(*game, std::string("settle\nclick ") + kRenameButton +
                       "\ndialog playlist あいうえおかきくけこさしすせそたち\nsettle\n");
    const auto& name = run.state().saves.recollection.names[0];
    EXPECT_EQ(sjisToUtf8(std::string(name.data())), "あいうえおかきくけこさしすせそ");
}

TEST(RecollectionScreen, SceneSkipGoesOnToTheNextSceneOfTheList)
{
    // The first scene waits for a click before it counts: skipped, it never does.
    auto game = makeRecollectionGame("待つ\n\\\n!V001=V001*10+1\n*exit\n");
    ScreenRun run(*game, std::string("settle\ndrag ") + kCell3 + " 580 165\nwait 400\ndrag " + kCell9 +
                             " 580 200\nwait 400\nclick " + kPlayButton +
                             "\nsettle\nmenu シーンスキップ\nmenu 終了\nsettle\n");
    EXPECT_EQ(run.state().vars.V[1], 2);
    EXPECT_EQ(run.state().runMode, RunMode::Recollection);
    EXPECT_EQ(run.state().extrasMode, 0);
}

TEST(RecollectionScreen, ADamagedKaisoDatIsKeptUntilTheScreenChangesAList)
{
    auto game = makeRecollectionGame();
    const std::string damaged(100, 'x');
    std::ofstream(game->dir() / "kaiso.dat", std::ios::binary) << damaged;
    {
        // Looking, choosing another slot and cancelling a rename change nothing.
        ScreenRun run(*game, std::string("settle\nclick 460 40\nclick ") + kRenameButton +
                                 "\ndialog close\nclick " + kExitButton + "\nsettle\n");
        EXPECT_TRUE(run.state().extras.kaisoHeld);
    }
    EXPECT_EQ(test::readFile(game->dir() / "kaiso.dat"), damaged);
    {
        ScreenRun run(*game, std::string("settle\ndrag ") + kCell3 + " 580 165\nsettle\n");
    }
    RecollectionSlots expected;
    expected.scenes[0][0] = 2;
    const std::string now = test::readFile(game->dir() / "kaiso.dat");
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.end()), writeKaiso(expected));
}

TEST(RecollectionScreen, AMissingSceneScriptIsPassedOver)
{
    // A list of the scene without a "k_" script between two that have one; and the
    // missing one played alone comes straight back.
    auto game = std::make_unique<TestGame>("recollection-missing");
    game->script("_config", test::kTextConfig).script("main", kMain).script("sys_flashbak", kRecollectionFlashback);
    game->script("s_walk", "").script("s_talk", "").script("s_sea", "");
    game->script("k_s_walk", "!V001=V001*10+1\n*exit\n").script("k_s_sea", "!V001=V001*10+3\n*exit\n");
    game->write();
    ScreenRun run(*game, std::string("settle\ndrag ") + kCell3 + " 580 165\nwait 400\ndrag " + kCell9 +
                             " 580 200\nwait 400\nclick 530 460\ndrag 30 157 580 214\nwait 400\nclick " +
                             kPlayButton + "\nsettle\nclick 530 420\nclick " + kCell9 + "\nclick " + kCell9 +
                             "\nsettle\n");
    EXPECT_EQ(run.state().saves.recollection.scenes[0][2], 6);
    EXPECT_EQ(run.state().vars.V[1], 13);
    EXPECT_EQ(run.state().runMode, RunMode::Recollection);
    EXPECT_EQ(run.state().extrasMode, 0);
}

TEST(RecollectionScreen, AReturnToTheTitleForgetsTheStorySceneAPreviewKept)
{
    // A preview of S_WALK borrows the scene surfaces from the story (background SF00);
    // the player goes back to the title, whose own "kaisou" is left by its exit button.
    // The title's background must stay, not the story's of the first visit.
    auto game = std::make_unique<TestGame>("recollection-title");
    game->script("_config", test::kTextConfig).script("sys_flashbak", kRecollectionFlashback);
    game->script("main", "*call s_walk\n*call s_talk\n*call s_sea\n*gra sf00\n*kaisou\n終わり\n\\\n");
    game->script("stitle", "*gra s00f\n*kaisou\n!V003=1\n終わり\n\\\n");
    game->script("s_walk", "*gra s0f0\n").script("s_talk", "").script("s_sea", "");
    game->write();
    ScreenRun run(*game, std::string("settle\nclick ") + kCell3 + " right\nmenu タイトルへ戻る\nmenu 終了\n" +
                             "move 320 200\nclick 320 200\nsettle\nclick " + kExitButton + "\nsettle\n");
    EXPECT_EQ(run.state().vars.V[3], 1) << "the title's screen was left";
    EXPECT_EQ(fieldText(run.state().scene.backgroundName), "s00f");
    EXPECT_EQ(run.state().runMode, RunMode::Story);
}

TEST(RecollectionScreen, WithoutADefinitionKaisouGoesOn)
{
    TestGame game("recollection-none");
    game.script("_config", test::kTextConfig).script("main", "*kaisou\n!V002=5\n終わり\n\\\n");
    game.write();
    ScreenRun run(game, "settle\n");
    EXPECT_EQ(run.state().runMode, RunMode::Story);
    EXPECT_EQ(run.state().vars.V[2], 5);
}

}  // namespace
}  // namespace varnel
