// Reading a story headless: the page text, click waits, typing pace, automatic
// advance and skipping, through the real engine and its input handlers.

#include <gtest/gtest.h>

#include <map>

#include "TextTestGame.h"
#include "data/ShiftJis.h"
#include "text/TextFlow.h"

namespace varnel {
namespace {

using test::runText;

// Bytes of a UTF-8 text in Shift-JIS: two per full-width character.
size_t sjisLength(const std::string& utf8) { return utf8ToSjis(utf8).value_or("").size(); }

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

namespace varnel {
namespace {

using test::runText;

// Idle passes from the start until the first click wait, for a line of n characters.
int passesToType(int n, const std::map<std::string, std::string>& settings = {})
{
    std::string line;
    for (int i = 0; i < n; ++i) line += "あ";
    auto run = runText(line + "\n\\\n", "settle\nstate\n", settings);
    EXPECT_EQ(run.states.at(0)["textFlow"]["clickWait"], 1);
    return run.states.at(0)["idlePassCount"].get<int>();
}

TEST(TextFlowPace, OneCharacterPerPassAtTheDefaultDelay)
{
    const int p10 = passesToType(10), p20 = passesToType(20), p30 = passesToType(30);
    EXPECT_EQ(p20 - p10, 10);
    EXPECT_EQ(p30 - p20, 10);
}

TEST(TextFlowPace, DelaySettingOneShowsALineAtOnce)
{
    const std::map<std::string, std::string> fast = {{"Delay", "1"}};
    EXPECT_EQ(passesToType(10, fast), passesToType(30, fast));
}

TEST(TextFlowPace, DelayTagAndTimedWaits)
{
    // [delay 0] types the rest at once; "%3" waits three ticks, a bare "%" ten.
    const struct { const char* line; int ticks; } table[] = {
        {"あ%3い", 3}, {"あ%い", 10}, {"あ%0い", 10}, {"あ[wait 4]い", 4},
    };
    for (const auto& row : table) {
        // Boot at 0 ms, "あ" at 20, the wait at 40, before the first tick at 55: every
        // tick since then has counted one down.
        auto run = runText(std::string(row.line) + "\n\\\n", "wait 50\nstate\n");
        const auto& st = run.states[0];
        EXPECT_EQ(st["textFlow"]["waitTicks"].get<int>() + st["tickCount"].get<int>(), row.ticks) << row.line;
    }
    auto zero = runText("[delay 0]あいうえおかきくけこ\n\\\n", "settle\nstate\n");
    EXPECT_LT(zero.states[0]["idlePassCount"].get<int>(), passesToType(10) - 5);
    EXPECT_EQ(zero.states[0]["textFlow"]["charDelay"], 0);
    // "%0" waits ten ticks and leaves the "0" to be typed.
    auto z = runText("あ%0い\n\\\n", "settle\nstate\n");
    EXPECT_EQ(z.states[0]["page"][1], "  あ0い");
}

TEST(TextFlowAuto, TicksFormula)
{
    const struct { int chars, speed, ticks; } table[] = {
        {60, 5, 15}, {0, 0, 2}, {21, 0, 2}, {22, 0, 3}, {11, 10, 22}, {12, 10, 23}, {100, 1, 4 + 4}, {5, 99, 22},
    };
    for (const auto& row : table)
        EXPECT_EQ(autoAdvanceTicks(row.chars, row.speed), row.ticks) << row.chars << " " << row.speed;
}

// A settle runs on through automatic advance, so a page waiting in it is found by
// state files every 15 ms after `pre` ms; returns the index of the first that shows
// the page waiting at or after `from`, or -1.
std::string samplesInput(int pre, int count)
{
    std::string input = "wait " + std::to_string(pre) + "\n";
    for (int i = 0; i < count; ++i) input += "wait 15\nstate\n";
    return input;
}

int firstWaiting(const test::TextRun& run, size_t from = 0)
{
    for (size_t i = from; i < run.states.size(); ++i)
        if (run.states[i]["textFlow"]["clickWait"] == 1) return static_cast<int>(i);
    return -1;
}

TEST(TextFlowAuto, PageEndWaitsTheTextLengthDelay)
{
    // 5 characters at speed 5: 5 / 17 + 12 = 12 ticks; 40 at speed 10: 40 / 12 + 22 = 25.
    const struct { int chars, speed, ticks; } table[] = {{5, 5, 12}, {40, 10, 25}, {60, 5, 15}, {0, 1, 4}};
    for (const auto& row : table) {
        std::string line;
        for (int i = 0; i < row.chars; ++i) line += "い";
        std::string script = "!S026=" + std::to_string(row.speed) + "\n" + (line.empty() ? "" : line + "\n") + "\\\n次。\n\\\n";
        // Automatic advance types a character a pass of 4 x speed + 15 ms.
        const int typing = row.chars * (4 * row.speed + 15);
        auto run = runText(script, samplesInput(typing * 3 / 4, (typing / 2 + 400) / 15));
        const int at = firstWaiting(run);
        ASSERT_GE(at, 0) << row.chars;
        ASSERT_LT(static_cast<size_t>(at + 11), run.states.size()) << row.chars;
        const auto& a = run.states[static_cast<size_t>(at)];
        // The first state file after the wait was set may come after one tick.
        const int first = a["textFlow"]["autoTicks"].get<int>();
        EXPECT_TRUE(first == row.ticks || first == row.ticks - 1) << row.chars << ": " << first;
        // 165 ms later.
        const auto& b = run.states[static_cast<size_t>(at + 11)];
        const int passed = b["tickCount"].get<int>() - a["tickCount"].get<int>();
        EXPECT_EQ(passed, 3) << row.chars;
        EXPECT_EQ(b["textFlow"]["autoTicks"], first - passed) << row.chars;
        EXPECT_EQ(b["textFlow"]["clickWait"], 1) << row.chars;
    }
    // Left alone, the page turns by itself and the next page is typed.
    auto run = runText("!S026=5\nあいうえお\n\\\n次のページ。\n\\\n", samplesInput(0, 90));
    const int first = firstWaiting(run);
    ASSERT_GE(first, 0);
    EXPECT_EQ(run.states[static_cast<size_t>(first)]["page"][1], "  あいうえお");
    int second = first;
    while (second >= 0 && run.states[static_cast<size_t>(second)]["page"][1] == "  あいうえお")
        second = firstWaiting(run, static_cast<size_t>(second) + 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(run.states[static_cast<size_t>(second)]["page"][1], "  次のページ。");
    // And a settle runs on through it to the end of the script.
    auto settled = runText("!S026=5\nあいうえお\n\\\n次のページ。\n\\\n!V001=1\n", "settle\nstate\n");
    EXPECT_EQ(settled.states[0]["V"]["1"], 1);
}

const char kSkipStory[] =
    "!V001=0\n"
    ":top\n"
    "*mark 1\n"
    "一ページ目。\n"
    "\\\n"
    "*mark 2\n"
    "二ページ目。\n"
    "\\\n"
    "!V001=V001+1\n"
    "*if (V001<2) top\n"
    "*mark 3\n"
    "三ページ目。\n"
    "\\\n"
    ";end\n";

TEST(TextFlowSkip, SkippingStopsAtUnreadText)
{
    auto run = runText(kSkipStory,
                       "settle\nclick 400 300\nsettle\nclick 400 300\nsettle\nstate\n"
                       "keydown Ctrl\nwait 100\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 2u);
    // Second round, page one: already read.
    EXPECT_EQ(run.states[0]["page"][1], "  一ページ目。");
    EXPECT_TRUE(run.states[0]["textFlow"]["textRead"].get<bool>());
    // Skipping passed pages one and two again and stopped at the unread third.
    const auto& b = run.states[1];
    EXPECT_FALSE(b["skipActive"].get<bool>());
    EXPECT_EQ(b["V"]["1"], 2);
    EXPECT_EQ(b["page"][1], "  三ページ目。");
    EXPECT_EQ(b["textFlow"]["clickWait"], 1);
    EXPECT_FALSE(b["textFlow"]["textRead"].get<bool>());
}

TEST(TextFlowSkip, WithSeenOffSkippingRunsOn)
{
    auto run = runText(kSkipStory, "settle\nkeydown Ctrl\nwait 100\nsettle\nstate\n", {{"Seen", "0"}});
    ASSERT_EQ(run.states.size(), 1u);
    const auto& b = run.states[0];
    EXPECT_TRUE(b["skipActive"].get<bool>());
    EXPECT_EQ(b["V"]["1"], 2);
}

TEST(TextFlowTags, SubstitutionsRubyAndMarks)
{
    const struct { const char* line; const char* shown; } table[] = {
        {"＄０さん", "  山田さん"},             // string variable 0 = "PlayerName"
        {"[$1]君", "  太郎君"},
        {"値は[?3+4]。", "  値は7。"},
        {"◆印§", "  ◆印§"},                   // shown (kept out of the backlog)
        {"漢字<かんじ>です", "  漢字です"},     // ruby is not part of the page
        {"[col 3]色[2]広[1]狭", "  色広 狭"},   // wide spacing: three columns per character
        {"未知[zzz]タグ", "  未知タグ"},
        {"＄Ａ落ちる", "  落ちる"},             // ＄ and a non-digit are both dropped
    };
    for (const auto& row : table) {
        auto run = runText(std::string(row.line) + "\n\\\n", "settle\nstate\n",
                           {{"PlayerName", "山田"}, {"PlayerName2", "太郎"}});
        EXPECT_EQ(run.states[0]["page"][1], row.shown) << row.line;
    }
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(TextFlowMarks, ClickWaitMarksInsideLines)
{
    // ▼ waits and then starts a new page, dropping the rest of its line; 〓 waits and
    // goes on on the same page; ▽ starts a new page at once.
    const struct { const char* script; int clicks; const char* row1; const char* row2; } table[] = {
        {"あ▼い\nう\n\\\n", 0, "  あ", ""},
        {"あ▼い\nう\n\\\n", 1, "  う", ""},
        {"あ〓い\n\\\n", 0, "  あ", ""},
        {"あ〓い\n\\\n", 1, "  あい", ""},
        {"〓い\nう\n\\\n", 1, "  う", ""},  // 〓 opening a line drops the rest of it
        {"あ▽い\nう\n\\\n", 0, "  う", ""},
    };
    for (const auto& row : table) {
        std::string input = "settle\n";
        for (int i = 0; i < row.clicks; ++i) input += "click 1 1\nwait 100\nsettle\n";
        auto run = test::runText(row.script, input + "state\n");
        EXPECT_EQ(run.states[0]["page"][1], row.row1) << row.script << " " << row.clicks;
        EXPECT_EQ(run.states[0]["page"][2], row.row2) << row.script << " " << row.clicks;
    }
    // A click action's jump during a ▼ wait: the line at the label is typed whole.
    auto run = test::runText("*string 8,there\n!S056=57\nあ▼い\n:there\nかき\n\\\n",
                             "settle\nclick 1 1\nwait 50\nclick 1 1\nwait 100\nsettle\nstate\n");
    EXPECT_EQ(run.states[0]["page"][1], "  かき");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(TextFlowClicks, AClickWhileTypingCompletesThePageThenTheNextAnswersIt)
{
    const std::string line = "あいうえおかきくけこさしすせそ";  // 15 characters, one row
    auto run = test::runText(line + "\n続き\n\\\n次\n\\\n",
                             "wait 100\nclick 1 1\nstate\nwait 60\nstate\nclick 1 1\nwait 100\nsettle\nstate\n");
    ASSERT_EQ(run.states.size(), 3u);
    // At the click only a few characters were out.
    EXPECT_LT(sjisLength(run.states[0]["page"][1].get<std::string>()), 12u);
    // Two passes later the whole page up to the click wait is there.
    EXPECT_EQ(run.states[1]["page"][1], "  " + line);
    EXPECT_EQ(run.states[1]["page"][2], "  続き");
    EXPECT_EQ(run.states[1]["textFlow"]["clickWait"], 1);
    EXPECT_EQ(run.states[2]["page"][1], "  次");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(TextFlowPace, AutomaticAdvanceTypesOneCharacterPerSlowPassEvenWithDelayOne)
{
    // With "Delay" 1 a line normally appears at once; in automatic advance it is typed
    // one character per pass, and those passes last 4 x 10 + 15 = 55 ms at speed 10.
    auto timeTo = [](int n) {
        std::string line;
        for (int i = 0; i < n; ++i) line += "あ";
        // The script ends with the line, so the settle ends when the last character is typed.
        auto run = test::runText("!S026=10\n" + line + "\n", "settle\nstate\n", {{"Delay", "1"}});
        return run.states.at(0)["timeMs"].get<int>();
    };
    EXPECT_EQ(timeTo(20) - timeTo(10), 10 * 55);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(TextFlowTags, LiteralCharactersInBracketsShowAsThemselves)
{
    // Each character that means something in a text line, written in brackets: in the
    // middle of a line, and opening a line that would otherwise be of another kind.
    for (const char c : std::string_view("%<>[]*@!:;{}\\~+=")) {
        const std::string shown(1, c);
        const std::string middle = "a[" + shown + "]b";
        const std::string opening = "[" + shown + "]b";
        auto run = runText(middle + "\n" + opening + "\n\\\n", "settle\nstate\n");
        const auto& state = run.states[0];
        EXPECT_EQ(state["page"][1], "  a" + shown + "b") << middle;
        EXPECT_EQ(state["page"][2], "  " + shown + "b") << opening;
        ASSERT_GE(state["backlog"]["lines"].size(), 2u) << middle;
        EXPECT_EQ(state["backlog"]["lines"][0], "a" + shown + "b") << middle;
        EXPECT_EQ(state["backlog"]["lines"][1], shown + "b") << opening;
        EXPECT_EQ(state["textFlow"]["clickWait"], 1) << middle;
    }
}

TEST(TextFlowTags, TagsNextToLiteralsKeepTheirMeaning)
{
    const struct { const char* line; const char* shown; } table[] = {
        {"[%%]あ", "  あ"},           // two characters: a tag without a keyword, dropped
        {"[% ]あ", "  あ"},
        {"[%3]あ", "  あ"},
        {"[$1][%]", "  太郎%"},       // tags that start with "$" and "?" are not literals
        {"[?1+1][[]", "  2["},
        {"あ]い>う", "  あ]い>う"},   // "]" and ">" outside tags and ruby always showed
        {"あ[]]い", "  あ]い"},
        {"[[]wait 3]", "  [wait 3]"},  // the escaped bracket opens no tag
    };
    for (const auto& row : table) {
        auto run = runText(std::string(row.line) + "\n\\\n", "settle\nstate\n", {{"PlayerName2", "太郎"}});
        EXPECT_EQ(run.states[0]["page"][1], row.shown) << row.line;
    }
}

}  // namespace
}  // namespace varnel
