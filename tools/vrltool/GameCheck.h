#pragma once
// The game check behind `vrltool check` and build-game: reads a game's scripts and the
// names its archives hold, without running anything, and reports what the engine would
// silently drop at run time, each finding on the script's own line.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/GameDefinition.h"
#include "tools/vrltool/Tool.h"

namespace varnel {

struct CheckScript {
    std::string name;                // the entry name, upper-cased ("MAIN")
    std::string file;                // what a finding names: the source file or the entry name
    std::vector<std::string> lines;  // Shift-JIS, one per script line
};

// What a game holds, as the engine would find it.
struct CheckedGame {
    std::vector<CheckScript> scripts;  // every data-archive entry but the definition files
    std::set<std::string> pictures;    // upper-cased names of the picture archives
    std::set<std::string> sounds;      // voices and sound effects
    std::set<std::string> music;       // "M01" ...
    GameDefinition definition;
    bool hasDefinition = false;
    std::string definitionFile;   // where "_config" came from
    std::string definitionError;  // a malformed value of "_config"
    int definitionErrorLine = 0;
    // Scripts whose source could not be read (upper-cased names): they are there, only
    // not checkable, so nothing that calls them is reported.
    std::set<std::string> unreadableScripts;
};

struct Finding {
    std::string file;
    int line = 0;
    bool error = true;  // false: a warning, which does not fail the check
    std::string message;
};

// A label is found the way the engine's search finds it: any ":" followed by the name
// up to the end of a line.
bool scriptHasLabel(const CheckScript& script, std::string_view label);

// The first part of an "*if" condition that compares nothing ("F001" in "(F001)"),
// which the engine takes as false; nullopt when every part compares.
std::optional<std::string> conditionWithoutComparison(std::string_view condition);

// "FILE:LINE: message", or "FILE:LINE: warning: message" ("FILE: ..." without a line).
std::string formatFinding(const Finding& finding);

// The game a build context would write. `scriptFiles` maps upper-cased entry names
// to the source files findings should name (entries not in it are named as entries).
CheckedGame gameFromBuild(const std::map<std::string, std::vector<BuildEntry>>& archives,
                          const std::map<std::string, std::string>& scriptFiles,
                          const std::set<std::string>& unreadableScripts = {});

// A built game folder (its vn_*.vrl archives). Returns an error when the folder holds no
// readable "vn_data.vrl".
std::optional<std::string> gameFromFolder(const std::filesystem::path& folder, CheckedGame& out);

// The scenario scripts the check reads line by line (definition entries left out).
size_t checkedScriptCount(const CheckedGame& game);

// Every finding, errors and warnings, in script and line order.
std::vector<Finding> checkGame(const CheckedGame& game);

}  // namespace varnel
