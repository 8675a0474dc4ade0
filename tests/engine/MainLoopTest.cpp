// Pacing of the idle pass in virtual time.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Each pass runs the interpreter once: V001 counts passes, "switch" ends the pass.
const char kCountingLoop[] =
    ":count\n"
    "!V001=V001+1\n"
    "*switch\n"
    "}\n"
    "*go count\n";

// Runs the prelude followed by the counting loop for the given span of virtual time, then returns
// V001. V001 rises by one per pass, so the result is the number of passes.
int passesIn(const std::string& prelude, int milliseconds)
{
    TestGame game;
    game.script("main", prelude + kCountingLoop).write();
    EngineHarness h(game.dir(), "wait " + std::to_string(milliseconds) + "\n");
    // The engine's messages are captured and then dropped so they stay out of the test output.
    testing::internal::CaptureStderr();
    h.run();
    testing::internal::GetCapturedStderr();
    return h.engine->state.vars.V[1];
}

}  // namespace

TEST(MainLoop, PassesRunEvery20msOrEvery4sPlus15msInAutomaticAdvance)
{
    struct Case {
        const char* prelude;
        int passMs;
    } cases[] = {
        {"", 20},
        {"!S026=1\n", 19},   // automatic advance at speed 1: 4 + 15 ms, shorter than a plain pass
        {"!S026=10\n", 55},  // speed 10: 4 * 10 + 15
    };
    for (const auto& c : cases) {
        int passes = passesIn(c.prelude, 2200);
        // For example, 2200 / 20 = 110 plain passes, 2200 / 19 = 115 passes at speed 1, and 2200 /
        // 55 = 40 passes at speed 10. EXPECT_NEAR accepts counts within 2 of these.
        int expected = 2200 / c.passMs;
        EXPECT_NEAR(passes, expected, 2) << c.prelude;
    }
}

TEST(MainLoop, SleepLastsItsPassesAndAClickEndsAWaitForClick)
{
    TestGame game;
    // "sleep 300" is 10 passes; "sleep 10" (10 / 30 = 0) waits for a click.
    game.script("main", "*sleep 300\n!V001=1\n*sleep 10\n!V002=1\n").write();
    TempDir work;
    auto early = work.path() / "early.json", late = work.path() / "late.json", clicked = work.path() / "clicked.json";
    // Timeline: 10 passes of 20 ms make the first sleep end at 200 ms. So the state at 150 ms
    // falls inside it, and the state at 300 ms falls after it. The click at 800 ms ends the click
    // wait, which the state at 900 ms shows.
    EngineHarness h(game.dir(), "wait 150\nstate " + early.string() + "\nwait 150\nstate " + late.string() +
                                    "\nwait 500\nclick 10 10\nwait 100\nstate " + clicked.string() + "\n");
    testing::internal::CaptureStderr();
    h.run();
    testing::internal::GetCapturedStderr();
    auto read = [](const std::filesystem::path& p) { return nlohmann::json::parse(readFile(p)); };
    EXPECT_FALSE(read(early)["V"].contains("1"));
    EXPECT_EQ(read(late)["V"]["1"], 1);
    // At 300 ms, sleepCounter is -1 while the second sleep waits for a click.
    EXPECT_EQ(read(late)["script"]["sleepCounter"], -1);
    EXPECT_FALSE(read(late)["V"].contains("2"));
    EXPECT_EQ(read(clicked)["V"]["2"], 1);
    EXPECT_EQ(read(clicked)["S"][19], 1);
}
