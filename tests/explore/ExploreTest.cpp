// The route explorer run as the real program on small games built here and on the demo.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "common/TestSurfaces.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Explored {
    ProcessResult run;
    json routes;
    json coverage;
};

ProcessResult varnel(const std::vector<std::string>& args)
{
    TempDir runtime("explore-rt"), config("explore-cfg");
    return runVarnel(args, runtime.path(), config.path());
}

// The buttons of the choice list, so the pictures of the choices show them.
TestGame& withChoiceButtons(TestGame& game)
{
    return game.entry("vn_gra.vrl", "sys_sw", packed(solid(400, 100, 0x404040)))
        .entry("vn_gra.vrl", "sys_sw2", packed(solid(400, 100, 0x808080)));
}

Explored explore(const fs::path& game, const fs::path& out, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"--explore", out.string(), "--jobs", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(game.string());
    Explored e;
    e.run = varnel(args);
    if (fs::exists(out / "routes.json")) e.routes = json::parse(readFile(out / "routes.json"));
    if (fs::exists(out / "coverage.json")) e.coverage = json::parse(readFile(out / "coverage.json"));
    return e;
}

// The summary without its line of the memory the run's processes held: a figure of one
// run, which a joined report or another way of playing the same routes does not repeat.
std::string withoutMemoryLine(const std::string& summary)
{
    static const std::regex kMemory("\n  memory: [^\n]*");
    return std::regex_replace(summary, kMemory, "");
}

std::map<std::string, std::string> endsByPicks(const json& routes)
{
    std::map<std::string, std::string> out;
    for (const json& r : routes.at("routes")) out[r.at("picks").get<std::string>()] = r.at("end").get<std::string>();
    return out;
}

// Choices in a row, two options each, every pick leaving a state of its own: 2^n routes.
std::string binaryChain(int n)
{
    std::string script;
    for (int i = 1; i <= n; ++i) {
        char set[16];
        std::snprintf(set, sizeof set, "!V%03d=1", i);
        script += std::string("*select\n{右\n") + set + "\n{左\n}\n";
    }
    return script;
}

// Three options of which the first two leave the same state.
const std::string kRejoiningChoice =
    "*select\n"
    "{並木道\n"
    "!V001=1\n"
    "{公園\n"
    "!V001=1\n"
    "{家\n"
    "!V001=2\n"
    "}\n";

// The first two options rejoin at the second choice.
const std::string kRejoin = kRejoiningChoice +
    "次の場面。\n"
    "\\\n"
    "*select\n"
    "{右\n"
    "{左\n"
    "}\n"
    "おしまい。\n"
    "\\\n";

TEST(ExploreTest, BranchesThatRejoinAreExploredOnce)
{
    TestGame game;
    withChoiceButtons(game).script("main", kRejoin).write();
    TempDir outs("explore-out");

    const Explored all = explore(game.dir(), outs.path() / "all", {"--no-merge"});
    ASSERT_EQ(all.run.exitCode, 0) << all.run.out << all.run.err;
    EXPECT_EQ(endsByPicks(all.routes),
              (std::map<std::string, std::string>{
                  {"1.1", "end"}, {"1.2", "end"}, {"2.1", "end"}, {"2.2", "end"}, {"3.1", "end"}, {"3.2", "end"}}));
    EXPECT_EQ(all.routes["stats"]["merged"], 0);

    const Explored merged = explore(game.dir(), outs.path() / "merged");
    ASSERT_EQ(merged.run.exitCode, 0) << merged.run.out << merged.run.err;
    EXPECT_EQ(endsByPicks(merged.routes),
              (std::map<std::string, std::string>{
                  {"1.1", "end"}, {"1.2", "end"}, {"2", "merged"}, {"3.1", "end"}, {"3.2", "end"}}));
    EXPECT_EQ(merged.routes["stats"]["merged"], 1);
    for (const json& r : merged.routes["routes"])
        if (r["end"] == "merged") EXPECT_EQ(r["merged_into"], "1");
    // Every route names its picks by their texts.
    for (const json& r : merged.routes["routes"])
        if (r["picks"] == "3.2") EXPECT_EQ(r["pick_texts"], json({"家", "左"}));
    // The whole story ran, and every option was offered.
    const json& main = merged.coverage["scripts"]["MAIN"];
    EXPECT_EQ(main["lines_run"], main["lines"]);
    EXPECT_TRUE(main["options_never_offered"].empty());
}

TEST(ExploreTest, FaultsOnOneRouteAreNamedWithTheirLines)
{
    TestGame game;
    withChoiceButtons(game)
        .script("main",
                "*select\n"           // 1
                "{行く\n"             // 2
                "*gra ANOPIC,1\n"     // 3
                "行った。\n"          // 4
                "\\\n"                // 5
                "{残る\n"             // 6
                "残った。\n"          // 7
                "\\\n"                // 8
                "}\n"                 // 9
                "*go fin\n"           // 10
                ":never\n"            // 11
                "ここには来ない。\n"  // 12
                "\\\n"                // 13
                ":fin\n"              // 14
                "おしまい。\n"        // 15
                "\\\n")
        .write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
    bool found = false;
    for (const json& r : e.routes["routes"]) {
        if (r["picks"] == "1") {
            ASSERT_EQ(r["trace"].size(), 1u) << r.dump();
            EXPECT_EQ(r["trace"][0]["script"], "MAIN");
            EXPECT_EQ(r["trace"][0]["line"], 3);
            EXPECT_NE(r["trace"][0]["text"].get<std::string>().find("ANOPIC"), std::string::npos);
            found = true;
        } else {
            EXPECT_TRUE(r["trace"].empty()) << r.dump();
        }
    }
    EXPECT_TRUE(found);
    EXPECT_NE(e.run.out.find("main:3: picture 'ANOPIC' not found"), std::string::npos) << e.run.out;
    const json& main = e.coverage["scripts"]["MAIN"];
    EXPECT_EQ(main["labels_never_reached"], json::parse(R"([{"label":"never","line":11}])"));
    EXPECT_EQ(main["lines_never_run"], json::parse("[12,13]"));
}

// The picks "rec" recorded decide a later list that replays them: the two routes meet
// the second choice with equal variables, but they are not the same state.
TEST(ExploreTest, RecordedPicksKeepRoutesApart)
{
    TestGame game;
    withChoiceButtons(game)
        .script("main",
                "*rec\n"
                "*select\n"
                "{朝\n"
                "{夜\n"
                "}\n"
                "*select\n"
                "{歩く\n"
                "{走る\n"
                "}\n"
                "!S151=2\n"
                "*rec\n"
                "*select\n"
                "{朝の結末\n"
                "*go morning\n"
                "{夜の結末\n"
                "*go night\n"
                "}\n"
                ":morning\n"
                "朝だった。\n"
                "\\\n"
                "*go fin\n"
                ":night\n"
                "夜だった。\n"
                "\\\n"
                ":fin\n")
        .write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    ASSERT_EQ(e.run.exitCode, 0) << e.run.out << e.run.err;
    EXPECT_EQ(e.routes["stats"]["merged"], 0) << e.routes.dump();
    const json& main = e.coverage["scripts"]["MAIN"];
    EXPECT_TRUE(main["labels_never_reached"].empty()) << main.dump();
    EXPECT_EQ(main["lines_run"], main["lines"]) << main.dump();
}

// A jump to a label on the last line of a script reads no line after it: the label
// is reached all the same.
TEST(ExploreTest, ALabelAtTheEndOfAScriptIsReachedByItsJump)
{
    for (const char* jump : {"*go last\n", "*if (V001=0) last\n"}) {
        SCOPED_TRACE(jump);
        TestGame game;
        withChoiceButtons(game).script("main", std::string(jump) + "飛ばされる。\n\\\n:last\n").write();
        TempDir outs("explore-out");
        const Explored e = explore(game.dir(), outs.path() / "r");
        ASSERT_EQ(e.run.exitCode, 0) << e.run.out << e.run.err;
        const json& main = e.coverage["scripts"]["MAIN"];
        EXPECT_TRUE(main["labels_never_reached"].empty()) << main.dump();
        EXPECT_EQ(main["lines_never_run"], json::parse("[2,3]"));
    }
}

// Every trace line a script line caused names that line and counts as a fault.
TEST(ExploreTest, TraceLinesOfScriptLinesNameTheirLineAndCount)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"*viewer VIEW_9", "main:2: viewer: no view VIEW_9; nothing happens"},
        {"*movie gone.mpg", "main:2: movie: gone.mpg: no such file in the game folder"},
        {"*movie ../away.mpg", "main:2: movie: ../away.mpg: outside the game folder, not played"},
        {"*gra ANOPIC,1", "main:2: picture 'ANOPIC' not found"},
        {"*se SE_GONE", "main:2: sound 'SE_GONE' not found"},
    };
    for (const auto& [line, trace] : cases) {
        SCOPED_TRACE(line);
        TestGame game;
        withChoiceButtons(game).script("main", "始まり。\n" + line + "\nおしまい。\n\\\n").write();
        TempDir outs("explore-out");
        const Explored e = explore(game.dir(), outs.path() / "r");
        EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
        ASSERT_EQ(e.routes["routes"].size(), 1u) << e.routes.dump();
        const json& route = e.routes["routes"][0];
        ASSERT_EQ(route["trace"].size(), 1u) << route.dump();
        EXPECT_EQ(route["trace"][0]["text"], trace);
        EXPECT_EQ(e.routes["stats"]["failures"], 1);
    }
}

// The choice buttons are optional: a game without them is told once, and no route
// is at fault for it.
TEST(ExploreTest, AbsentOptionalPicturesAreOneWarningNoFault)
{
    TestGame game;
    game.script("main", kRejoin).write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    EXPECT_EQ(e.run.exitCode, 0) << e.run.out << e.run.err;
    for (const json& r : e.routes["routes"]) EXPECT_TRUE(r["trace"].empty()) << r.dump();
    const std::string warning = "warning: optional files absent";
    const size_t at = e.run.out.find(warning);
    ASSERT_NE(at, std::string::npos) << e.run.out;
    EXPECT_EQ(e.run.out.find(warning, at + 1), std::string::npos) << e.run.out;
    EXPECT_NE(e.run.out.find("sys_sw2", at), std::string::npos) << e.run.out;
    const auto absent = e.routes["optional_files_absent"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(absent.begin(), absent.end(), "sys_sw"), absent.end()) << e.routes.dump();
}

// A condition that compares nothing never holds: the ending behind it is never run,
// and the summary names it.
TEST(ExploreTest, EndingsNoRouteReachedAreListed)
{
    TestGame game;
    withChoiceButtons(game)
        .script("main",
                "!F001=1\n"          // 1
                "*if (F001) good\n"  // 2
                "普通の終わり。\n"   // 3
                "\\\n"              // 4
                "*go fin\n"          // 5
                ":good\n"            // 6
                "*gameclr\n"         // 7
                ":fin\n")            // 8
        .write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    EXPECT_EQ(e.coverage["scripts"]["MAIN"]["endings_never_reached"], json::parse("[7]"));
    EXPECT_NE(e.run.out.find("warning: ending never reached: MAIN:7"), std::string::npos) << e.run.out;
    // Named as a route reaching it would name it.
    EXPECT_NE(e.run.out.find("ending never reached: MAIN:7 (*gameclr in MAIN:good)"), std::string::npos) << e.run.out;
    EXPECT_EQ(e.routes["endings"]["never_reached"],
              json::parse(R"([{"name":"*gameclr in MAIN:good","script":"MAIN","line":7}])"));
}

// A roll for the endings below: it plays a moment and ends by itself.
TestGame& withEndRoll(TestGame& game)
{
    return withChoiceButtons(game).script("ED_ROLL", "*RESET\n*WAIT 100\n");
}

// Two endings both back at the title, one cleared and one with a roll; a branch that
// rejoins another; an ending whose routes write a trace line.
TEST(ExploreTest, EndingsAreNamedCountedAndGivenTheirPicks)
{
    TestGame game;
    withEndRoll(game)
        .script("main", "*chain STITLE\n")
        .script("STITLE", "タイトル。\n\\\n*chain story\n")
        .script("story",
                "*select\n"           // 1
                "{森へ\n"             // 2
                "!V001=1\n"           // 3
                "{海へ\n"             // 4
                "!V001=1\n"           // 5
                "{山へ\n"             // 6
                "!V001=2\n"           // 7
                "}\n"                 // 8
                "*select\n"           // 9
                "{良い終わり\n"       // 10
                "*go good\n"          // 11
                "{悪い終わり\n"       // 12
                "*go bad\n"           // 13
                "}\n"                 // 14
                ":good\n"             // 15
                "幸せに暮らした。\n"  // 16
                "\\\n"                // 17
                "*gameclr\n"          // 18
                "*chain STITLE\n"     // 19
                ":bad\n"              // 20
                "*se SE_GONE\n"       // 21
                "一人になった。\n"    // 22
                "\\\n"                // 23
                "*roll ED_ROLL\n"     // 24
                "*chain STITLE\n")    // 25
        .write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
    ASSERT_FALSE(e.routes.is_null()) << e.run.err;
    EXPECT_EQ(endsByPicks(e.routes),
              (std::map<std::string, std::string>{
                  {"1.1", "title"}, {"1.2", "title"}, {"2", "merged"}, {"3.1", "title"}, {"3.2", "title"}}));
    struct Row {
        std::string name, kind;
        int line;
        std::vector<std::string> picks;
        int faults;
    };
    const std::vector<Row> want = {
        {"*gameclr in STORY:good", "gameclr", 18, {"1.1", "3.1"}, 0},
        {"*roll ED_ROLL in STORY:bad", "roll", 24, {"1.2", "3.2"}, 2},
    };
    const json& reached = e.routes["endings"]["reached"];
    ASSERT_EQ(reached.size(), want.size()) << reached.dump();
    const json& names = e.coverage["scripts"]["STORY"]["ending_names"];
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(reached[i]["name"], want[i].name);
        EXPECT_EQ(reached[i]["kind"], want[i].kind);
        EXPECT_EQ(reached[i]["end"], "title");
        EXPECT_EQ(reached[i]["picks"], json(want[i].picks));
        EXPECT_EQ(reached[i]["routes"], want[i].picks.size());
        EXPECT_EQ(reached[i]["with_faults"], want[i].faults);
        // The ending reached is the ending line the script holds, under one name.
        EXPECT_TRUE(
            std::count(names.begin(), names.end(), json({{"line", want[i].line}, {"name", reached[i]["mark"]}})))
            << names.dump();
        for (const json& r : e.routes["routes"])
            if (std::count(want[i].picks.begin(), want[i].picks.end(), r["picks"].get<std::string>()))
                EXPECT_EQ(r["ending"]["name"], want[i].name) << r.dump();
    }
    EXPECT_TRUE(e.routes["endings"]["never_reached"].empty());
    // Endings, merged routes and routes with faults are counted apart.
    EXPECT_EQ(e.routes["stats"]["endings"], 2);
    EXPECT_EQ(e.routes["stats"]["routes_at_endings"], 4);
    EXPECT_EQ(e.routes["stats"]["merged"], 1);
    EXPECT_EQ(e.routes["stats"]["failures"], 2);
    for (const char* line : {"explore: 5 routes (1 merged), 2 endings, 2 with faults",
                             "  ending: *gameclr in STORY:good, back at the title: 2 routes (1.1, 3.1)\n",
                             "  ending: *roll ED_ROLL in STORY:bad, back at the title: 2 routes (1.2, 3.2), 2 with "
                             "faults\n"})
        EXPECT_NE(e.run.out.find(line), std::string::npos) << line << "\n" << e.run.out;
    // The page's table links each ending's routes to their place in the tree.
    const std::string page = readFile(outs.path() / "r" / "report.html");
    const size_t table = page.find("id=\"endings\"");
    ASSERT_NE(table, std::string::npos);
    const size_t tree = page.find("id=\"tree\"");
    for (const char* picks : {"1.1", "1.2", "3.1", "3.2"}) {
        const size_t link = page.find("href=\"#r-" + std::string(picks) + "\"", table);
        EXPECT_LT(link, tree) << picks;
        EXPECT_NE(page.find("id=\"r-" + std::string(picks) + "\"", tree), std::string::npos) << picks;
    }
    EXPECT_NE(page.find("*roll ED_ROLL in STORY:bad"), std::string::npos);
}

struct EndingCase {
    const char* name;
    // Beside a "main" that goes to the title and a title that starts "story".
    std::map<std::string, std::string> scripts;
    const char* end;
    const char* ending;
};

// Each game has one route; its ending is named by what the game did last.
TEST(ExploreTest, AnEndingIsNamedByWhatTheGameDidLast)
{
    const std::vector<EndingCase> cases = {
        {"a clear names the label it stands in",
         {{"story", ":good\n終わり。\n\\\n*gameclr\n*chain STITLE\n"}},
         "title",
         "*gameclr in STORY:good"},
        {"a story that runs out after a clear", {{"story", ":good\n*gameclr\n"}}, "gameclr", "*gameclr in STORY:good"},
        {"a roll without a label", {{"story", "終わり。\n\\\n*roll ED_ROLL\n"}}, "end", "*roll ED_ROLL in STORY"},
        {"a clear wins over a roll after it",
         {{"story", ":good\n*gameclr\n*roll ED_ROLL\n*chain STITLE\n"}},
         "title",
         "*gameclr in STORY:good"},
        {"a clear in a script every ending calls",
         {{"story", ":good\n*call clear\n*chain STITLE\n"}, {"clear", "*gameclr\n"}},
         "title",
         "*gameclr in CLEAR after STORY:good"},
        {"a roll whose entry is missing plays nothing",
         {{"story", ":quiet\n*roll NO_ROLL\n*chain STITLE\n"}},
         "title",
         "STORY:quiet"},
        {"the last label passed",
         {{"story", "*go quiet\n:never\n\\\n:quiet\n静かな終わり。\n\\\n*chain STITLE\n"}},
         "title",
         "STORY:quiet"},
        {"a called script's labels end with it",
         {{"story", ":calm\n*call side\n*chain STITLE\n"}, {"side", ":inner\n寄り道。\n\\\n"}},
         "title",
         "STORY:calm"},
        {"no label: the script", {{"story", "終わり。\n\\\n*exitgame\n"}}, "exit", "STORY"},
        {"what came before the title is not the ending",
         {{"main", ":opening\n*gameclr\n*roll ED_ROLL\n*chain STITLE\n"}, {"story", "終わり。\n\\\n*chain STITLE\n"}},
         "title",
         "STORY"},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        withEndRoll(game).script("STITLE", "*chain story\n");
        if (!c.scripts.count("main")) game.script("main", "*chain STITLE\n");
        for (const auto& [name, text] : c.scripts) game.script(name, text);
        game.write();
        TempDir outs("explore-out");
        const Explored e = explore(game.dir(), outs.path() / "r");
        ASSERT_FALSE(e.routes.is_null()) << e.run.err;
        ASSERT_EQ(e.routes["routes"].size(), 1u) << e.routes.dump();
        const json& route = e.routes["routes"][0];
        EXPECT_EQ(route["end"], c.end) << route.dump();
        EXPECT_EQ(route["ending"]["name"], c.ending) << route.dump();
        EXPECT_EQ(e.routes["stats"]["endings"], 1);
        // A clear or roll is one of the ending lines the scripts hold, under its name.
        const std::string kind = route["ending"]["kind"];
        if (kind == "gameclr" || kind == "roll") {
            const json& names = e.coverage["scripts"][route["ending"]["script"].get<std::string>()]["ending_names"];
            EXPECT_TRUE(std::count(names.begin(), names.end(),
                                   json({{"line", route["ending"]["line"]}, {"name", route["ending"]["mark"]}})))
                << names.dump();
        }
    }
}

struct BadGame {
    const char* name;
    const char* script;  // nullptr: a folder without any game
    std::vector<std::string> options;
    const char* end;  // the end of the first route
};

// Games that must not hold the explorer: each ends in a route record and exit status 1.
TEST(ExploreTest, RoutesThatCannotEndAreReportedAsLimits)
{
    const std::vector<BadGame> cases = {
        {"clicks forever", ":a\nもう一度。\n\\\n*go a\n", {"--route-time", "3"}, "limit"},
        // 100,000 lines a pass under the sanitizers: on a loaded machine one engine second
        // takes minutes, so the real-time limit is set well above it.
        {"loops without a wait", ":b\n*go b\n", {"--route-time", "1", "--route-wall", "1000"}, "limit"},
        {"runs too long in real time", ":b\n*go b\n", {"--route-time", "100000", "--route-wall", "2"}, "hang"},
        {"deeper than allowed",
         ":c\n*select\n{上\n!V001=V001+1\n*go c\n{下\n!V001=V001+100\n*go c\n}\n",
         {"--max-depth", "2"},
         "limit"},
        {"does not start", nullptr, {}, "start-failed"},
    };
    for (const BadGame& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        withChoiceButtons(game);
        if (c.script) game.script("main", c.script);
        game.write();
        TempDir outs("explore-out");
        const Explored e = explore(game.dir(), outs.path() / "r", c.options);
        EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
        ASSERT_FALSE(e.routes.is_null());
        std::set<std::string> ends;
        for (const json& r : e.routes["routes"]) ends.insert(r["end"].get<std::string>());
        EXPECT_TRUE(ends.count(c.end)) << e.routes.dump();
    }
}

TEST(ExploreTest, AThousandOptionsAreCutToWhatTheEngineOffers)
{
    std::string script = "*select\n";
    for (int i = 0; i < 1000; ++i) script += "{道" + std::to_string(i) + "\n!V001=" + std::to_string(i) + "\n";
    script += "}\nおしまい。\n\\\n";
    TestGame game;
    withChoiceButtons(game).script("main", script).write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r", {"--max-routes", "2"});
    ASSERT_FALSE(e.routes.is_null()) << e.run.err;
    ASSERT_EQ(e.routes["choices"].size(), 1u);
    EXPECT_EQ(e.routes["choices"][0]["options"].size(), 32u);
    EXPECT_FALSE(e.routes["pending"].empty());
    EXPECT_NE(e.run.out.find("incomplete: 31 not explored (--max-routes 2)"), std::string::npos) << e.run.out;
}

// A run a bound cut short is never clean: it says how much it left and exits with a
// status of its own. --max-routes bounds the routes started, choices on the way among
// them, however deep the game.
TEST(ExploreTest, ARunCutShortSaysSoAndFails)
{
    const std::string script = binaryChain(30) + "おしまい。\n\\\n";
    TestGame game;
    withChoiceButtons(game).script("main", script).write();
    struct Bound {
        std::vector<std::string> options;
        int runs;  // processes started; 0: not fixed
    };
    for (const Bound& b : std::vector<Bound>{{{"--max-routes", "3"}, 3}, {{"--max-seconds", "1"}, 0}}) {
        SCOPED_TRACE(b.options[0]);
        TempDir outs("explore-out");
        const Explored e = explore(game.dir(), outs.path() / "r", b.options);
        EXPECT_EQ(e.run.exitCode, 3) << e.run.out << e.run.err;
        ASSERT_FALSE(e.routes.is_null()) << e.run.err;
        if (b.runs) EXPECT_EQ(e.routes["stats"]["runs"], b.runs);
        const size_t pending = e.routes["pending"].size();
        EXPECT_GT(pending, 0u);
        EXPECT_NE(e.run.out.find("incomplete: " + std::to_string(pending) + " not explored (" + b.options[0] + " " +
                                 b.options[1] + ")"),
                  std::string::npos)
            << e.run.out;
    }
}

// The flowchart is a choice too: every node a click can take, the children of a
// heading among them, and none whose T flag is not set.
TEST(ExploreTest, FlowchartNodesAreOptions)
{
    TestGame game;
    for (const char* name : {"treelv0", "tree1a", "tree1b", "tree2a", "tree2b"})
        game.entry("vn_gra.vrl", name, packed(solid(200, 40, 0x203040)));
    game.script("main", "!T0001=1\n!T0002=1\n*seltree 0\nおしまい。\n\\\n")
        .script("seltree", "道\n公園,1,scene:park\n分かれ道,1\n 散歩,2,scene:walk\n 帰宅,3,scene:home\nEND\nALLEND\n")
        .script("scene", ":park\n公園。\n\\\n*end\n:walk\n歩いた。\n\\\n*end\n:home\n帰った。\n\\\n*end\n")
        .write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    ASSERT_FALSE(e.routes.is_null()) << e.run.err;
    ASSERT_EQ(e.routes["choices"].size(), 1u) << e.routes.dump();
    EXPECT_EQ(e.routes["choices"][0]["kind"], "flowchart");
    std::map<std::string, json> texts;
    for (const json& r : e.routes["routes"]) texts[r["picks"].get<std::string>()] = r["pick_texts"];
    EXPECT_EQ(texts, (std::map<std::string, json>{{"1", json({"公園"})}, {"2", json({"散歩"})}}));
    for (const json& r : e.routes["routes"]) EXPECT_EQ(r["end"], "end") << r.dump();
    const json& scene = e.coverage["scripts"]["SCENE"];
    EXPECT_EQ(scene["lines_never_run"], json::parse("[10,11,12]"));
    EXPECT_EQ(scene["labels_never_reached"], json::parse(R"([{"label":"home","line":9}])"));
}

TEST(ExploreTest, BadArgumentsAndFoldersAreRefused)
{
    TestGame game;
    game.script("main", "おしまい。\n\\\n").write();
    TempDir outs("explore-out");
    const fs::path out = outs.path() / "r";
    fs::create_directories(out);
    std::ofstream(out / "notes.txt") << "mine\n";
    ProcessResult r = varnel({"--explore", out.string(), game.dir().string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out / "notes.txt"));
    r = varnel({"--explore", out.string(), "--force", game.dir().string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(out / "report.html"));

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--explore", (outs.path() / "x").string(), "--jobs", "0", game.dir().string()},
             {"--explore", (outs.path() / "x").string(), "--route", "1.x", game.dir().string()},
             {"--route", "1", game.dir().string()},
             {"--explore-merge", (outs.path() / "x").string()},
         }) {
        r = varnel(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1] << r.err;
    }
}

// What a report says, without what depends on how the work was shared out (runs,
// times, where the thumbnails were read): two reports of the same game compare equal.
json reportContent(const fs::path& out)
{
    json routes = json::parse(readFile(out / "routes.json"));
    json content = {{"choices", json::array()}, {"routes", json::array()}};
    for (json c : routes["choices"]) {
        c.erase("time_ms");
        content["choices"].push_back(c);
    }
    for (json r : routes["routes"]) {
        r.erase("time_ms");
        content["routes"].push_back(r);
    }
    for (const char* key : {"routes", "choices", "merged", "endings", "failures", "pending"})
        content["stats"][key] = routes["stats"][key];
    content["game_fingerprint"] = routes["game_fingerprint"];
    content["coverage"] = json::parse(readFile(out / "coverage.json"));
    return content;
}

// Explores the game in parts as the manual shows: the prefixes --list-routes gives, each
// with --route, then --explore-merge into OUT.
ProcessResult exploreInParts(const fs::path& game, const fs::path& work, const std::string& split,
                             const fs::path& out)
{
    ProcessResult list = varnel({"--list-routes", "--split", split, "--jobs", "2", game.string()});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> mergeArgs = {"--explore-merge", out.string()};
    std::istringstream in(list.out);
    int n = 0;
    for (std::string prefix; std::getline(in, prefix);) {
        const fs::path part = work / ("part" + std::to_string(n++));
        ProcessResult r = varnel({"--explore", part.string(), "--route", prefix, "--jobs", "1", game.string()});
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << prefix << r.out << r.err;
        mergeArgs.push_back(part.string());
    }
    EXPECT_GE(n, 2) << list.out;
    return varnel(mergeArgs);
}

// Three levels of choices: the first two options of the first choice rejoin, one route
// has a fault of its own, and a line before the first choice writes a trace line that
// every route passes.
const std::string kPartsGame = "*gra AMISSING,1\n" + kRejoiningChoice +
    "*select\n"
    "{右\n"
    "!V002=1\n"
    "{左\n"
    "!V002=2\n"
    "}\n"
    "*select\n"
    "{上\n"
    "*if (V001=2) oops\n"
    "{下\n"
    "}\n"
    "おしまい。\n"
    "\\\n"
    "*go fin\n"
    ":oops\n"
    "*gra BROKEN,1\n"
    ":fin\n";

// Played in parts and joined, the game is reported as one run reports it: the choices
// above the split, one tree, every option offered, the same routes, merges, faults and
// lines run.
TEST(ExploreTest, PartsPlayedApartJoinIntoOneReport)
{
    TestGame game;
    withChoiceButtons(game).script("main", kPartsGame).write();
    TempDir outs("explore-out");
    const Explored one = explore(game.dir(), outs.path() / "one");
    ASSERT_EQ(one.run.exitCode, 1) << one.run.out << one.run.err;
    ASSERT_EQ(one.routes["stats"]["merged"], 1) << one.routes.dump();

    for (const char* split : {"2", "4", "7"}) {
        SCOPED_TRACE(std::string("--split ") + split);
        const fs::path work = outs.path() / (std::string("parts") + split), joined = work / "all";
        const ProcessResult r = exploreInParts(game.dir(), work, split, joined);
        ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
        const json want = reportContent(outs.path() / "one"), got = reportContent(joined);
        for (const char* key : {"choices", "routes", "stats", "coverage", "game_fingerprint"})
            EXPECT_EQ(got[key], want[key]) << key << "\n" << got[key].dump(1) << "\n" << want[key].dump(1);
        // The summary says the same, the folder aside.
        EXPECT_EQ(r.out.substr(0, r.out.find("; report in")), one.run.out.substr(0, one.run.out.find("; report in")));
        const std::string after = r.out.substr(r.out.find('\n'));
        EXPECT_EQ(after, withoutMemoryLine(one.run.out.substr(one.run.out.find('\n'))));
        // One tree, from the first choice.
        const std::string page = readFile(joined / "report.html");
        EXPECT_NE(page.find("id=\"c--\""), std::string::npos);
        EXPECT_EQ(page.find("After the picks"), std::string::npos);
        EXPECT_TRUE(want["coverage"]["scripts"]["MAIN"]["options_never_offered"].empty());
    }

    // A damaged part is refused with its file named, and nothing is written.
    const fs::path part0 = outs.path() / "parts2" / "part0";
    std::ofstream(part0 / "routes.json") << "{\"routes\": [";
    ProcessResult damaged = varnel({"--explore-merge", (outs.path() / "again").string(), part0.string()});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_NE(damaged.err.find((part0 / "routes.json").string()), std::string::npos) << damaged.err;
    EXPECT_FALSE(fs::exists(outs.path() / "again" / "report.html"));
}

// Parts of another game, or of another build of the same game, are refused with the
// part named, and nothing is written.
TEST(ExploreTest, PartsOfAnotherGameOrVersionAreRefused)
{
    auto makeGame = [](TestGame& game, const std::string& script, uint32_t colour) {
        withChoiceButtons(game).script("main", script).entry("vn_gra.vrl", "bg01", packed(solid(8, 8, colour))).write();
    };
    TestGame base;
    makeGame(base, kRejoin, 0x102030);
    TempDir outs("explore-out");
    const fs::path first = outs.path() / "first";
    ASSERT_EQ(explore(base.dir(), first, {"--route", "1"}).run.exitCode, 0);

    struct Other {
        const char* name;
        std::string script;
        uint32_t colour;
        std::vector<std::string> options;
        const char* says;
    };
    const std::vector<Other> cases = {
        {"another game", "*select\n{はい\n{いいえ\n}\n", 0x102030, {}, "other archives"},
        {"a script changed", std::string(kRejoin) + "続き。\n\\\n", 0x102030, {}, "other archives"},
        {"a picture changed", kRejoin, 0x102031, {}, "other archives"},
        {"explored without merging", kRejoin, 0x102030, {"--no-merge"}, "--no-merge"},
    };
    for (const Other& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame other;
        makeGame(other, c.script, c.colour);
        const fs::path part = outs.path() / "other";
        fs::remove_all(part);
        std::vector<std::string> options = {"--route", "2"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const Explored e = explore(c.options.empty() ? other.dir() : base.dir(), part, options);
        ASSERT_FALSE(e.routes.is_null()) << e.run.err;
        const fs::path joined = outs.path() / "joined";
        ProcessResult r = varnel({"--explore-merge", joined.string(), first.string(), part.string()});
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("cannot join " + part.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(joined / "report.html"));
    }
    // The same game explored in another part joins.
    const fs::path second = outs.path() / "second";
    ASSERT_EQ(explore(base.dir(), second, {"--route", "3"}).run.exitCode, 0);
    ProcessResult r = varnel({"--explore-merge", (outs.path() / "ok").string(), first.string(), second.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// A trace line written before the first choice is listed once, at that choice, not
// again with every route that passed it; each of those routes still counts as one
// with a fault.
TEST(ExploreTest, ATraceLineOnTheWayIsListedOnce)
{
    TestGame game;
    withChoiceButtons(game).script("main", std::string("*gra AMISSING,1\n") + kRejoin).write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
    const std::string text = "main:1: picture 'AMISSING' not found";
    int listed = 0;
    for (const char* key : {"choices", "routes"})
        for (const json& item : e.routes[key])
            for (const json& t : item["trace"]) listed += t["text"] == text;
    EXPECT_EQ(listed, 1) << e.routes.dump();
    EXPECT_EQ(e.routes["choices"][0]["picks"], "-");
    EXPECT_EQ(e.routes["choices"][0]["trace"][0]["text"], text);
    for (const json& r : e.routes["routes"]) {
        EXPECT_TRUE(r["trace"].empty()) << r.dump();
        EXPECT_EQ(r["trace_above"], 1) << r.dump();
    }
    // Every route passed the line: all of them have a fault, and the summary names
    // the line once.
    EXPECT_EQ(e.routes["stats"]["failures"], e.routes["routes"].size());
    const size_t at = e.run.out.find(text);
    ASSERT_NE(at, std::string::npos) << e.run.out;
    EXPECT_EQ(e.run.out.find(text, at + 1), std::string::npos) << e.run.out;
    const std::string page = readFile(outs.path() / "r" / "report.html");
    EXPECT_NE(page.find("href=\"#t--\""), std::string::npos);
}

// A part's files name pictures and folders by its picks: a part that names anything
// but its own numbered thumbnails is refused, and nothing is written or read outside.
TEST(ExploreTest, APartNamingFilesOutsideItselfIsRefused)
{
    TestGame game;
    withChoiceButtons(game).script("main", kRejoin).write();
    TempDir outs("explore-out");
    const fs::path part = outs.path() / "part";
    ASSERT_EQ(explore(game.dir(), part).run.exitCode, 0);
    const json good = json::parse(readFile(part / "routes.json"));
    ASSERT_FALSE(good["choices"].empty());
    ASSERT_FALSE(good["choices"][0]["thumb"].get<std::string>().empty());
    std::ofstream(outs.path() / "secret.txt") << "not for the page\n";

    struct Tamper {
        const char* name;
        std::function<void(json&)> change;
        std::function<void(const fs::path&)> files;  // to the part's folder, or empty
    };
    const std::vector<Tamper> cases = {
        {"route picks leading out", [](json& r) { r["routes"][0]["picks"] = "../../X"; }, {}},
        {"choice picks leading out", [](json& r) { r["choices"][0]["picks"] = "../X"; }, {}},
        {"pending picks", [](json& r) { r["pending"] = json({"1/2"}); }, {}},
        {"merged into a path", [](json& r) { r["routes"][0]["merged_into"] = "/tmp"; }, {}},
        {"absolute thumbnail",
         [&](json& r) { r["choices"][0]["thumb"] = (outs.path() / "secret.txt").string(); },
         {}},
        {"thumbnail leading out", [](json& r) { r["choices"][0]["thumb"] = "thumbs/../../secret.txt"; }, {}},
        {"extras counts out of range",
         [](json& r) {
             r["extras"]["explored"] = true;
             r["extras"]["screens"] = json::parse(R"([{"kind":"gallery","name":"VIEW_1","unit":"pictures",)"
                                                  R"("line":1,"total":2147483647,"reached":0,"missing":[]}])");
         },
         {}},
        {"thumbnail linked out",
         [](json&) {},
         [&](const fs::path& dir) {
             const fs::path thumb = dir / good["choices"][0]["thumb"].get<std::string>();
             fs::remove(thumb);
             fs::create_symlink(outs.path() / "secret.txt", thumb);
         }},
    };
    for (const Tamper& t : cases) {
        SCOPED_TRACE(t.name);
        const fs::path bad = outs.path() / "bad";
        fs::remove_all(bad);
        fs::copy(part, bad, fs::copy_options::recursive);
        json routes = good;
        t.change(routes);
        std::ofstream(bad / "routes.json") << routes.dump();
        if (t.files) t.files(bad);
        const fs::path joined = outs.path() / "joined";
        fs::remove_all(joined);
        ProcessResult r = varnel({"--explore-merge", joined.string(), bad.string()});
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find((bad / "routes.json").string()), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(joined / "report.html"));
        EXPECT_FALSE(fs::exists(outs.path() / "X"));
    }
}

// The route prefixes come in the order of their numbers; a folder that is no game is
// refused with the reason, by the listing as by the explorer's summary.
TEST(ExploreTest, ListingSortsByNumberAndAGameThatDoesNotStartSaysWhy)
{
    std::string script = "*select\n";
    for (int i = 1; i <= 12; ++i) script += "{道" + std::to_string(i) + "\n!V001=" + std::to_string(i) + "\n";
    script += "}\nおしまい。\n\\\n";
    TestGame game;
    withChoiceButtons(game).script("main", script).write();
    ProcessResult list = varnel({"--list-routes", "--split", "12", game.dir().string()});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::string want;
    for (int i = 1; i <= 12; ++i) want += std::to_string(i) + "\n";
    EXPECT_EQ(list.out, want);

    TempDir nothing("explore-nogame");
    list = varnel({"--list-routes", nothing.path().string()});
    EXPECT_EQ(list.exitCode, 2) << list.out;
    EXPECT_NE(list.err.find("the game did not start"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("ゲームデータを読み込めません"), std::string::npos) << list.err;
    EXPECT_EQ(list.out, "");
    TempDir outs("explore-out");
    const Explored e = explore(nothing.path(), outs.path() / "r");
    EXPECT_EQ(e.run.exitCode, 1);
    EXPECT_NE(e.run.out.find("ゲームデータを読み込めません"), std::string::npos) << e.run.out;
}

// The processes whose command line names `text` (the game folder of one test): the
// explorer, its routes and their copies all do.
std::vector<pid_t> processesNaming(const std::string& text)
{
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = readFile(entry.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

// Stopped by a signal, the explorer ends the routes playing and leaves neither its
// work folder nor a half report behind. Killed outright, it leaves no process and no
// work folder either: its routes die with it, and a watcher removes the folder.
TEST(ExploreTest, ASignalStopsTheRunAndCleansUp)
{
    const std::string script = binaryChain(30);
    TestGame game;
    withChoiceButtons(game).script("main", script).write();
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir outs("explore-out"), tmp("explore-tmp"), runtime("explore-rt"), config("explore-cfg");
        const fs::path out = outs.path() / "r";
        const std::vector<std::string> argv = {
            binaryPath("varnel"), "--config-dir", config.path().string(), "--explore", out.string(), "--jobs", "2",
            game.dir().string()};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.path().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // Until routes are playing: the work folder holds a route's folder.
        for (int i = 0; i < 600; ++i) {
            bool playing = false;
            for (const auto& work : fs::directory_iterator(tmp.path())) playing = playing || !fs::is_empty(work.path());
            if (playing && fs::exists(out / "thumbs")) break;
            ::usleep(20000);
        }
        EXPECT_GT(processesNaming(game.dir().string()).size(), 2u);
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (signal == SIGTERM) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
            EXPECT_TRUE(fs::is_empty(tmp.path()));
            EXPECT_FALSE(fs::exists(out));
        }
        // Gone within moments, the processes and the work folder.
        for (int i = 0; i < 250 && !(processesNaming(game.dir().string()).empty() && fs::is_empty(tmp.path())); ++i)
            ::usleep(20000);
        EXPECT_EQ(processesNaming(game.dir().string()), std::vector<pid_t>{});
        EXPECT_TRUE(fs::is_empty(tmp.path()));
    }
}

// What one exploration wrote, each file as its bytes, without what differs between two
// runs by nature: the wall times (the statistics of routes.json and the page's last
// line), the memory line of the summary and the folder it names.
std::map<std::string, std::string> exploredFiles(const Explored& e, const fs::path& out)
{
    std::map<std::string, std::string> files;
    json routes = e.routes;
    if (routes.is_object() && routes.contains("stats"))
        for (const char* key : {"wall_ms", "route_wall_ms", "replay_wall_ms"}) routes["stats"].erase(key);
    files["routes.json"] = routes.dump(1);
    files["coverage.json"] = readFile(out / "coverage.json");
    static const std::regex kTimes("<p><small>[0-9]+ runs in [^<]*</small></p>");
    files["report.html"] = std::regex_replace(readFile(out / "report.html"), kTimes, "");
    std::string summary = withoutMemoryLine(e.run.out);
    for (size_t at; (at = summary.find(out.string())) != std::string::npos;)
        summary.replace(at, out.string().size(), "OUT");
    files["summary"] = summary;
    files["exit"] = std::to_string(e.run.exitCode);
    std::error_code ec;
    if (fs::is_directory(out / "thumbs", ec))
        for (const auto& thumb : fs::directory_iterator(out / "thumbs"))
            files["thumbs/" + thumb.path().filename().string()] = readFile(thumb.path());
    return files;
}

// Routes copied at their choices report byte for byte what routes replayed from the
// start report: the same routes, merges, endings, faults, lines run and pictures.
TEST(ExploreTest, CopiedRoutesReportWhatReplayedRoutesReport)
{
    struct Case {
        const char* name;
        std::string script;  // empty: the demo
        std::vector<std::string> options;
    };
    // A loop that clicks on for ever: a limit in engine time, the same on every run.
    const std::string deadEnd = "*select\n{行く\n*gra ANOPIC,1\n:a\nもう一度。\n\\\n*go a\n{残る\n}\nおしまい。\n\\\n";
    const std::vector<Case> cases = {
        {"rejoining branches", kRejoin, {}},
        {"rejoining branches, every branch", kRejoin, {"--no-merge"}},
        {"a chain of choices", binaryChain(3) + "おしまい。\n\\\n", {"--jobs", "1"}},
        {"faults at three levels", kPartsGame, {}},
        {"faults at three levels, one part", kPartsGame, {"--route", "3"}},
        {"cut short", binaryChain(6), {"--max-routes", "5"}},
        {"a loop and a limit", deadEnd, {"--route-time", "2"}},
        {"the demo", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        fs::path dir = game.dir();
        if (c.script.empty()) {
            dir = fs::path(VARNEL_BINARY_DIR) / "game";
            if (!fs::exists(dir / "vn_data.vrl")) continue;  // the demo is not built
        } else {
            withChoiceButtons(game).script("main", c.script).write();
        }
        TempDir outs("explore-out");
        const Explored copied = explore(dir, outs.path() / "r", c.options);
        std::vector<std::string> replayOptions = c.options;
        replayOptions.push_back("--replay");
        const Explored replayed = explore(dir, outs.path() / "p", replayOptions);
        ASSERT_FALSE(copied.routes.is_null()) << copied.run.out << copied.run.err;
        const auto a = exploredFiles(copied, outs.path() / "r"), b = exploredFiles(replayed, outs.path() / "p");
        EXPECT_EQ(a.size(), b.size());
        for (const auto& [name, bytes] : a) {
            auto other = b.find(name);
            ASSERT_NE(other, b.end()) << name;
            EXPECT_TRUE(bytes == other->second) << name << "\n" << bytes << "\n---- replayed:\n" << other->second;
        }
        EXPECT_NE(copied.run.out.find("  memory: at most "), std::string::npos) << copied.run.out;
    }
}

// A copy that crashes or hangs is its own route's fault: its paused parent and the
// copies beside it play on. A copy that writes the global data and the settings
// writes them into folders of its own: the next copy of the same choice starts from
// what the choice held, not from what its sibling wrote.
TEST(ExploreTest, ACopyFailsAndSavesOnItsOwn)
{
    TestGame game;
    withChoiceButtons(game)
        .script("main",
                "*select\n"
                "{一\n"
                "!E005=1\n"
                "*gameclr\n"  // the clear counter and the global data, with E005
                "!E005=0\n"
                "{二\n"
                "*gameclr\n"  // a sibling that read them would count 2 and have E005
                "{三\n"
                ":b\n"
                "*go b\n"
                "{四\n"
                "}\n"
                "*select\n"
                "{右\n"
                "{左\n"
                "}\n"
                "おしまい。\n"
                "\\\n")
        .write();
    // "4" is copied from the first route, "1.2" from a copy (made by a single fork).
    ::setenv("VARNEL_EXPLORE_CRASH_AT", "4,1.2", 1);
    TempDir outs("explore-out");
    for (const char* mode : {"copied", "replayed"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> options = {"--jobs", "1", "--route-wall", "3", "--route-time", "100000"};
        if (std::string(mode) == "replayed") options.push_back("--replay");
        const Explored e = explore(game.dir(), outs.path() / mode, options);
        EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
        EXPECT_EQ(endsByPicks(e.routes),
                  (std::map<std::string, std::string>{
                      {"1.1", "gameclr"}, {"1.2", "crash"}, {"2", "merged"}, {"3", "hang"}, {"4", "crash"}}))
            << e.routes.dump(1);
        for (const json& r : e.routes["routes"])
            if (r["end"] == "crash")
                EXPECT_NE(r["detail"].get<std::string>().find("killed by signal Aborted"), std::string::npos)
                    << r.dump();
    }
    ::unsetenv("VARNEL_EXPLORE_CRASH_AT");
}

// On a terminal the progress line says how far the run is, faults among it, even
// before any route has ended.
TEST(ExploreTest, TheProgressLineCountsRunsQueuedAndFaults)
{
    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give the run a terminal";
    TestGame game;
    // Routes enough that the run outlasts a few refreshes of the line, however fast.
    withChoiceButtons(game).script("main", "*gra ANOPIC,1\n" + binaryChain(6)).write();
    TempDir outs("explore-out"), runtime("explore-rt"), config("explore-cfg");
    const std::string command = "XDG_RUNTIME_DIR=" + runtime.path().string() + " " + binaryPath("varnel") +
                                " --config-dir " + config.path().string() + " --explore " +
                                (outs.path() / "r").string() + " --jobs 1 " + game.dir().string();
    FILE* pipe = ::popen(("/usr/bin/script -qec '" + command + "' /dev/null 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
    static const std::regex kLine(
        R"(explore: ([0-9]+) runs started, [0-9]+ routes done, [0-9]+ queued, [0-9]+ playing, [0-9]+ merged, )"
        R"([0-9]+ endings, ([0-9]+) with faults)");
    int lines = 0, faults = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kLine); it != std::sregex_iterator(); ++it) {
        ++lines;
        faults = std::max(faults, std::stoi((*it)[2].str()));
    }
    EXPECT_GT(lines, 0) << text;
    EXPECT_GT(faults, 0) << text;
}

// The page puts the faults first, each linked to its route and trace; the tree folds
// and, however deep, indents only its first levels.
TEST(ExploreTest, TheReportShowsFaultsFirstAndKeepsADeepTreeOnThePage)
{
    std::string script;
    for (int i = 1; i <= 12; ++i) {
        char set[16];
        std::snprintf(set, sizeof set, "!V%03d=1", i);
        script += std::string("*select\n{進む\n") + set + "\n{やめる\n*go fin\n}\n";
    }
    script += "*gra ANOPIC,1\n:fin\n";
    TestGame game;
    withChoiceButtons(game).script("main", script).write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
    const std::string page = readFile(outs.path() / "r" / "report.html");
    const std::string deepest = "1.1.1.1.1.1.1.1.1.1.1.1";
    const size_t faults = page.find("id=\"faults\"");
    ASSERT_NE(faults, std::string::npos);
    EXPECT_LT(faults, page.find("Tree of choices"));
    EXPECT_LT(faults, page.find("href=\"#r-" + deepest + "\""));
    EXPECT_LT(faults, page.find("href=\"#t-" + deepest + "\""));
    EXPECT_LT(page.find("href=\"#t-" + deepest + "\""), page.find("id=\"endings\""));
    EXPECT_NE(page.find("<details"), std::string::npos);
    // Indented lists never nest deeper than the first levels.
    static const std::regex kList(R"(<ul class="tree( deep)?">|</ul>)");
    std::vector<bool> open;
    int most = 0;
    bool deep = false;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), kList); it != std::sregex_iterator(); ++it) {
        if ((*it)[0].str() == "</ul>") {
            if (!open.empty()) open.pop_back();
            continue;
        }
        open.push_back(!(*it)[1].matched);
        deep = deep || (*it)[1].matched;
        most = std::max(most, static_cast<int>(std::count(open.begin(), open.end(), true)));
    }
    EXPECT_TRUE(deep);
    EXPECT_LE(most, 8);
}

// The screens the extras phase opened, by kind and name.
std::map<std::string, json> extrasScreens(const json& routes)
{
    std::map<std::string, json> out;
    for (const json& s : routes.at("extras").at("screens"))
        out[s.at("kind").get<std::string>() + " " + s.at("name").get<std::string>()] = s;
    return out;
}

// A gallery of three pictures; the first choice shows the first or the second, and
// `after` runs after it, before the gallery opens.
void galleryGame(TestGame& game, const std::string& after)
{
    withChoiceButtons(game);
    for (const char* picture : {"A_ONE", "A_TWO", "A_THREE", "PAGE_N", "PAGE_H"})
        game.entry("vn_gra.vrl", picture, packed(solid(160, 120, 0x336699)));
    game.script("view",
                ":VIEW_1\n{\nTYPE:0\nGRA:PAGE_N,PAGE_H\nSET:1\nEXIT:40,520,180,570\n"
                "1:60,120\n2:320,120\n3:580,120\n}\n{\n1:A_ONE\n2:A_TWO\n3:A_THREE\n}\n")
        .script("main", "*select\n{一\n*gra A_ONE,1\n{二\n*gra A_TWO,1\n}\n" + after +
                            "おしまい。\n\\\n*viewer VIEW_1\n")
        .write();
}

// A gallery of three pictures; each route shows one or two of them. With the routes'
// flags joined, what no route showed is named and keeps the gallery below 100 %.
TEST(ExploreTest, TheGalleryIsOpenedWithEveryRoutesFlags)
{
    struct Case {
        const char* name;
        const char* after;  // the story after the choice
        int reached;
        int percent;
        int status;
    };
    const std::vector<Case> cases = {
        {"two of three", "", 2, 67, 1},
        {"all three", "*gra A_THREE,1\n", 3, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        galleryGame(game, c.after);
        TempDir outs("explore-out");
        const Explored e = explore(game.dir(), outs.path() / "r");
        EXPECT_EQ(e.run.exitCode, c.status) << e.run.out << e.run.err;
        ASSERT_TRUE(e.routes.contains("extras")) << e.routes.dump();
        EXPECT_TRUE(e.routes["extras"]["explored"].get<bool>()) << e.routes["extras"].dump();
        EXPECT_TRUE(e.routes["extras"]["trace"].empty()) << e.routes["extras"].dump();
        for (const json& r : e.routes["routes"]) EXPECT_TRUE(r["trace"].empty()) << r.dump();
        const auto screens = extrasScreens(e.routes);
        ASSERT_EQ(screens.size(), 1u) << e.routes["extras"].dump();
        const json& gallery = screens.at("gallery VIEW_1");
        EXPECT_EQ(gallery["total"], 3);
        EXPECT_EQ(gallery["reached"], c.reached);
        EXPECT_EQ(gallery["percent"], c.percent);
        EXPECT_EQ(gallery["finding"], c.reached < 3);
        const std::string page = readFile(outs.path() / "r" / "report.html");
        EXPECT_NE(page.find(std::to_string(c.percent) + " % (" + std::to_string(c.reached) + " of 3 pictures"),
                  std::string::npos);
        if (c.reached < 3) {
            ASSERT_EQ(gallery["missing"].size(), 1u);
            EXPECT_EQ(gallery["missing"][0]["key"], "set 1 item 3");
            EXPECT_EQ(gallery["missing"][0]["text"], "A_THREE");
            // The page's own digits round down.
            EXPECT_EQ(gallery["counter"], 66);
            EXPECT_NE(e.run.out.find("finding: gallery VIEW_1 can never reach 100 %"), std::string::npos)
                << e.run.out;
            EXPECT_NE(e.run.out.find("finding: gallery VIEW_1 never unlocked: set 1 item 3 (view:14): A_THREE"),
                      std::string::npos)
                << e.run.out;
            EXPECT_NE(page.find("A_THREE"), std::string::npos);
        } else {
            EXPECT_TRUE(gallery["missing"].empty());
            EXPECT_EQ(e.run.out.find("finding"), std::string::npos) << e.run.out;
        }
    }
}

// A run a bound cut short may not have played the route that unlocks a picture: what
// is below 100 % is a warning there, and the run keeps its own status.
TEST(ExploreTest, ARunCutShortWarnsOfTheExtrasItDidNotComplete)
{
    TestGame game;
    galleryGame(game, "");
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r", {"--max-routes", "1"});
    EXPECT_EQ(e.run.exitCode, 3) << e.run.out << e.run.err;
    EXPECT_EQ(extrasScreens(e.routes).at("gallery VIEW_1")["reached"], 0) << e.routes["extras"].dump();
    EXPECT_NE(e.run.out.find("warning: gallery VIEW_1 below 100 % in the routes played"), std::string::npos)
        << e.run.out;
    EXPECT_EQ(e.run.out.find("finding"), std::string::npos) << e.run.out;
}

// Every page of a view is drawn in the extras: a page picture the game lacks on its
// second page, which no route turns to, is a fault of the extras.
TEST(ExploreTest, APagePictureMissingInTheExtrasIsAFault)
{
    TestGame game;
    withChoiceButtons(game);
    for (const char* picture : {"A_ONE", "PAGE_N", "PAGE_H"})
        game.entry("vn_gra.vrl", picture, packed(solid(160, 120, 0x336699)));
    game.script("view",
                ":VIEW_1\n{\nTYPE:0\nGRA:PAGE_N,PAGE_H\nSET:2\nEXIT:40,520,180,570\n1:60,120\n}\n"
                "{\n1:A_ONE\n}\n{\nGRA:PAGE_GONE,PAGE_H\n1:A_ONE\n}\n")
        .script("main", "*gra A_ONE,1\n*viewer VIEW_1\n")
        .write();
    TempDir outs("explore-out");
    const Explored e = explore(game.dir(), outs.path() / "r");
    EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
    for (const json& r : e.routes["routes"]) EXPECT_TRUE(r["trace"].empty()) << r.dump();
    EXPECT_EQ(e.routes["stats"]["failures"], 0);
    EXPECT_EQ(e.routes["extras"]["trace"], json({"picture 'PAGE_GONE' not found"})) << e.routes["extras"].dump();
    EXPECT_EQ(extrasScreens(e.routes).at("gallery VIEW_1")["percent"], 100);
    EXPECT_NE(e.run.out.find("  extras: picture 'PAGE_GONE' not found"), std::string::npos) << e.run.out;
}

// Parts each open the extras with their own routes' flags; joined, an item is missing
// only when no part unlocked it.
TEST(ExploreTest, JoinedPartsCountWhatAnyPartUnlocked)
{
    TestGame game;
    galleryGame(game, "");
    TempDir outs("explore-out");
    std::vector<std::string> mergeArgs = {"--explore-merge", (outs.path() / "all").string()};
    for (const char* prefix : {"1", "2"}) {
        const fs::path part = outs.path() / (std::string("part") + prefix);
        const Explored e = explore(game.dir(), part, {"--route", prefix});
        EXPECT_EQ(e.run.exitCode, 1) << e.run.out << e.run.err;
        EXPECT_EQ(extrasScreens(e.routes).at("gallery VIEW_1")["reached"], 1) << e.routes["extras"].dump();
        mergeArgs.push_back(part.string());
    }
    const ProcessResult joined = varnel(mergeArgs);
    EXPECT_EQ(joined.exitCode, 1) << joined.out << joined.err;
    const json routes = json::parse(readFile(outs.path() / "all" / "routes.json"));
    const json gallery = extrasScreens(routes).at("gallery VIEW_1");
    EXPECT_EQ(gallery["reached"], 2) << gallery.dump();
    ASSERT_EQ(gallery["missing"].size(), 1u) << gallery.dump();
    EXPECT_EQ(gallery["missing"][0]["text"], "A_THREE");
    EXPECT_NE(joined.out.find("finding: gallery VIEW_1 never unlocked: set 1 item 3 (view:14): A_THREE"),
              std::string::npos)
        << joined.out;
}

// The recollection screen and the flowchart, opened with the joined flags: a scene no
// route loaded is a finding; a flowchart node never lit is a warning, since its T flag
// belongs to one playthrough and a route ends at the return to the title.
TEST(ExploreTest, RecollectionScenesAndFlowchartNodesNoRouteUnlockedAreNamed)
{
    struct Case {
        const char* name;
        const char* scenes;  // the scenes the story plays
        int reached;
        int status;
    };
    const std::vector<Case> cases = {
        {"one scene never played", "*call scene1\n", 1, 1},
        {"every scene played", "*call scene1\n*call scene2\n", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        withChoiceButtons(game);
        for (const char* name : {"treelv0", "tree1a", "tree1b", "tree2a", "tree2b"})
            game.entry("vn_gra.vrl", name, packed(solid(200, 40, 0x203040)));
        game.entry("vn_gra.vrl", "ss_kaiso", packed(solid(800, 600, 0x102030)))
            .entry("vn_gra.vrl", "ss_kaiso2", packed(solid(800, 600, 0x203040)))
            .entry("vn_gra.vrl", "ss_kaiso_p", packed(solid(40, 46, 0x304050)));
        game.script("sys_flashbak", "春\n:春\n*見出し\n場面一,scene1\n場面二,scene2\n:END\n")
            .script("seltree", "道\n公園,1,scene1\n家,2,scene2\nEND\nALLEND\n")
            .script("scene1", "一つ目。\n\\\n*end\n")
            .script("scene2", "二つ目。\n\\\n*end\n")
            // Offered by the game, though this story never shows it.
            .script("flow", "*seltree 0\n")
            .script("main", std::string("!T0001=1\n") + c.scenes + "*kaisou\n")
            .write();
        TempDir outs("explore-out");
        const Explored e = explore(game.dir(), outs.path() / "r");
        EXPECT_EQ(e.run.exitCode, c.status) << e.run.out << e.run.err;
        ASSERT_TRUE(e.routes.contains("extras")) << e.routes.dump();
        EXPECT_TRUE(e.routes["extras"]["trace"].empty()) << e.routes["extras"].dump();
        const auto screens = extrasScreens(e.routes);
        ASSERT_TRUE(screens.count("recollection sys_flashbak")) << e.routes["extras"].dump();
        const json& recollection = screens.at("recollection sys_flashbak");
        EXPECT_EQ(recollection["total"], 2);
        EXPECT_EQ(recollection["reached"], c.reached);
        EXPECT_EQ(recollection["finding"], c.reached < 2);
        if (c.reached < 2) {
            ASSERT_EQ(recollection["missing"].size(), 1u);
            EXPECT_EQ(recollection["missing"][0]["text"], "場面二 (SCENE2)");
            EXPECT_EQ(recollection["missing"][0]["line"], 5);
            EXPECT_NE(e.run.out.find("finding: recollection scene never unlocked: entry 3 (sys_flashbak:5): 場面二"),
                      std::string::npos)
                << e.run.out;
        }
        ASSERT_TRUE(screens.count("flowchart tree 0")) << e.routes["extras"].dump();
        const json& flow = screens.at("flowchart tree 0");
        EXPECT_EQ(flow["total"], 2);
        EXPECT_EQ(flow["reached"], 1);
        EXPECT_FALSE(flow["finding"].get<bool>());
        ASSERT_EQ(flow["missing"].size(), 1u);
        EXPECT_EQ(flow["missing"][0]["text"], "家 (T0002)");
        EXPECT_NE(e.run.out.find("warning: flowchart tree 0 node never lit: node 2 (seltree:3): 家 (T0002)"),
                  std::string::npos)
            << e.run.out;
    }
}

// Lines of the demo no route of one sitting can run, as listed in docs/exploring.md:
// what opens only on a second sitting (the third option of the park, the flowchart and
// its scenes), what the extras offer before the story is read once, the scenes played
// from the recollection menu and the return from it.
const std::map<std::string, std::vector<int>> kDemoUnreachable = {
    {"EXTRAS", {20}},
    {"FLOWCHART_DEMO", {4, 5, 6, 7, 8}},
    {"FLOW_REPLAY", {3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 23}},
    {"K_CHOICE_DEMO", {2, 3, 4, 5, 6}},
    {"K_EFFECTS_DEMO", {2, 3, 4, 5, 6}},
    {"K_READING_DEMO", {2, 3, 4, 5, 6}},
    {"K_SAVE_DEMO", {2, 3, 4, 5, 6}},
    {"K_SOUND_DEMO", {2, 3, 4, 5, 6}},
    {"K_TEXT_DEMO", {2, 3, 4, 5, 6}},
    {"K_TRANSITIONS", {2, 3, 4, 5, 6}},
    {"RECOLLECTION_DEMO", {6}},
    {"STITLE", {34, 37}},
};

TEST(ExploreTest, TheDemoIsExploredWithoutAFault)
{
    const fs::path demo = fs::path(VARNEL_BINARY_DIR) / "game";
    if (!fs::exists(demo / "vn_data.vrl")) GTEST_SKIP() << "the demo game is not built (make demo)";
    TempDir outs("explore-demo");
    const Explored e = explore(demo, outs.path() / "r");
    ASSERT_EQ(e.run.exitCode, 0) << e.run.out << e.run.err;
    std::set<std::pair<std::string, std::string>> endings;
    for (const json& r : e.routes["routes"]) {
        EXPECT_TRUE(r["trace"].empty()) << r.dump();
        if (r["end"] != "merged")
            endings.insert({r["end"].get<std::string>(), r["pick_texts"].back().get<std::string>()});
    }
    // Every way the demo can end in one sitting: back at the title from the park (its
    // second visit too) and the extras, the gallery and the recollection menu, and leaving.
    for (const auto& ending : std::vector<std::pair<std::string, std::string>>{
             {"title", "タイトルに戻る"},
             {"screen", "ギャラリー（絵・場面・音楽）"},
             {"screen", "回想モード（場面の再生と再生リスト）"},
             {"exit", "終了"},
         })
        EXPECT_TRUE(endings.count(ending)) << ending.first << " " << ending.second;
    EXPECT_GE(e.routes["stats"]["merged"].get<int>(), 1);
    // Its endings by name: the park's, the tour's with its staff roll, the extras' way
    // back, leaving from the title; the extras screens and merged routes are none.
    std::set<std::pair<std::string, std::string>> named;
    for (const json& row : e.routes["endings"]["reached"])
        named.insert({row["name"].get<std::string>(), row["end"].get<std::string>()});
    EXPECT_EQ(named, (std::set<std::pair<std::string, std::string>>{{"CHOICE_DEMO", "title"},
                                                                    {"*roll staff_roll in ENDING_DEMO", "title"},
                                                                    {"EXTRAS", "title"},
                                                                    {"EXTRAS:open", "title"},
                                                                    {"STITLE", "exit"}}))
        << e.routes["endings"].dump();
    EXPECT_TRUE(e.routes["endings"]["never_reached"].empty());
    std::map<std::string, std::vector<int>> unrun;
    for (const auto& [name, s] : e.coverage["scripts"].items()) {
        std::vector<int> lines = s["lines_never_run"].get<std::vector<int>>();
        if (!lines.empty()) unrun[name] = lines;
    }
    EXPECT_EQ(unrun, kDemoUnreachable);
    // The extras as a player who played every route finds them: every view, the
    // recollection screen and the flowchart complete (the park's third option, on its
    // second visit, lights the last node).
    EXPECT_TRUE(e.routes["extras"]["trace"].empty()) << e.routes["extras"].dump();
    std::map<std::string, std::pair<int, int>> reached;
    for (const auto& [name, screen] : extrasScreens(e.routes))
        reached[name] = {screen["reached"].get<int>(), screen["total"].get<int>()};
    EXPECT_EQ(reached, (std::map<std::string, std::pair<int, int>>{{"gallery VIEW_1", {8, 8}},
                                                                    {"scenes VIEW_2", {3, 3}},
                                                                    {"music VIEW_3", {2, 2}},
                                                                    {"recollection sys_flashbak", {7, 7}},
                                                                    {"flowchart tree 0", {6, 6}}}));
}

// The report opened in a real browser: every link of the tree leads somewhere on the page.
TEST(ExploreTest, TheReportOpensInABrowserWithWorkingLinks)
{
    std::string browser;
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(candidate, X_OK) == 0) browser = candidate;
    if (browser.empty()) GTEST_SKIP() << "no Chromium installed (scripts/install-deps.sh installs it)";
    TestGame game;
    withChoiceButtons(game).script("main", kRejoin).write();
    TempDir outs("explore-out"), profile("explore-browser");
    ASSERT_EQ(explore(game.dir(), outs.path() / "r").run.exitCode, 0);
    const fs::path page = outs.path() / "r" / "report.html";
    const fs::path dom = outs.path() / "dom.html";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(dom.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        const std::string dataDir = "--user-data-dir=" + profile.path().string();
        const std::string url = "file://" + page.string();
        ::execl(browser.c_str(), browser.c_str(), "--headless", "--no-sandbox", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
                dataDir.c_str(), "--dump-dom", url.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = readFile(dom);
    ASSERT_NE(text.find("Tree of choices"), std::string::npos) << text.substr(0, 500);
    std::set<std::string> ids, targets;
    static const std::regex kId(R"re(id="([^"]+)")re"), kHref(R"re(href="#([^"]+)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kId); it != std::sregex_iterator(); ++it)
        ids.insert((*it)[1].str());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kHref); it != std::sregex_iterator(); ++it)
        targets.insert((*it)[1].str());
    EXPECT_FALSE(targets.empty());
    for (const std::string& t : targets) EXPECT_TRUE(ids.count(t)) << "link to #" << t << " leads nowhere";
    // The merged branch links to the choice it joined, which shows its picture.
    EXPECT_TRUE(targets.count("c-1"));
    EXPECT_NE(text.find("data:image/png;base64,"), std::string::npos);
    for (const char* route : {"r-1.1", "r-1.2", "r-2", "r-3.1", "r-3.2"}) EXPECT_TRUE(ids.count(route)) << route;
}

}  // namespace
}  // namespace varnel::test
