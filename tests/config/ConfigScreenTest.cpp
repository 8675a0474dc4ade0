// The in-game config screen: knob position and volume both ways, the options, the
// buttons, the writes on closing, and "CFG_" rectangles it cannot use as given.

#include <gtest/gtest.h>

#include "config/ConfigScreen.h"
#include "config/ConfigTestGame.h"

namespace varnel {
namespace {

using test::configDefinition;
using test::runConfig;

TEST(ConfigScreen, KnobPositionAndVolumeBothWays)
{
    // Bar at 400, 300 wide, knob 10 wide: 290 pixels of travel.
    const struct { int volume; int left; } knob[] = {
        {-3000, 400}, {0, 690}, {-1500, 545}, {-1, 689}, {-2999, 400}, {-10000, 400}, {500, 690},
    };
    for (const auto& row : knob) EXPECT_EQ(knobLeft(400, 300, 10, row.volume), row.left) << row.volume;
    const struct { int x; int volume; } pointer[] = {
        {0, -3000},   {405, -3000}, {406, -2990}, {550, -1500}, {694, -11},
        {695, 0},     {2000, 0},    {-50000, -3000},
    };
    for (const auto& row : pointer) EXPECT_EQ(volumeAtPointer(row.x, 400, 300, 10), row.volume) << row.x;
    // A knob wider than its bar stays at the bar's start, whatever the volume.
    EXPECT_EQ(knobLeft(400, 8, 10, 0), 400);
    EXPECT_EQ(knobLeft(400, 8, 10, -3000), 400);
    EXPECT_EQ(volumeAtPointer(404, 400, 8, 10), -3000);
}

TEST(ConfigScreen, OptionsKnobsAndTheWritesOnClosing)
{
    auto run = runConfig(configDefinition(true),
                         "settle\nmenu 設定\nmove 650 520\nstate\n"
                         "click 250 110\nclick 250 150\nclick 250 190\nclick 250 230\n"
                         "drag 500 190 0 190\n"       // bar 3 ("Vol2") to the silent end
                         "drag 500 230 799 230\n"     // bar 4 ("Vol3") to full
                         "drag 500 110 550 110\n"     // bar 1: the overall volume
                         "state\nclick 500 520\nwait 300\nstate\n");
    ASSERT_EQ(run.states.size(), 3u);
    EXPECT_TRUE(run.states[0]["configScreen"]["open"]);
    EXPECT_EQ(run.states[0]["configScreen"]["hover"], "CFG_CLOSE");
    EXPECT_TRUE(run.states[1]["configScreen"]["open"]);
    EXPECT_EQ(run.states[1]["configScreen"]["masterVolume"], -1500);
    EXPECT_FALSE(run.states[2]["configScreen"]["open"]);
    EXPECT_EQ(run.stored["SMode"], "1");
    EXPECT_EQ(run.stored["GMode"], "1");
    EXPECT_EQ(run.stored["Delay"], "1");
    EXPECT_EQ(run.stored["Seen"], "0");
    EXPECT_EQ(run.stored["Vol1"], "-600");
    EXPECT_EQ(run.stored["Vol2"], "-3000");
    EXPECT_EQ(run.stored["Vol3"], "0");
    EXPECT_EQ(run.stored.count("Vol4"), 0u);
    EXPECT_TRUE(run.states[2]["configScreen"]["fullScreen"]);
}

// The screen's pictures carry no text: self-voicing names the button under the
// pointer, once however often the pointer moves on it.
TEST(ConfigScreen, SelfVoicingNamesTheButtonUnderThePointer)
{
    auto run = runConfig(configDefinition(true),
                         "settle\ntype r\nmenu 設定\nmove 650 520\nmove 652 521\nmove 5 5\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["configScreen"]["hover"], "");
    EXPECT_EQ(run.states[0]["speech"]["utterances"], nlohmann::json({"読み上げを始めます", "閉じる"}));
}

TEST(ConfigScreen, DefaultLeavesTheFourthVolumeAndTheOverallVolumeAlone)
{
    auto run = runConfig(configDefinition(true),
                         "settle\nmenu 設定\ndrag 500 110 420 110\ndrag 500 150 0 150\n"
                         "click 290 520\nclick 500 520\nstate\n",
                         {{"Vol4", "-2500"}, {"Vol3", "-100"}});
    EXPECT_EQ(run.stored["Vol1"], "-600");
    EXPECT_EQ(run.stored["Vol2"], "-700");
    EXPECT_EQ(run.stored["Vol3"], "-800");
    EXPECT_EQ(run.stored["Vol4"], "-2500");
    EXPECT_EQ(run.states[0]["configScreen"]["masterVolume"], -2845);
}

TEST(ConfigScreen, CloseOpensTheSettingsDialog)
{
    auto run = runConfig(configDefinition(true),
                         "settle\nmenu 設定\nclick 250 190\nclick 650 520\ndialog settings RC_MODE 2\n"
                         "dialog settings close\nstate\n");
    EXPECT_FALSE(run.states[0]["configScreen"]["open"]);
    EXPECT_EQ(run.stored["Delay"], "1");
    EXPECT_EQ(run.stored["RC_MODE"], "2");
    EXPECT_TRUE(run.states[0]["interpreterEnabled"]);
    EXPECT_FALSE(run.states[0]["modalBusy"]);
}

TEST(ConfigScreen, RectanglesOutsideTheScreenOrInvertedAreNeverHit)
{
    const std::string extra = "CFG_CLOSE:900,500,1000,540\nCFG_DETAIL:580,540,480,500\nCFG_VOL_CVTEST:700,500,900,540\n";
    // The later keys of the definition replace the worked layout's buttons.
    std::string def = configDefinition(true);
    def.insert(def.rfind("END"), extra);
    auto run = runConfig(def, "settle\nmenu 設定\nmove 950 520\nstate\nmove 500 520\nstate\nmove 750 520\nstate\n"
                              "click 500 520\nstate\n");
    EXPECT_EQ(run.states[0]["configScreen"]["hover"], "");
    EXPECT_EQ(run.states[1]["configScreen"]["hover"], "");
    EXPECT_EQ(run.states[2]["configScreen"]["hover"], "CFG_VOL_CVTEST");  // clipped, still usable
    EXPECT_TRUE(run.states[3]["configScreen"]["open"]);
}

}  // namespace
}  // namespace varnel
