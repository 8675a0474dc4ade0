// The demo's story scene read through headless: by clicking, and by skipping
// after a first reading.

#include <gtest/gtest.h>

#include "TextTestGame.h"

namespace varnel {
namespace {

std::string demoFile(const std::string& name)
{
    return test::readFile(std::string(VARNEL_SOURCE_DIR) + "/demo/scripts/" + name);
}

TEST(DemoStory, ReadsToTheEndByClicking)
{
    test::TestGame game("demo");
    game.script("_config", demoFile("_config.txt")).script("main", demoFile("text_demo.txt"));
    game.write();
    std::string input;
    // Eleven click waits: the last is the narrator's ▼.
    for (int i = 0; i < 10; ++i) input += "settle\nclick 400 300\nwait 100\n";
    input += "settle\n";
    test::EngineHarness h(game.dir(), input);
    h.run();
    const EngineState& s = h.engine->state;
    // The last page: the narrator's line, ended by its own click wait, in the window layout.
    EXPECT_EQ(s.vars.S[150], 0);
    EXPECT_TRUE(s.messageWindow.open);
    EXPECT_EQ(s.textFlow.clickWait, ClickWaitKind::NewPage);
    EXPECT_EQ(sjisToUtf8(s.messageWindow.grid.rowText(0)), "ナレーター");
    EXPECT_EQ(s.messageWindow.speaker, *utf8ToSjis("ナレーター"));
    for (int n = 100; n <= 107; ++n) EXPECT_TRUE(testFlag(s.textFlow.readMarks, n)) << n;
}

}  // namespace
}  // namespace varnel
