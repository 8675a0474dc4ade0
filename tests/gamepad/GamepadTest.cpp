// The game controller: "pad" lines of the input script, the arrow steps of the screens
// that gained arrow keys, and each screen's controller path against its mouse path.

#include <gtest/gtest.h>

#include "choice/ChoiceTestGame.h"
#include "engine/ArrowStep.h"
#include "platform/headless/HeadlessPlatform.h"

namespace varnel {
namespace {

using test::ChoiceGame;
using test::runChoiceGame;

TEST(PadLines, ParseAsWritten)
{
    const struct {
        const char* line;
        int a, b, c;
    } rows[] = {
        {"pad a", static_cast<int>(PadButton::A), 0, PadPress},
        {"pad dpup down", static_cast<int>(PadButton::DpadUp), 0, PadDown},
        {"pad rightshoulder up", static_cast<int>(PadButton::RightShoulder), 0, PadUp},
        {"pad leftx -32768", static_cast<int>(PadAxis::LeftX), -32768, PadAxisMove},
        {"pad righttrigger 32767", static_cast<int>(PadAxis::RightTrigger), 32767, PadAxisMove},
        {"pad lost", 0, 0, PadLost},
        {"  pad start   # the menu", static_cast<int>(PadButton::Start), 0, PadPress},
    };
    for (const auto& r : rows) {
        std::string error;
        const auto parsed = parseInputScript(r.line, "", error);
        ASSERT_TRUE(parsed.has_value()) << r.line << ": " << error;
        ASSERT_EQ(parsed->size(), 1u) << r.line;
        const InputCommand& c = parsed->front();
        EXPECT_EQ(c.kind, InputCommand::Kind::Pad) << r.line;
        EXPECT_EQ(c.a, r.a) << r.line;
        EXPECT_EQ(c.b, r.b) << r.line;
        EXPECT_EQ(c.c, r.c) << r.line;
    }
}

TEST(PadLines, MistakesAreNamedWithTheirLine)
{
    const struct {
        const char* line;
        const char* error;
    } rows[] = {
        {"pad", "1: pad needs a button [down|up], an axis and a value, or lost"},
        {"pad z", "1: unknown pad button or axis 'z'"},
        {"pad A", "1: unknown pad button or axis 'A'"},
        {"pad a sideways", "1: pad a takes down or up"},
        {"pad leftx", "1: pad leftx needs a value from -32768 to 32767"},
        {"pad leftx 32768", "1: pad leftx needs a value from -32768 to 32767"},
        {"pad lefty up", "1: pad lefty needs a value from -32768 to 32767"},
        {"pad lost now", "1: unknown pad button or axis 'lost'"},
        {"pad a down up", "1: pad needs a button [down|up], an axis and a value, or lost"},
    };
    for (const auto& r : rows) {
        std::string error;
        EXPECT_FALSE(parseInputScript(r.line, "", error).has_value()) << r.line;
        EXPECT_EQ(error, r.error) << r.line;
    }
}

TEST(ArrowStep, GoesToTheNearestTargetThatWay)
{
    // Two rows of three 100 x 40 boxes, 20 apart, and one wide box below.
    const Rect boxes[] = {
        {0, 0, 100, 40},   {120, 0, 100, 40},   {240, 0, 100, 40},   // 0 1 2
        {0, 60, 100, 40},  {120, 60, 100, 40},  {240, 60, 100, 40},  // 3 4 5
        {0, 120, 340, 40},                                           // 6
        {500, 500, 0, 0},                                            // 7: empty, never a target
    };
    const struct {
        int current, x, y;
        Key key;
        int expected;
    } rows[] = {
        {0, 0, 0, Key::Right, 1}, {1, 0, 0, Key::Right, 2}, {2, 0, 0, Key::Right, 2},  // the edge holds
        {4, 0, 0, Key::Left, 3},  {4, 0, 0, Key::Up, 1},    {4, 0, 0, Key::Down, 6},
        {6, 0, 0, Key::Up, 4},    {5, 0, 0, Key::Down, 6},  {0, 0, 0, Key::Up, 0},
        {3, 0, 0, Key::Enter, 3},                                                       // not an arrow
        {3, 0, 0, Key::Left, 3},  // box 6 lies below, not to the left
        {2, 0, 0, Key::Down, 5},
        {-1, 600, 600, Key::Down, 5},  // off every target, nothing that way: the nearest
        {-1, 600, 600, Key::Left, 5},  // from the pointer, the nearest that way (6 ties, later)
        {-1, 170, 200, Key::Up, 6},
        {-1, 0, 0, Key::Right, 0},     // the pointer's own corner of box 0 is not box 0's middle
        {9, 290, 80, Key::Left, 4},  // a current out of range counts as none
    };
    for (const auto& r : rows) {
        EXPECT_EQ(arrowStep(boxes, r.current, r.x, r.y, r.key), r.expected)
            << "from " << r.current << " at " << r.x << "," << r.y << " key " << static_cast<int>(r.key);
    }
    EXPECT_EQ(arrowStep({}, -1, 0, 0, Key::Down), -1);
    EXPECT_EQ(targetAt(boxes, 130, 70), 4);
    EXPECT_EQ(targetAt(boxes, 110, 70), -1);
}

// Three options; each block sets V001.
const char kThreeOptions[] =
    "*select\n{一つ目\n!V001=1\n{二つ目\n!V001=2\n{三つ目\n!V001=3\n}\n終わり\n\\\n";
// The same three options as a full-screen layout list after one line of text: its
// buttons' middles are at y 105, 135 and 165.
const char kThreeFullScreenOptions[] =
    "*mode 1\n一行目。\n*select\n{一つ目\n!V001=1\n{二つ目\n!V001=2\n{三つ目\n!V001=3\n}\n終わり\n\\\n";
// A click map of two rectangles: 100-300 x 100-150 and 100-300 x 200-250.
const char kTwoAreas[] = "*clickmap M\n{\n!V001=1\n{\n!V001=2\n}\n終わり\n\\\n";
const char kMapEntry[] = ":M\n2\n一,100,100,300,150\n二,100,200,300,250\n";
// Pages to read, for the menus, the backlog and skipping.
const char kPages[] = "一頁目\n\\\n二頁目\n\\\n三頁目\n\\\n四頁目\n\\\n";

// Every screen's controller path reaches what its mouse path reaches.
TEST(PadPaths, ReachWhatTheMouseReaches)
{
    const struct {
        const char* name;
        ChoiceGame game;
        const char* mouse;
        const char* pad;
        const char* field;  // a JSON pointer into the state after the input
    } rows[] = {
        {"list, first row", {{{"main", kThreeOptions}}, {}}, "click 400 184\n", "pad dpup\npad a\n", "/V/1"},
        {"list, second row", {{{"main", kThreeOptions}}, {}}, "click 400 234\n", "pad dpup\npad dpdown\npad a\n",
         "/V/1"},
        {"list, left stick", {{{"main", kThreeOptions}}, {}}, "click 400 284\n",
         "pad lefty 32767\npad lefty 0\npad a\n", "/V/1"},
        {"full-screen list, first button", {{{"main", kThreeFullScreenOptions}}, {}}, "click 400 105\n",
         "pad dpup\npad a\n", "/V/1"},
        {"full-screen list, second button", {{{"main", kThreeFullScreenOptions}}, {}}, "click 400 135\n",
         "pad dpup\npad dpdown\npad a\n", "/V/1"},
        {"full-screen list, left stick", {{{"main", kThreeFullScreenOptions}}, {}}, "click 400 165\n",
         "pad lefty 32767\npad lefty 0\npad a\n", "/V/1"},
        {"click map, second area", {{{"main", kTwoAreas}, {"map", kMapEntry}}, {}}, "click 200 225\n",
         "pad dpdown\npad dpdown\npad a\n", "/V/1"},
        {"click map, back up", {{{"main", kTwoAreas}, {"map", kMapEntry}}, {}}, "click 200 125\n",
         "pad dpdown\npad dpdown\npad dpup\npad a\n", "/V/1"},
        {"the menu's タイトルへ戻る asks", {{{"main", kPages}}, {}}, "menu タイトルへ戻る\nclick 400 300 right\n",
         "pad start\npad dpup\npad dpup\npad a\n", "/promptKind"},
        {"B opens the menu (RC_MODE 0)", {{{"main", kPages}}, {}}, "menu タイトルへ戻る\nclick 400 300 right\n",
         "pad b\npad dpup\npad dpup\npad a\n", "/promptKind"},
        {"the question answered no", {{{"main", kPages}}, {}},
         "menu タイトルへ戻る\nclick 400 300 right\nclick 100 500\n", "pad start\npad dpup\npad dpup\npad a\npad b\n",
         "/promptKind"},
        {"a page read on", {{{"main", kPages}}, {}}, "click 400 300\nsettle\nclick 400 300\n", "pad a\nsettle\npad a\n",
         "/page"},
        {"the backlog by a shoulder", {{{"main", kPages}}, {}}, "click 400 300\nsettle\nwheel 120\n",
         "pad a\nsettle\npad leftshoulder\n", "/runMode"},
        {"the backlog by the right stick", {{{"main", kPages}}, {}}, "click 400 300\nsettle\nwheel 120\n",
         "pad a\nsettle\npad righty -30000\npad righty 0\n", "/runMode"},
        {"the window hidden by Back", {{{"main", kPages}}, {}}, "type w\n", "pad back\n", "/runMode"},
        {"the window back by A", {{{"main", kPages}}, {}}, "type w\nclick 400 300\n", "pad back\npad a\n", "/runMode"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto mouse = runChoiceGame(r.game, std::string("settle\nwait 200\n") + r.mouse + "settle\nstate\n");
        auto pad = runChoiceGame(r.game, std::string("settle\nwait 200\n") + r.pad + "settle\nstate\n");
        ASSERT_EQ(mouse.states.size(), 1u);
        ASSERT_EQ(pad.states.size(), 1u);
        const nlohmann::json::json_pointer at(r.field);
        EXPECT_EQ(pad.states[0][at], mouse.states[0][at]);
        EXPECT_NE(pad.states[0][at], nlohmann::json()) << "the field is in the state";
    }
}

// A trigger held is Ctrl held: skipping while it is down, whatever Shift and Ctrl mean
// on the keyboard; a controller lost mid-press lets go of everything it held.
TEST(PadPaths, ATriggerHoldsSkippingUntilReleasedOrLost)
{
    const struct {
        const char* name;
        const char* input;
        bool skipping;
    } rows[] = {
        {"held", "pad righttrigger 32767\n", true},
        {"held lightly", "pad lefttrigger 10000\n", false},
        {"released", "pad righttrigger 32767\npad righttrigger 0\n", false},
        {"one of two released", "pad righttrigger 32767\npad lefttrigger 32767\npad righttrigger 0\n", true},
        {"resting near the mark", "pad righttrigger 32767\npad righttrigger 12000\n", true},
        {"lost mid-press", "pad righttrigger 32767\npad dpdown down\npad lost\n", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto run = runChoiceGame(ChoiceGame{{{"main", kPages}}, {}}, std::string("settle\n") + r.input + "state\n");
        ASSERT_EQ(run.states.size(), 1u);
        EXPECT_EQ(run.states[0]["skipActive"].get<bool>(), r.skipping);
    }
    auto swapped = runChoiceGame(ChoiceGame{{{"main", "!S000=0\n" + std::string(kPages)}}, {}},
                                 "settle\ntype c\nsettle\ndialog settings CS_SWAP 1\ndialog close\nsettle\n"
                                 "pad righttrigger 32767\nstate\n");
    ASSERT_EQ(swapped.states.size(), 1u);
    EXPECT_EQ(swapped.states[0]["settings"]["CS_SWAP"], 1);
    EXPECT_TRUE(swapped.states[0]["skipActive"].get<bool>()) << "the trigger skips with Shift and Ctrl swapped";
    // Over a click map the arrows move between its areas, and Ctrl keeps its meaning.
    auto overMap = runChoiceGame(ChoiceGame{{{"main", kTwoAreas}, {"map", kMapEntry}}, {}},
                                 "settle\npad righttrigger 32767\nstate\n");
    ASSERT_EQ(overMap.states.size(), 1u);
    EXPECT_TRUE(overMap.states[0]["skipActive"].get<bool>());
}

// A direction held repeats as a held key does, after about 0.4 s; let go, or lost with
// the controller, it stops.
TEST(PadPaths, AHeldDirectionRepeats)
{
    const ChoiceGame threeAreas{{{"main", "*clickmap M\n{\n{\n{\n}\n"},
                                 {"map", ":M\n3\n一,100,100,300,150\n二,100,200,300,250\n三,100,300,300,350\n"}},
                                {}};
    const struct {
        const char* how;
        const char* input;
        int highlighted;
    } rows[] = {
        {"a press", "pad dpdown\nwait 1000\n", 1},
        {"held briefly", "pad dpdown down\nwait 300\npad dpdown up\nwait 1000\n", 1},
        {"held", "pad dpdown down\nwait 500\n", 2},
        {"held longer", "pad dpdown down\nwait 1000\n", 3},
        {"the stick held", "pad lefty 30000\nwait 500\npad lefty 0\nwait 1000\n", 2},
        {"lost while held", "pad dpdown down\nwait 300\npad lost\nwait 1000\n", 1},
        // Both ways of pointing down at once are one arrow key, pressed once.
        {"the D-pad and the stick together",
         "pad dpdown down\npad lefty 30000\nwait 300\npad lefty 0\npad dpdown up\nwait 1000\n", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        auto run = runChoiceGame(threeAreas, std::string("settle\nmove 200 0\n") + r.input + "state\n");
        ASSERT_EQ(run.states.size(), 1u);
        EXPECT_EQ(run.states[0]["choice"]["highlighted"], r.highlighted);
    }
}

// Garbage from a controller (a button or axis no controller has, values beyond the
// range) changes nothing and stops nothing; losing it twice is harmless.
TEST(PadPaths, GarbageAndLossChangeNothing)
{
    auto run = runChoiceGame(ChoiceGame{{{"main", kThreeOptions}}, {}}, "settle\nstate\n");
    ASSERT_EQ(run.states.size(), 1u);
    Engine& engine = *run.harness->engine;
    const int highlighted = engine.state.script.choice.highlighted;
    engine.onPadButton(static_cast<PadButton>(77), true);
    engine.onPadButton(static_cast<PadButton>(-1), false);
    engine.onPadAxis(static_cast<PadAxis>(12), 99999);
    engine.onPadAxis(PadAxis::RightX, -2000000000);
    engine.onPadLost();
    engine.onPadLost();
    EXPECT_EQ(engine.state.script.choice.highlighted, highlighted);
    EXPECT_TRUE(engine.state.pad.garbageTraced);
    EXPECT_FALSE(engine.state.pad.skipHeld);
    // A stick pushed beyond its range counts as pushed all the way.
    engine.onPadAxis(PadAxis::LeftY, 1000000);
    EXPECT_TRUE(engine.state.pad.stickArrows[3]);
    engine.onPadLost();
    EXPECT_FALSE(engine.state.pad.stickArrows[3]);
}

}  // namespace
}  // namespace varnel
