#pragma once
// One route of the route explorer, played inside a fresh process: the game runs headless
// from its start, text is clicked through, the given picks answer the first choices, and
// the run stops at the next choice (or where the route ends). What it saw goes to
// "result.json" (and "thumb.png" at a choice) in the result folder, for the explorer
// that started the process to read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct ExploreRouteOptions {
    std::string gameDir;
    std::string saveDir;    // fresh and empty: no global data of another route leaks in
    std::string configDir;  // likewise for the settings
    std::string resultDir;
    std::vector<int> picks;  // 1-based option numbers, one per choice met
    // Engine time a route may run from its start or its last pick without offering a
    // choice or ending; beyond it the route ends as a limit.
    uint64_t limitMs = 1800000;
    int64_t epoch = 978307200;
    bool skip = true;  // play skipping (Ctrl held): much faster, the same lines run
    // Started to be copied at its choices: the descriptor of its control channel to the
    // explorer and the explorer's pid; -1 and 0 for a route that ends at its first choice.
    int channel = -1;
    int explorerPid = 0;
};

// The line a route writes to stderr when its picks have all been replayed (a copy made
// at a choice: when it has taken its own pick).
constexpr const char* kReplayDoneLine = "explore: replay done";

// Plays the route; returns 0 when the result was written, 1 when it could not be.
int runExploreRoute(const ExploreRouteOptions& options);

// The command of a line that ends the story, as written without its trailing blanks:
// "*gameclr", a staff roll ("*roll NAME", "*sroll") or the ending roll ("*special 5");
// "" for any other line. The line is the script's own bytes.
std::string endingCommand(std::string_view line);
// A "*gameclr" line.
bool isGameClear(std::string_view line);

// The name of an ending, the same for the ending a route reached and the ending line a
// script holds: the command and the script and label it stands in ("*gameclr in
// ENDING1:good"), or, for an ending without one, the last label passed ("MAIN:bad") or
// the script ("CHOICE_DEMO"). `label` is "" when none.
std::string endingName(std::string_view command, const std::string& script, const std::string& label);

// Parses "2.1.3" (also "" or "-" for no picks); false on anything else.
bool parsePicks(const std::string& text, std::vector<int>& picks);
std::string picksText(const std::vector<int>& picks);

}  // namespace varnel
