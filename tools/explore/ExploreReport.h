#pragma once
// The route explorer's findings and the report files made from them: "routes.json",
// "coverage.json" and "report.html" in the output folder, and reading a part's report
// back for joining.

#include <cstdint>
#include <map>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "common/MarkupEscape.h"
#include "engine/ExploreEnding.h"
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
    // The trace lines written on the way here since the pick before (from the start for
    // the first choice): listed once, here, not again with every route below.
    std::vector<TraceLine> trace;
    std::vector<std::string> messages;  // other lines written on the way here
    uint64_t timeMs = 0;  // engine time from the start to this choice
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
    // The trace lines written after its last pick (from the start when it has none);
    // those of the way before are listed at the choices it passed.
    std::vector<TraceLine> trace;
    // How many trace lines the choices on its way hold: the route passed them too.
    int traceAbove = 0;
    std::vector<std::string> messages;  // other lines on stderr (message boxes, crash reports)
    uint64_t timeMs = 0;
    EndingReached ending;  // what the game did last, for a route that reached an ending
};

struct ScriptCoverage {
    std::vector<int> lines;  // lines that do something (not blank, comment, label, block mark or option line)
    std::vector<std::pair<std::string, int>> labels;
    std::vector<ChoiceOption> options;  // every option line ("{")
    std::set<int> run;
    std::set<int> offered;                   // option lines offered at some choice
    std::vector<int> endings;                // lines that end the story: "*gameclr", the rolls
    std::map<int, std::string> endingNames;  // each of them by the name a route reaching it gives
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
    // The most the explorer and its route processes held in memory at once (their
    // proportional shares); a figure of one run, said in its summary only.
    uint64_t peakMemoryKiB = 0;
    std::string stopReason;     // why routes were left pending
    // Files the game may leave out and does (system pictures, cursors): a warning for
    // the whole game, no fault of any route.
    std::set<std::string> optionalAbsent;
    // What the game's archives hold, so parts of other games or versions are not joined.
    std::string gameFingerprint;
    bool mergeStates = true;  // false: explored with --no-merge
    // The extras opened with every route's flags joined.
    ExtrasFindings extras;
};

// The trace lines the choices strictly above `picks` hold, given the count of each
// choice by its picks.
int traceLinesAbove(const std::string& picks, const std::map<std::string, int>& linesAtChoice);

// A failure a game maker must look at: a crash, a hang, a limit, a trace line.
bool routeFailed(const Route& route);
// A fault of the route's own part: how it ended, or a trace line after its last pick.
bool ownFault(const Route& route);
bool anyFailure(const Findings& findings);

// The endings reached (by name: two routes reaching one ending count it once), and
// the routes with a fault.
struct RouteCounts {
    int endings = 0;
    int failures = 0;
    int screens = 0;  // routes that wait at an extras screen: no endings
};
RouteCounts countRoutes(const std::vector<Route>& routes);

// A route that reached an ending of the story: the game cleared, ran out, came back to
// the title or closed; with trace lines or without. Merged routes, routes at an extras
// screen and routes a fault cut short reached none.
bool reachedEnding(const Route& route);

// The endings reached, one row per name and way of ending, in the order routes first
// reached them.
struct EndingRow {
    EndingReached ending;
    std::string end;                 // the routes' end: "title", "end", …
    std::vector<std::string> picks;  // the routes that reach it
    int faults = 0;                  // how many of them wrote trace lines
};
std::vector<EndingRow> endingsReached(const std::vector<Route>& routes);

// The ending lines of the game's scripts no route ran, by name and place.
struct EndingLine {
    std::string name;
    std::string script;
    int line = 0;
};
std::vector<EndingLine> endingsNeverReached(const std::map<std::string, ScriptCoverage>& coverage);

// The lines under the summary that name the endings: those reached with their routes
// (at most `most`, the rest counted), and a warning for each ending never reached.
std::vector<std::string> endingsSummary(const Findings& findings, size_t most);

// Writes the three files; false with `error` set when one cannot be written.
bool writeReport(const Findings& findings, const std::string& outDir, std::string& error);
// Reads "routes.json" and "coverage.json" of a part; false with `error` naming the file
// and what is wrong.
bool readReport(const std::string& dir, Findings& findings, std::string& error);

// A whole file as it is; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

// The texts of a route's end for people.
std::string endCaption(const std::string& end);

}  // namespace varnel::explore
