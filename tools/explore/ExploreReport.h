#pragma once
// The route explorer's findings and the report files made from them: "routes.json",
// "coverage.json" and "report.html" in the output folder, and reading a part's report
// back for joining.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/explore/ExploreExtras.h"

namespace varnel::explore {

struct TraceLine {
    std::string text;  // as the engine wrote it: "SCRIPT:LINE: what"
    std::string script;
    int line = 0;
};

struct ChoiceOption {
    int number = 0;
    std::string text;
    int line = 0;  // line of its "{"
};

// A choice reached by a prefix of picks: where it stands and what it offers.
struct ChoicePoint {
    std::string picks;  // "2.1", "-" for the first choice
    std::vector<std::string> pickTexts;
    std::string kind;  // "list" or "map"
    std::string script;
    int line = 0;
    std::string hash;
    std::vector<ChoiceOption> options;
    std::string thumb;  // file below the output folder, "" when none
};

// Where a prefix of picks ended.
struct Route {
    std::string picks;
    std::vector<std::string> pickTexts;
    // "gameclr", "end", "title", "exit", "screen", "merged", "limit", "hang", "crash",
    // "start-failed", "bad-pick", "stuck".
    std::string end;
    std::string detail;
    std::string mergedInto;  // picks of the choice with the same state ("merged")
    std::vector<TraceLine> trace;
    std::vector<std::string> messages;  // other lines on stderr (message boxes, crash reports)
    uint64_t timeMs = 0;
};

struct ScriptCoverage {
    std::vector<int> lines;  // lines that do something (not blank, comment, label, block mark or option line)
    std::vector<std::pair<std::string, int>> labels;
    std::vector<ChoiceOption> options;  // every option line ("{")
    std::set<int> run;
    std::set<int> offered;  // option lines offered at some choice
    std::vector<int> endings;  // lines that end the story: "*gameclr", "*roll NAME"
};

struct Findings {
    std::vector<ChoicePoint> choices;
    std::vector<Route> routes;
    std::vector<std::string> pending;  // prefixes left unexplored (a limit stopped the run)
    std::map<std::string, ScriptCoverage> coverage;
    int merged = 0;
    int runs = 0;
    uint64_t wallMs = 0;        // the exploration's elapsed time
    uint64_t routeWallMs = 0;   // the routes' processes together
    uint64_t replayWallMs = 0;  // of which replaying picks already explored
    std::string stopReason;     // why routes were left pending
    // Files the game may leave out and does (system pictures, cursors): a warning for
    // the whole game, no fault of any route.
    std::set<std::string> optionalAbsent;
    // The extras opened with every route's flags joined.
    ExtrasFindings extras;
};

// A failure a game maker must look at: a crash, a hang, a limit, a trace line.
bool routeFailed(const Route& route);
bool anyFailure(const Findings& findings);

// Routes that ended without a fault (merged ones aside), and routes with a fault.
struct RouteCounts {
    int endings = 0;
    int failures = 0;
};
RouteCounts countRoutes(const std::vector<Route>& routes);

// Writes the three files; false with `error` set when one cannot be written.
bool writeReport(const Findings& findings, const std::string& outDir, std::string& error);
// Reads "routes.json" and "coverage.json" of a part; false with `error` naming the file
// and what is wrong.
bool readReport(const std::string& dir, Findings& findings, std::string& error);

// Text made safe inside HTML.
std::string escapeHtml(const std::string& text);

// The texts of a route's end for people.
std::string endCaption(const std::string& end);

}  // namespace varnel::explore
