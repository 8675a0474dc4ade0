// The choice flowchart of "seltree", headless: the tree reader's bad lines, which nodes
// show (T flags, children of a heading), the right column's place, the target kept
// when the pointer leaves to the left, and a target with a label called like "call "
// and returning after the "seltree" line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "data/ShiftJis.h"
#include "extras/FlowTree.h"
#include "text/TextTestGame.h"

namespace varnel {
namespace {

using test::EngineHarness;
using test::TempDir;
using test::TestGame;

// Tree 0: a title, a node with a target, a heading with two shown children (a third is
// hidden by its flag, a grandchild is deeper), a hidden heading, a heading without
// children. Tree 1: five rows, the last a heading of ten children.
const char kTrees[] =
    "ルート\n"
    "第一章,1,ch1\n"
    " 一の一,2,ch1:a\n"
    "分岐,3\n"
    " 子一,4,c1\n"
    " 子二,5,c2:lab\n"
    " 子三,99,c3\n"
    "  孫,4,g\n"
    "隠し,6\n"
    " 隠し子,4,hc\n"
    "空,1\n"
    "次,1,c1\n"
    "END\n"
    "タイトル\nA,1,x\nB,1,x\nC,1,x\nD,1,x\nE,1\n"
    " c0,1,t\n c1,1,t\n c2,1,t\n c3,1,t\n c4,1,t\n c5,1,t\n c6,1,t\n c7,1,t\n c8,1,t\n c9,1,t\n"
    "end\n"
    "ALLEND\n"
    "ignored,1,x\n";

struct ChartRun {
    std::vector<nlohmann::json> states;
    std::string err;
};

// Runs `main` with the input lines; every "state" line writes a state file.
ChartRun run(const std::string& main, const std::string& input, const char* trees = kTrees)
{
    TestGame game("flowchart");
    game.script("_config", test::kTextConfig).script("main", main).script("seltree", trees);
    game.script("STITLE", "!V009=9\n\\\n");
    game.script("c1", "!V005=1\n*end\n").script("c2", "!V004=1\n:lab\n!V002=7\n*end\n");
    game.write();
    TempDir out("flowchart-states");
    const test::ObservedInput observed = test::numberObservations(input, out.path());
    EngineHarness h(game.dir(), observed.text);
    testing::internal::CaptureStderr();
    h.run();
    ChartRun r;
    r.err = testing::internal::GetCapturedStderr();
    r.states = test::readObservedStates(observed);
    return r;
}

const char kFlags[] = "!T0001=1\n!T0002=1\n!T0003=1\n!T0004=1\n!T0005=1\n";

// A bad line costs only its own node: the rest of its tree is read. A node whose flag
// is no number stays in place, hidden, so the children under it stay hidden too.
TEST(Flowchart, TreeReaderPassesOverABadLine)
{
    struct Case {
        const char* text;
        std::vector<size_t> sizes;  // nodes of trees 0 and 1
        int badLine;                // 0: none
        std::vector<int32_t> flags;  // of tree 0's nodes after the title
    } cases[] = {
        {"T\nA,1,x\nEND\nU\nEND\n", {2, 1}, 0, {1}},
        {"T\n          A,1,x\nB,2\nEND\nU\nEND\n", {2, 1}, 2, {2}},  // ten blanks: the line is left out
        {"T\nA,x1\n B,2,x\nC,3,x\nEND\nU\nEND\n", {4, 1}, 2, {-1, 2, 3}},  // the flag is no number
        {"T\nA\nB,2,x\nEND\nU\nEND\n", {3, 1}, 2, {-1, 2}},                 // only the title may leave it out
        {"T\nALLEND\nU\nEND\n", {1, 0}, 0, {}},
        {"\n\nT\n\nA,1\nEnd\n", {2, 0}, 0, {1}},
    };
    for (const Case& c : cases) {
        FlowTrees trees;
        const std::string text = [&] {
            std::string s = c.text;
            for (char& ch : s)
                if (ch == '\n') ch = '\0';
            return s;
        }();
        const std::vector<DefinitionProblem> problems = readFlowTrees(text, trees);
        EXPECT_EQ(trees.trees[0].nodes.size(), c.sizes[0]) << c.text;
        EXPECT_EQ(trees.trees[1].nodes.size(), c.sizes[1]) << c.text;
        std::vector<int32_t> flags;
        for (size_t n = 1; n < trees.trees[0].nodes.size(); ++n) flags.push_back(trees.trees[0].nodes[n].flag);
        EXPECT_EQ(flags, c.flags) << c.text;
        ASSERT_EQ(problems.size(), c.badLine ? 1u : 0u) << c.text;
        if (c.badLine) {
            EXPECT_EQ(problems[0].line, c.badLine);
            EXPECT_FALSE(problems[0].cut);
        }
    }
    // Nodes past the 500th are cut; the next tree is read whole.
    std::string many = "T";
    for (int i = 1; i <= 501; ++i) many += std::string(1, '\0') + "N,1,x";
    many += std::string(1, '\0') + "END" + std::string(1, '\0') + "U" + std::string(1, '\0');
    FlowTrees trees;
    const std::vector<DefinitionProblem> problems = readFlowTrees(many, trees);
    EXPECT_EQ(trees.trees[0].nodes.size(), 500u);
    EXPECT_EQ(trees.trees[1].nodes.size(), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 501);  // the title is node 1
    EXPECT_TRUE(problems[0].cut);
}

TEST(Flowchart, NodesShowByTheirFlagsAndHeadingsOpenTheirChildren)
{
    const ChartRun r = run(std::string(kFlags) + "*seltree 0\n!V003=1\n\\\n",
                      "settle\nstate\nmove 300 164\nstate\nmove 300 123\nstate\nmove 300 80\nstate\n");
    ASSERT_EQ(r.states.size(), 4u);
    const nlohmann::json& open = r.states[0]["flowchart"];
    EXPECT_TRUE(open["open"].get<bool>());
    EXPECT_EQ(open["tree"], 0);
    // "隠し" (T6 unset) and its child are nowhere; "空" and "次" are top-level nodes.
    EXPECT_EQ(open["left"], nlohmann::json({"ルート", "第一章", "分岐", "空", "次"}));
    EXPECT_EQ(open["right"], nlohmann::json::array());
    EXPECT_EQ(r.states[0]["choice"]["mode"], 6);
    // Row 2, a heading: its shown children of the next depth, not "子三" (T99) nor "孫".
    EXPECT_EQ(r.states[1]["flowchart"]["right"], nlohmann::json({"子一", "子二"}));
    EXPECT_EQ(r.states[1]["flowchart"]["pending"], "");
    // Row 1 has a target: no children.
    EXPECT_EQ(r.states[2]["flowchart"]["right"], nlohmann::json::array());
    EXPECT_EQ(r.states[2]["flowchart"]["pending"], "ch1");
    // Row 0, the title: the nodes after it are no deeper, so they are not its children.
    EXPECT_EQ(r.states[3]["flowchart"]["right"], nlohmann::json::array());
    EXPECT_EQ(r.states[3]["V"].value("3", 0), 0);  // the script waits at the chart
}

// Self-voicing reads the node that comes under the pointer, once however often the
// pointer moves on it, in either column.
TEST(Flowchart, SelfVoicingReadsTheNodeUnderThePointer)
{
    const ChartRun r = run(std::string(kFlags) + "*seltree 0\n\\\n",
                           "settle\ntype r\nmove 300 164\nmove 302 166\nmove 600 200\nmove 100 200\nmove 300 164\n"
                           "state\n");
    ASSERT_EQ(r.states.size(), 1u);
    EXPECT_EQ(r.states[0]["speech"]["utterances"],
              nlohmann::json({"読み上げを始めます", "分岐", "子二", "分岐"}));
}

TEST(Flowchart, AHiddenHeadingHidesItsChildren)
{
    const ChartRun r = run("!T0001=1\n!T0004=1\n!T0005=1\n*seltree 0\n\\\n", "settle\nstate\nmove 300 123\nstate\n");
    ASSERT_EQ(r.states.size(), 2u);
    EXPECT_EQ(r.states[0]["flowchart"]["left"], nlohmann::json({"ルート", "第一章", "空", "次"}));
}

TEST(Flowchart, TenChildrenOnRowFiveStartAt154)
{
    const ChartRun r = run("!T0001=1\n*seltree 1\n\\\n", "settle\nmove 300 287\nstate\nmove 600 150\nstate\nmove 600 160\nstate\n"
                                                     "move 600 200\nstate\n");
    ASSERT_EQ(r.states.size(), 4u);
    EXPECT_EQ(r.states[0]["flowchart"]["right"].size(), 10u);
    // 10 + 5 rows exceed 12: the offset is 492 - 410 = 82, the first child at y 154.
    EXPECT_EQ(r.states[1]["flowchart"]["pending"], "");   // above the first child
    EXPECT_EQ(r.states[2]["flowchart"]["pending"], "t");  // on it
}

TEST(Flowchart, LeavingToTheLeftKeepsTheTargetAndItsLabelIsCalled)
{
    const ChartRun r = run(std::string(kFlags) + "*seltree 0\n!V003=1\n\\\n",
                      "settle\nmove 300 164\nmove 600 200\nstate\nmove 100 200\nstate\nclick 100 200\nsettle\nstate\n");
    ASSERT_EQ(r.states.size(), 3u);
    EXPECT_EQ(r.states[0]["flowchart"]["pending"], "c2:lab");
    EXPECT_EQ(r.states[1]["flowchart"]["pending"], "c2:lab");
    const nlohmann::json& after = r.states[2];
    EXPECT_FALSE(after["flowchart"]["open"].get<bool>());
    EXPECT_EQ(after["choice"]["mode"], 0);
    EXPECT_EQ(after["V"].value("2", 0), 7);  // from the label on
    EXPECT_EQ(after["V"].value("4", 0), 0);  // not before it
    EXPECT_EQ(after["V"].value("3", 0), 1);  // "end" came back after the "seltree" line
    EXPECT_EQ(after["script"]["callDepth"], 0);
}

// The controller's path to the same label, from above the chart: down the headings,
// right into the children of "分岐", down to the second child, A; B takes nothing (any
// button is a choice here).
TEST(Flowchart, TheControllerReachesWhatTheMouseReaches)
{
    const struct {
        const char* how;
        const char* input;
    } rows[] = {
        {"mouse", "move 300 164\nmove 600 200\nclick 600 200\n"},
        {"controller", "move 400 0\npad dpdown\npad dpdown\npad dpdown\nstate\npad dpright\npad dpdown\npad b\n"
                       "state\npad a\n"},
        {"arrow keys", "move 400 0\nkey Down\nkey Down\nkey Down\nstate\nkey Right\nkey Down\nstate\nkey Enter\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        const ChartRun r = run(std::string(kFlags) + "*seltree 0\n!V003=1\n\\\n", std::string("settle\n") + row.input +
                                                                                     "settle\nstate\n");
        const nlohmann::json& after = r.states.back();
        EXPECT_FALSE(after["flowchart"]["open"].get<bool>());
        EXPECT_EQ(after["V"].value("2", 0), 7) << "c2 from its label on";
        if (r.states.size() == 3) {
            EXPECT_EQ(r.states[0]["flowchart"]["right"], nlohmann::json({"子一", "子二"})) << "on 分岐";
            EXPECT_EQ(r.states[1]["flowchart"]["pending"], "c2:lab");
            EXPECT_TRUE(r.states[1]["flowchart"]["open"].get<bool>());
        }
    }
}

TEST(Flowchart, AClickWithoutATargetDoesNothing)
{
    const ChartRun r = run(std::string(kFlags) + "*seltree 0\n!V003=1\n\\\n", "settle\nmove 300 164\nclick 300 164\nsettle\nstate\n");
    ASSERT_EQ(r.states.size(), 1u);
    EXPECT_TRUE(r.states[0]["flowchart"]["open"].get<bool>());
    EXPECT_EQ(r.states[0]["V"].value("3", 0), 0);
}

// Going back to the title from the chart closes it: nothing of it is left to hover.
TEST(Flowchart, TheReturnToTheTitleClosesIt)
{
    const ChartRun r = run(std::string(kFlags) + "*seltree 0\n",
                           "settle\nmove 300 123\nstate\nmenu タイトルへ戻る\nmenu 終了\nmove 320 200\n"
                           "click 320 200\nsettle\nstate\n");
    ASSERT_EQ(r.states.size(), 2u);
    EXPECT_TRUE(r.states[0]["flowchart"]["open"].get<bool>());
    EXPECT_EQ(r.states[0]["flowchart"]["pending"], "ch1");
    const nlohmann::json& back = r.states[1];
    EXPECT_EQ(back["V"].value("9", 0), 9) << "the title script runs";
    EXPECT_FALSE(back["flowchart"]["open"].get<bool>());
    EXPECT_EQ(back["flowchart"]["left"], nlohmann::json::array());
    EXPECT_EQ(back["flowchart"]["pending"], "");
}

// What the makers' reference promises: a heading's children are the nodes at the depth
// of the node right after it (here three blanks deep, not one), beginning on the
// heading's own row; no key and no click without a target closes the chart, a right
// click takes the pointed node; and T flags cleared by "gameinit" come back from the
// global flags a game kept beside them.
TEST(Flowchart, ChildrenLeavingAndKeepingAsTheReferenceSays)
{
    const char trees[] = "T\nA,1,c1\nH,1\n   d1,1,c1\n     dd,1,x\n   d2,2,c2:lab\n B,1,y\nEND\nALLEND\n";
    const ChartRun r = run("!T0001=1;T0002=1;E200=1\n*gameinit\n!T0001=E200;T0002=E201\n*seltree 0\n!V003=1\n\\\n",
                           "settle\nkey Escape\nkey Enter\nclick 100 300 right\nwait 200\nmove 300 164\nstate\n"
                           "move 600 150\nstate\nmove 600 170\nstate\nmove 300 123\nwait 200\n"
                           "click 300 123 right\nsettle\nstate\n",
                           trees);
    ASSERT_EQ(r.states.size(), 4u);
    const nlohmann::json& heading = r.states[0]["flowchart"];
    EXPECT_TRUE(heading["open"].get<bool>()) << "keys and a click without a target leave the chart open";
    EXPECT_EQ(heading["left"], nlohmann::json({"T", "A", "H"})) << "T0001 came back from E200";
    EXPECT_EQ(heading["right"], nlohmann::json({"d1"}))
        << "d2's T0002 stayed cleared (E201 is not set), dd is deeper, B ends them";
    // The heading is on row 2: its first child stands on row 2 as well (y 154 to 194).
    EXPECT_EQ(r.states[1]["flowchart"]["pending"], "");
    EXPECT_EQ(r.states[2]["flowchart"]["pending"], "c1");
    const nlohmann::json& called = r.states[3];
    EXPECT_FALSE(called["flowchart"]["open"].get<bool>());
    EXPECT_EQ(called["V"].value("5", 0), 1) << "the right click called A's target";
    EXPECT_EQ(called["V"].value("3", 0), 1) << "and came back after the seltree line";
}

}  // namespace
}  // namespace varnel
