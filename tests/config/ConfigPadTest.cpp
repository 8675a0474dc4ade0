// The config screen with the arrow keys and the game controller: the highlight moves
// between its controls as the mouse would, A clicks the one under it, Left and Right
// turn a volume knob, B closes the screen.

#include <gtest/gtest.h>

#include "config/ConfigTestGame.h"

namespace varnel::test {
namespace {

// The options reached by the mouse and by the controller write the same settings.
TEST(ConfigPad, OptionsChosenAsTheMouseChoosesThem)
{
    const struct {
        const char* how;
        const char* input;
    } rows[] = {
        {"mouse", "click 250 110\nclick 250 150\nclick 250 190\nclick 250 230\nclick 530 520\n"},
        // From the pointer's corner: down onto the first option, right to the second
        // column, then down its rows; B closes as CFG_DETAIL does.
        {"controller",
         "pad dpdown\npad dpright\npad a\npad dpdown\npad a\npad dpdown\npad a\npad dpdown\npad a\npad b\n"},
        {"arrow keys", "key Down\nkey Right\nkey Enter\nkey Down\nkey Enter\nkey Down\nkey Enter\nkey Down\n"
                       "key Enter\nkey Escape\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        auto run = runConfig(configDefinition(true), std::string("settle\nmenu 設定\nmove 0 0\n") + r.input +
                                                         "wait 300\nstate\n");
        ASSERT_EQ(run.states.size(), 1u);
        EXPECT_FALSE(run.states[0]["configScreen"]["open"]);
        EXPECT_EQ(run.stored["SMode"], "1");
        EXPECT_EQ(run.stored["GMode"], "1");
        EXPECT_EQ(run.stored["Delay"], "1");
        EXPECT_EQ(run.stored["Seen"], "0");
    }
}

// Left and Right on a knob turn it a tenth of the range a press, to its ends and no
// further; A on a knob leaves it where it is (a click would set it under the pointer).
TEST(ConfigPad, KnobsTurnByATenth)
{
    // Right from the corner: the first option, the second column, then the first bar.
    auto run = runConfig(configDefinition(true),
                         "settle\nmenu 設定\nmove 0 0\npad dpright\npad dpright\npad dpright\nstate\n"
                         "pad dpleft\nstate\npad dpleft\npad a\nstate\n"
                         "pad dpright\npad dpright\npad dpright\npad dpright\nstate\n"
                         "pad dpdown\npad dpdown\npad dpdown\npad dpleft\npad b\nwait 300\nstate\n");
    ASSERT_EQ(run.states.size(), 5u);
    EXPECT_EQ(run.states[0]["configScreen"]["hover"], "CFG_VOL1");
    const int start = run.states[0]["configScreen"]["masterVolume"];
    EXPECT_EQ(run.states[1]["configScreen"]["masterVolume"], std::max(start - 300, -3000));
    EXPECT_EQ(run.states[2]["configScreen"]["masterVolume"], std::max(start - 600, -3000));
    EXPECT_EQ(run.states[3]["configScreen"]["masterVolume"], std::min(std::max(start - 600, -3000) + 1200, 0));
    EXPECT_FALSE(run.states[4]["configScreen"]["open"]);
    EXPECT_EQ(run.stored["Vol3"], "-1100") << "the fourth bar, from its -800";
}

}  // namespace
}  // namespace varnel::test
