// Input routing: keys, characters, clicks and the right-click assignment, each row
// an input script run against a small two-page story.

#include <gtest/gtest.h>

#include <map>

#include "TextTestGame.h"
#include "engine/ScreensBuilt.h"

namespace varnel {
namespace {

using test::runText;

// S028 = 1: a story is in progress (the hidden window needs it).
const char kStory[] = "!S028=1\n一ページ目。\n\\\n二ページ目。\n\\\n三ページ目。\n\\\n;end\n";

// Each field left at -1 (or nullptr for page) goes unchecked by check(); rows fill the fields in
// order, so {5, 5, 0, 0, 2, 0} expects auto speed 5, last speed 5, no skipping, skip mark 0, auto
// mark 2 and run mode 0.
struct Expect {
    int autoSpeed = -1;   // S026, -1 = not checked
    int lastSpeed = -1;   // S027
    int skip = -1;        // skipActive 0/1
    int skipMark = -1;    // S060
    int autoMark = -1;    // S061
    int runMode = -1;
    // Compared with page row 1 of the state, including its two-space indentation, as in "
    // 二ページ目。".
    const char* page = nullptr;  // page row 1
};

struct Row {
    const char* name;
    const char* input;  // after the story reached its first click wait
    // Definition keys passed to runText for this row only, such as CS_SWAP or RC_MODE; an empty
    // map keeps the test game's defaults.
    std::map<std::string, std::string> settings;
    Expect expect;
};

// Wraps the row's input in "settle" and "state", so exactly one snapshot is expected; a failed
// ASSERT returns from check alone, and the loop goes on to the next row.
void check(const Row& row)
{
    auto run = runText(kStory, std::string("settle\n") + row.input + "state\n", row.settings);
    ASSERT_EQ(run.states.size(), 1u) << row.name;
    const auto& s = run.states[0];
    const Expect& e = row.expect;
    if (e.autoSpeed >= 0) EXPECT_EQ(s["S"][26], e.autoSpeed) << row.name;
    if (e.lastSpeed >= 0) EXPECT_EQ(s["S"][27], e.lastSpeed) << row.name;
    // skipActive is a JSON bool, so the expected 0/1 is turned into a bool before comparing.
    if (e.skip >= 0) EXPECT_EQ(s["skipActive"].get<bool>(), e.skip == 1) << row.name;
    if (e.skipMark >= 0) EXPECT_EQ(s["S"][60], e.skipMark) << row.name;
    if (e.autoMark >= 0) EXPECT_EQ(s["S"][61], e.autoMark) << row.name;
    if (e.runMode >= 0) EXPECT_EQ(s["runMode"], e.runMode) << row.name;
    if (e.page) EXPECT_EQ(s["page"][1], e.page) << row.name;
}

TEST(InputRouting, KeysAndCharacters)
{
    // Rows that expect the page to advance add "wait 100" and "settle" so the second page is on
    // screen before the snapshot.
    const Row rows[] = {
        {"space turns automatic advance on at the last speed", "key Space\n", {}, {5, 5, 0, 0, 2, 0}},
        {"space twice turns it off and keeps the speed", "key Space\nkey Space\n", {}, {0, 5, 0, 0, 0, 0}},
        {"shift toggles automatic advance", "keydown Shift\n", {}, {5, 5, 0}},
        {"ctrl held starts skipping", "keydown Ctrl\n", {}, {0, -1, 1, 2}},
        {"a repeated ctrl press stops it again", "keydown Ctrl\nkeydown Ctrl\n", {}, {-1, -1, 0}},
        {"releasing ctrl ends skipping", "keydown Ctrl\nkeyup Ctrl\n", {}, {-1, -1, 0, 0}},
        {"with CS_SWAP shift skips", "keydown Shift\n", {{"CS_SWAP", "1"}}, {0, -1, 1, 2}},
        {"with CS_SWAP ctrl toggles automatic advance", "keydown Ctrl\n", {{"CS_SWAP", "1"}}, {5, 5, 0}},
        {"enter is a left click", "key Enter\nwait 100\nsettle\n", {}, {.page = "  二ページ目。"}},
        {"z is a left click", "type z\nwait 100\nsettle\n", {}, {.page = "  二ページ目。"}},
        {"tab runs the right-click assignment", "key Tab\n", {{"RC_MODE", "2"}}, {-1, -1, 1, 2}},
        {"x is a right click", "type x\n", {{"RC_MODE", "3"}}, {5, 5}},
        {"w hides the window", "type w\n", {}, {.runMode = 1}},
        {"w again shows it", "type w\ntype W\n", {}, {.runMode = 0, .page = "  一ページ目。"}},
    };
    // runText starts a fresh engine for each row, so no row sees another's speeds or modes.
    for (const Row& row : rows) check(row);
}

// The same row checks for mouse buttons, where RC_MODE picks what a right click does and the unset
// mode opens the menu.
TEST(InputRouting, Clicks)
{
    const Row rows[] = {
        {"a left click answers the click wait", "click 400 300\nwait 100\nsettle\n", {}, {.page = "  二ページ目。"}},
        {"a middle click too", "click 400 300 middle\nwait 100\nsettle\n", {}, {.page = "  二ページ目。"}},
        {"RC_MODE 1 hides the window", "click 400 300 right\n", {{"RC_MODE", "1"}}, {.runMode = 1}},
        {"the next click brings it back and does not advance",
         "click 400 300 right\nclick 400 300\nwait 100\n", {{"RC_MODE", "1"}}, {.runMode = 0, .page = "  一ページ目。"}},
        {"RC_MODE 2 skips", "click 400 300 right\n", {{"RC_MODE", "2"}}, {-1, -1, 1, 2}},
        {"RC_MODE 3 starts automatic advance", "click 400 300 right\n", {{"RC_MODE", "3"}}, {5, 5, 0}},
        {"a right click in automatic advance ends it", "key Space\nclick 400 300 right\n", {{"RC_MODE", "3"}},
         {0, 5, 0, -1, 0}},
        {"a left click while skipping stops skipping", "keydown Ctrl\nclick 400 300\n", {}, {-1, -1, 0}},
        {"RC_MODE 0 opens the menu, which changes nothing by itself", "click 400 300 right\n", {}, {0, 5, 0, -1, -1, 0}},
    };
    for (const Row& row : rows) check(row);
}

TEST(InputRouting, ClickActionsOfTheScript)
{
    // S056 = 66: clicks do nothing, keys still work.
    auto run = runText("!S056=66\n一。\n\\\n二。\n\\\n", "settle\nclick 400 300\nwait 100\nstate\nkey Space\nstate\n");
    // With S056 at 66 the click leaves the first page up and the click wait still pending, while
    // Space still sets auto speed 5.
    EXPECT_EQ(run.states[0]["page"][1], "  一。");
    EXPECT_EQ(run.states[0]["textFlow"]["clickWait"], 1);
    EXPECT_EQ(run.states[1]["S"][26], 5);
    // S056 = 56: a right click does nothing; a left one only clears S056.
    auto run56 = runText("!S056=56\n一。\n\\\n二。\n\\\n",
                         "settle\nclick 400 300 right\nstate\nclick 400 300\nstate\nclick 400 300\nwait 100\nsettle\nstate\n");
    // The right click leaves S056 at 56; the first left click only zeroes it and stays on the
    // page, and only the second left click reaches the next page.
    EXPECT_EQ(run56.states[0]["S"][56], 56);
    EXPECT_EQ(run56.states[1]["S"][56], 0);
    EXPECT_EQ(run56.states[1]["page"][1], "  一。");
    EXPECT_EQ(run56.states[2]["page"][1], "  二。");
    // S056 = 57: the click jumps to the label in string variable 8.
    auto run57 = runText("*string 8,there\n!S056=57\n一。\n\\\n二。\n\\\n:there\n三。\n\\\n",
                         "settle\nclick 400 300\nwait 100\nstate\nclick 400 300\nwait 100\nsettle\nstate\n");
    // The click zeroes S056 and is used up by the jump; the next click shows the labelled page 三,
    // so page 二 is never reached.
    EXPECT_EQ(run57.states[0]["S"][56], 0);
    EXPECT_EQ(run57.states[0]["page"][1], "  一。");  // the click went to the jump only
    EXPECT_EQ(run57.states[1]["page"][1], "  三。");
}

// Checks both the engine's menu flags and the enabled state of the platform's menu items, for each
// permission level in the table.
TEST(InputRouting, MenuEnablingFollowsThePermissionLevel)
{
    // S000 0 with a story: everything; 1: loading only; 2: neither; without a story
    // (S028 = 0) saving is off.
    const struct { const char* script; bool load, save; } table[] = {
        {"!S028=1\n!S000=0\n一。\n\\\n", true, true},
        {"!S028=1\n!S000=1\n一。\n\\\n", true, false},
        {"!S028=1\n!S000=2\n一。\n\\\n", false, false},
        {"!S028=0\n!S000=0\n一。\n\\\n", true, false},
    };
    for (const auto& row : table) {
        // Each row writes a new game and runs a new engine, so rows share no menu state.
        test::TestGame game("menu");
        game.script("_config", test::kTextConfig).script("main", row.script);
        game.write();
        test::EngineHarness h(game.dir(), "settle\n");
        h.run();
        // Load, save and config start true, so an item that is absent counts as enabled; quit
        // starts false, so a missing Quit item fails its check.
        bool load = true, save = true, config = true, quit = false;
        for (const MenuItem& m : h.platform->menuItems()) {
            if (m.id == static_cast<int>(MenuId::Load)) load = m.enabled;
            if (m.id == static_cast<int>(MenuId::Save)) save = m.enabled;
            if (m.id == static_cast<int>(MenuId::Config)) config = m.enabled;
            if (m.id == static_cast<int>(MenuId::Quit)) quit = m.enabled;
        }
        // These flags hold only what the permission level allows, whether or not the screens are
        // built.
        const MenuState& menus = h.engine->state.menus;
        EXPECT_EQ(menus.loadButton, row.load) << row.script;
        EXPECT_EQ(menus.saveButton, row.save) << row.script;
        EXPECT_TRUE(menus.configButton);
        // A button is shown enabled only when it is allowed and its screen exists.
        EXPECT_EQ(load, row.load && screenBuilt(MenuScreen::LoadDialog)) << row.script;
        EXPECT_EQ(save, row.save && screenBuilt(MenuScreen::SaveDialog)) << row.script;
        EXPECT_EQ(config, screenBuilt(MenuScreen::Config)) << row.script;
        EXPECT_TRUE(quit);
        // The popup flags are indexed by casting PopupEntry to size_t; the Save entry follows the
        // same rule as the save button.
        EXPECT_EQ(menus.popup[static_cast<size_t>(PopupEntry::Save)], row.save);
    }
}

TEST(InputRouting, MenuEntriesWithoutTheirScreenAreShownDisabled)
{
    test::TestGame game("menu-unbuilt");
    game.script("_config", test::kTextConfig).script("main", "!S028=1\n!S000=0\n一。\n\\\n");
    game.write();
    // With RC_MODE unset, the right click opens the popup menu recorded by the platform.
    test::EngineHarness h(game.dir(), "settle\nclick 400 300 right\n");
    h.run();
    std::map<std::string, bool> popup;
    for (const MenuItem& m : h.platform->lastPopupMenu())
        if (!m.separator) popup[m.caption] = m.enabled;
    ASSERT_FALSE(popup.empty()) << "the right click opened no menu";
    // Allowed by the permission level, but shown disabled while their screen is missing.
    const struct { const char* caption; MenuScreen screen; } leadSomewhere[] = {
        {"ログ", MenuScreen::LogWindow},       {"クイックロード", MenuScreen::QuickLoad},
        {"クイックセーブ", MenuScreen::QuickSave}, {"ロード", MenuScreen::LoadDialog},
        {"セーブ", MenuScreen::SaveDialog},    {"設定", MenuScreen::Config},
        {"タイトルへ戻る", MenuScreen::ReturnToTitle},
    };
    // Each entry that opens a screen is enabled exactly when that screen is built.
    for (const auto& row : leadSomewhere) EXPECT_EQ(popup.at(row.caption), screenBuilt(row.screen)) << row.caption;
    // Entries that need no screen are expected enabled at permission level 0.
    for (const char* always : {"自動送り", "スキップ", "ウィンドウ消去", "直前の音声を再生", "終了"})
        EXPECT_TRUE(popup.at(always)) << always;

    // Choosing Quit replaces the last popup menu with one offering a return to the title, bound to
    // its screen, and quitting the game, always enabled.
    h.engine->onMenu(static_cast<int>(MenuId::Quit));
    std::map<std::string, bool> quit;
    for (const MenuItem& m : h.platform->lastPopupMenu()) quit[m.caption] = m.enabled;
    EXPECT_EQ(quit.at("タイトルへ戻る"), screenBuilt(MenuScreen::ReturnToTitle));
    EXPECT_TRUE(quit.at("ゲーム終了"));
}

}  // namespace
}  // namespace varnel
