// Reading a story headless: the page text, click waits, typing pace, automatic
// advance and skipping, through the real engine and its input handlers.

#include <gtest/gtest.h>

#include "TextTestGame.h"

namespace varnel {
namespace {

using test::runText;

const char kTwoPages[] =
    ">葵\n"
    "「こんにちは。今日はいい天気ですね。」\n"
    "\\\n"
    "地の文です。\n"
    "\\\n"
    ";end\n";

TEST(TextFlow, ReadThroughByClicking)
{
    auto run = runText(kTwoPages, "settle\nstate\nclick 400 300\nsettle\nstate\nclick 400 300\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 3u);
    const auto& a = run.states[0];
    EXPECT_EQ(a["textFlow"]["clickWait"], 1);
    EXPECT_TRUE(a["window"]["open"].get<bool>());
    EXPECT_EQ(a["window"]["speaker"], "葵");
    EXPECT_EQ(a["page"][0], "葵");
    EXPECT_EQ(a["page"][1], "「こんにちは。今日はいい天気ですね。」");  // dialogue starts at column 0
    EXPECT_EQ(a["page"][2], "");
    EXPECT_EQ(a["window"]["row"], 2);
    EXPECT_EQ(a["window"]["column"], 0);
    EXPECT_EQ(a["S"][37], 0xC080F0);  // 葵: F8C is red 240, green 128, blue 192

    const auto& b = run.states[1];
    EXPECT_EQ(b["textFlow"]["clickWait"], 1);
    EXPECT_EQ(b["window"]["speaker"], "");
    EXPECT_EQ(b["page"][0], "");
    EXPECT_EQ(b["page"][1], "  地の文です。");  // narration is indented by two columns
    EXPECT_EQ(b["S"][37], 0xFFFFFF);

    const auto& c = run.states[2];
    EXPECT_EQ(c["textFlow"]["clickWait"], 0);
    EXPECT_EQ(c["page"][1], "");
}

}  // namespace
}  // namespace varnel
