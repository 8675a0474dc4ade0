// The demo played from start to finish, extras included, by the game controller
// alone: every line of player input is a "pad" line (and the waits between them).

#include <gtest/gtest.h>

#include <map>

#include "common/TestGame.h"

namespace varnel {
namespace {

using nlohmann::json;

// A turn of play: the controller's lines, then a settle and a state. Most turns only
// press A (after a wait: a choice takes no click right after another).
std::string turn(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out + "settle\nstate\n";
}

std::vector<std::string> repeated(const std::string& line, int count) { return std::vector<std::string>(count, line); }

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(DemoPad, PlaysToTheEndAndThroughTheExtrasFromPadLinesAlone)
{
    test::TempDir game("demo-pad");
    const auto build = test::runVrltool({"build-game", std::string(VARNEL_SOURCE_DIR) + "/demo", game.path().string()});
    ASSERT_EQ(build.exitCode, 0) << build.err;

    const std::vector<std::string> a = {"wait 300", "pad a"};
    const auto pick = [&](std::vector<std::string> moves) { return join({moves, a}); };
    // The title's click map, from its first area down (the pointer may be anywhere).
    const auto titleArea = [&](int downs) {
        return pick(join({repeated("pad dpup", 8), repeated("pad dpdown", downs)}));
    };
    // The turns that do more than A, by their number (counted from 1).
    const std::map<int, std::vector<std::string>> turns = {
        {1, titleArea(0)},                                   // はじめから
        {24, a},                                             // the save dialog opens ...
        {25, a},                                             // ... and A saves in the selected slot
        {26, a},                                             // the load dialog opens ...
        {27, {"pad b"}},                                     // ... and B closes it
        {45, pick({"pad dpright"})},                         // a colour-keyed area of the pointer map
        {50, {"pad dpdown", "pad a", "pad dpdown", "pad a"}},  // name entry: デフォルト, then ＯＫ
        {53, pick({"pad dpup"})},                            // the first option
        {56, pick({"pad dpdown"})},                          // タイトルに戻る
        {57, titleArea(4)},                                  // おまけ
        {58, pick({"pad dpup"})},                            // ギャラリー
        {59, pick({"pad dpup", "pad dpup", "pad dpdown", "pad dpleft", "pad dpleft"})},  // the first picture
        {61, {"pad b"}},                                     // back to the page
        {62, pick({"pad dpup", "pad dpright"})},             // the menu button of the music room
        {63, pick({"pad dpdown", "pad dpleft", "pad dpleft"})},  // its first track
        {64, pick({"pad dpleft", "pad dpleft", "pad dpdown"})},  // EXIT
        {65, pick({"pad dpup", "pad dpup", "pad dpup", "pad dpup", "pad dpdown"})},  // 回想モード
        {66, pick(repeated("pad dpleft", 5))},               // a scene, played alone
        {68, {"pad b"}},                                     // the exit button
        {69, pick({"pad dpup", "pad dpup", "pad dpup", "pad dpup", "pad dpdown", "pad dpdown"})},  // the English sample
        {74, pick({"pad dpup"})},                            // the English sample's first option
        {77, pick(join({repeated("pad dpup", 4), repeated("pad dpdown", 3)}))},  // タイトルに戻る
        {78, titleArea(6)},                                  // これまでの道
        {79, pick({"pad dpup", "pad dpup", "pad dpright"})},  // 分かれ道, then its child
        {81, titleArea(5)},                                  // 終了
    };
    constexpr int kTurns = 81;
    std::string input = "settle\n";
    for (int n = 1; n <= kTurns; ++n) {
        const auto it = turns.find(n);
        input += turn(it == turns.end() ? a : it->second);
    }
    // Nothing after 終了 runs: the game has closed.
    input += "wait 1000\nstate\n";
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             std::string l;
             for (char c : input) {
                 if (c != '\n') {
                     l += c;
                     continue;
                 }
                 lines.push_back(l);
                 l.clear();
             }
             return lines;
         }()) {
        const bool allowed = line.rfind("pad ", 0) == 0 || line.rfind("wait ", 0) == 0 || line == "settle" ||
                             line == "state";
        ASSERT_TRUE(allowed) << "not a controller line: " << line;
    }

    test::TempDir out("demo-pad-states");
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    test::EngineHarness harness(game.path(), observed.text);
    EXPECT_EQ(harness.run(), 0);
    const std::vector<json> st = test::readObservedStates(observed);
    ASSERT_EQ(st.size(), static_cast<size_t>(kTurns + 1));
    const auto at = [&](int n) -> const json& { return st[static_cast<size_t>(n - 1)]; };
    const auto page = [&](int n) { return at(n)["page"].dump(); };

    EXPECT_EQ(at(1)["script"]["current"], "tour");
    EXPECT_EQ(at(26)["slots"][0]["slot"], 1) << "saved in the first slot";
    EXPECT_EQ(at(27)["script"]["current"], "effects_demo") << "the load dialog closed, the tour went on";
    EXPECT_NE(page(45).find("青い円を選びました"), std::string::npos) << page(45);
    EXPECT_NE(page(50).find("山田さん、ようこそ"), std::string::npos) << page(50);
    EXPECT_EQ(at(53)["V"]["31"], 1);
    EXPECT_EQ(at(56)["script"]["current"], "STITLE");
    EXPECT_NE(at(56)["E"].dump().find("900"), std::string::npos) << "the story was read to its end";
    EXPECT_EQ(at(58)["runMode"], 6);
    EXPECT_EQ(at(58)["extras"]["view"]["name"], "VIEW_1");
    EXPECT_EQ(at(62)["extras"]["view"]["name"], "VIEW_3");
    EXPECT_EQ(at(64)["runMode"], 0) << "EXIT left the gallery";
    EXPECT_EQ(at(65)["runMode"], 8);
    EXPECT_EQ(at(66)["extras"]["mode"], 2);
    EXPECT_EQ(at(66)["script"]["current"], "k_TEXT_DEMO");
    EXPECT_EQ(at(67)["runMode"], 8) << "back on the recollection screen after the scene";
    EXPECT_EQ(at(68)["script"]["current"], "extras");
    EXPECT_EQ(at(69)["script"]["current"], "english_demo");
    EXPECT_EQ(at(73)["choiceMode"], 1) << "the English sample's choice list";
    EXPECT_NE(page(74).find("Then we wait"), std::string::npos) << page(74);
    EXPECT_EQ(at(77)["script"]["current"], "STITLE");
    EXPECT_TRUE(at(78)["flowchart"]["open"].get<bool>());
    EXPECT_EQ(at(79)["script"]["current"], "flow_replay");
    EXPECT_NE(page(79).find("並木道"), std::string::npos) << page(79);
    EXPECT_EQ(at(80)["script"]["current"], "STITLE");
    EXPECT_TRUE(at(kTurns).is_null()) << "終了 closed the game";
    EXPECT_TRUE(st.back().is_null());
}

}  // namespace
}  // namespace varnel
