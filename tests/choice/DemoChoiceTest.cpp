// The demo's title screen and its branching scene, played twice headless: the third
// option of the scene's choice appears only on the second pass.

#include <gtest/gtest.h>

#include "ChoiceTestGame.h"

namespace varnel {
namespace {

std::string demoFile(const std::string& name)
{
    return test::readFile(std::string(VARNEL_SOURCE_DIR) + "/demo/scripts/" + name);
}

// The title's 設定 (the script command "*config" as a click map's target) opens what
// the bar's 設定 button opens, here the settings dialog (these scripts bring no config
// pictures), and the title menu comes back when it closes.
TEST(DemoChoice, TheTitlesConfigEntryOpensTheSettings)
{
    test::ChoiceGame game{{{"main", "*chain STITLE\n"},
                           {"STITLE", demoFile("STITLE.txt")},
                           {"map", demoFile("map.txt")}},
                          {}};
    // "設定" is the area 280-520 x 346-386.
    auto run = test::runChoiceGame(game, "settle\nwait 200\nclick 400 366\nsettle\ndialog settings GMode 1\n"
                                         "dialog settings close\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["settings"]["GMode"], 1);
    EXPECT_EQ(run.states[0]["choice"]["mode"], 4) << "back on the title menu";
    EXPECT_EQ(run.states[0]["script"]["current"], "STITLE");
}

// The scene's first end offers to play it again at once; the second pass shows the
// third option, and offers no third pass.
TEST(DemoChoice, TheSecondPassShowsTheThirdOption)
{
    test::ChoiceGame game{{{"main", "*chain STITLE\n"},
                           {"STITLE", demoFile("STITLE.txt")},
                           {"map", demoFile("map.txt")},
                           {"choice_demo", demoFile("choice_demo.txt")}},
                          {}};
    // Title menu: "選択肢の場面だけ" is the area 280-520 x 294-334. A list of two rows
    // has its first at the top 184.
    const std::string firstPass =
        "wait 200\nclick 400 314\nsettle\n"  // start the story
        "wait 200\nclick 400 500\nsettle\n"  // the first page
        "state\n"
        "wait 200\nclick 400 209\nsettle\n"   // the first option
        "wait 200\nclick 400 500\nsettle\n"   // its page
        "wait 200\nclick 400 500\nsettle\n"   // the closing page
        "state\n";
    const std::string secondPass =
        "wait 200\nclick 400 209\nsettle\n"   // play it again
        "wait 200\nclick 400 500\nsettle\n"   // the first page
        "state\n";
    auto run = test::runChoiceGame(game, "settle\nstate\n" + firstPass + secondPass);
    ASSERT_EQ(run.states.size(), 4u);
    EXPECT_EQ(run.states[0]["choice"]["mode"], 4);
    EXPECT_EQ(run.states[0]["choice"]["options"],
              nlohmann::json({"はじめから", "つづきから", "選択肢の場面だけ", "設定", "おまけ", "終了", "これまでの道"}));
    EXPECT_EQ(run.states[1]["choice"]["options"], nlohmann::json({"並木道を散歩する", "家に帰る"}));
    EXPECT_EQ(run.states[2]["V"]["31"], 1);
    EXPECT_EQ(run.states[2]["choice"]["options"], nlohmann::json({"もう一度この場面を遊ぶ", "タイトルに戻る"}));
    EXPECT_EQ(run.states[3]["script"]["current"], "choice_demo");
    EXPECT_EQ(run.states[3]["choice"]["options"],
              nlohmann::json({"並木道を散歩する", "家に帰る", "前に来たときのことを思い出す"}));
}

// A player who comes back loads from the title: つづきから opens the load dialog, a
// loaded game goes on where it was saved, and a dialog closed without loading leaves
// the title menu as it was. The title allows loading (the bar's 読込 too), not saving.
TEST(DemoChoice, TheTitleLoadsASavedGame)
{
    test::ChoiceGame game{{{"main", "*chain STITLE\n"},
                           {"STITLE", demoFile("STITLE.txt")},
                           {"map", demoFile("map.txt")},
                           {"choice_demo", demoFile("choice_demo.txt")}},
                          {}};
    // "つづきから" is the area 280-520 x 242-282; the story's first page is a click wait.
    auto run = test::runChoiceGame(game,
                                   "settle\nstate\n"
                                   "wait 200\nclick 400 262\nsettle\ndialog close\nsettle\nstate\n"
                                   "wait 200\nclick 400 314\nsettle\ntype s\ndialog save 2\nsettle\n"
                                   "menu タイトルへ戻る\nclick 400 300 right\nsettle\nclick 330 208\nsettle\nstate\n"
                                   "wait 200\nclick 400 262\nsettle\ndialog load 2\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 4u);
    EXPECT_EQ(run.states[0]["S"][0], 1) << "the title allows loading only";
    EXPECT_EQ(run.states[0]["S"][28], 0);
    EXPECT_EQ(run.states[1]["choice"]["mode"], 4) << "a closed dialog comes back to the title menu";
    EXPECT_EQ(run.states[1]["script"]["current"], "STITLE");
    EXPECT_EQ(run.states[2]["script"]["current"], "STITLE") << "back on the title after saving";
    EXPECT_EQ(run.states[3]["script"]["current"], "choice_demo");
    EXPECT_EQ(run.states[3]["choice"]["mode"], 0);
    EXPECT_EQ(run.states[3]["S"][28], 1);
}

}  // namespace
}  // namespace varnel
