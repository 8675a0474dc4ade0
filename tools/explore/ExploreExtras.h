#pragma once
// The explorer's extras phase. Routes start from empty global data, and each stops where
// an extras screen waits for the player, so what the story unlocks is never seen on a
// route. After the routes, the flags of every route are joined (as a player who played
// them all would have them) and one more process of this program opens each gallery
// view, the recollection screen and each flowchart tree the scripts offer from that
// state. What no route unlocked is reported per screen.

#include <csignal>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ExploreExtras.h"

namespace varnel::explore {

struct ExtrasMissing {
    std::string key;   // "set 1 item 3", "entry 12", "node 4"
    std::string text;  // the pictures, caption, scene or node, with its flag
    int line = 0;      // of the definition entry
    int count = 1;     // pictures of a gallery item still unseen; 1 otherwise
    std::string note;  // "no such picture: ..."
};

// One screen opened: a view, the recollection screen or a flowchart tree.
struct ExtrasScreen {
    std::string kind;  // "gallery", "scenes", "music", "recollection", "flowchart"
    std::string name;  // "VIEW_1", "sys_flashbak", "tree 0"
    std::string unit;  // "pictures", "scenes", "items", "nodes"
    int line = 0;
    int total = 0;
    int reached = 0;
    int counter = -1;  // a picture gallery: the percentage its page shows (rounded down); -1 otherwise
    std::vector<ExtrasMissing> missing;
};

struct ExtrasFindings {
    ExploreGlobals globals;  // every route's flags joined
    bool haveGlobals = false;
    bool explored = false;               // the extras were opened
    std::string failure;                 // why they could not be, "" otherwise
    std::vector<ExtrasScreen> screens;
    std::vector<std::string> trace;      // trace lines written while they were open
};

// The definition entry a screen's lines are in.
std::string definitionOf(const ExtrasScreen& screen);
// The share reached, rounded to the nearest whole percent; 100 only when all is reached.
int percentOf(const ExtrasScreen& screen);
// A gallery view, scene list or recollection screen below 100 %: what the maker meant
// the player to unlock cannot be. A flowchart node never lit is a warning only: its T
// flag belongs to one playthrough, and a route ends at the return to the title.
bool isFinding(const ExtrasScreen& screen);
// Whether the extras make the run fail: a trace line or a failed start while they were
// open, or, when every route was played, a finding.
bool extrasFail(const ExtrasFindings& extras, bool complete);

// A route's result: its flags join those of the routes before it.
void takeRouteGlobals(const nlohmann::json& result, ExtrasFindings& extras);
// Runs the extras process of `self` in `workDir` and reads what it found. Ends it after
// `wallSeconds` or when `stop` is set.
void exploreExtras(const std::string& self, const std::string& gameDir, const std::string& workDir,
                   long long wallSeconds, const volatile sig_atomic_t& stop, ExtrasFindings& extras);
// The process itself: --explore-extras RESULT_DIR GAME_DIR.
int extrasProcessCommand(const std::vector<std::string>& args);

nlohmann::json extrasJson(const ExtrasFindings& extras);
// Reads what extrasJson wrote; throws on a damaged record.
void extrasFromJson(const nlohmann::json& j, ExtrasFindings& extras);
// Parts of one game: what a part unlocked counts, so an item is missing only when it is
// missing in every part.
void mergeExtras(ExtrasFindings& into, const ExtrasFindings& part);

// The "Extras" section of report.html.
std::string extrasHtml(const ExtrasFindings& extras, bool complete);
// The summary's lines about the extras.
void printExtras(const ExtrasFindings& extras, bool complete);

}  // namespace varnel::explore
