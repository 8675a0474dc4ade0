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
    // "設定" is the area 280-520 x 415-455.
    auto run = test::runChoiceGame(game, "settle\nwait 200\nclick 400 435\nsettle\ndialog settings GMode 1\n"
                                         "dialog settings close\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["settings"]["GMode"], 1);
    EXPECT_EQ(run.states[0]["choice"]["mode"], 4) << "back on the title menu";
    EXPECT_EQ(run.states[0]["script"]["current"], "STITLE");
}

TEST(DemoChoice, TheSecondPassShowsTheThirdOption)
{
    test::ChoiceGame game{{{"main", "*chain STITLE\n"},
                           {"STITLE", demoFile("STITLE.txt")},
                           {"map", demoFile("map.txt")},
                           {"choice_demo", demoFile("choice_demo.txt")}},
                          {}};
    // Title menu: "物語をはじめる" is the area 280-520 x 250-290.
    const std::string pass =
        "wait 200\nclick 400 270\nsettle\n"  // start the story
        "wait 200\nclick 400 500\nsettle\n"  // the first page
        "state\n"
        "wait 200\nclick 400 209\nsettle\n"  // the first option (two rows: top 184)
        "wait 200\nclick 400 500\nsettle\n"  // its page
        "wait 200\nclick 400 500\nsettle\n";  // the closing page, back to the title
    auto run = test::runChoiceGame(game, "settle\nstate\n" + pass + "state\n" + pass);
    ASSERT_EQ(run.states.size(), 4u);
    EXPECT_EQ(run.states[0]["choice"]["mode"], 4);
    EXPECT_EQ(run.states[0]["choice"]["options"],
              nlohmann::json({"物語をはじめる", "機能の見本をもう一度見る", "おまけ", "設定", "おわる", "これまでの道"}));
    EXPECT_EQ(run.states[1]["choice"]["options"], nlohmann::json({"並木道を散歩する", "家に帰る"}));
    EXPECT_EQ(run.states[2]["choice"]["mode"], 4) << "back on the title menu";
    EXPECT_EQ(run.states[2]["V"]["31"], 1);
    EXPECT_EQ(run.states[3]["choice"]["options"],
              nlohmann::json({"並木道を散歩する", "家に帰る", "前に来たときのことを思い出す"}));
}

}  // namespace
}  // namespace varnel
