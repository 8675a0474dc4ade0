#pragma once
// What a route of the route explorer did last before it ended, which names the ending
// it reached: the last "*gameclr" with the script and label it stands in, else the last
// staff roll that played, else the last label passed, else the script the game was in.
// What came before the first arrival at the title screen is the opening, not an ending.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace varnel {

struct EngineState;

struct EndingReached {
    std::string name;    // the mark, and where the story came from when that says more
    std::string mark;    // as the endings a script holds are named (see endingName)
    std::string kind;    // "gameclr", "roll", "label" or "script"
    std::string script;  // upper-cased
    std::string label;   // "" when none
    int line = 0;        // the command's, the label's, or the last line read
};

// An ending as a route's result and the report's files write it, and read back.
nlohmann::json endingJson(const EndingReached& ending);
EndingReached endingFromJson(const nlohmann::json& value);

class EndingTracker {
public:
    // Each line the interpreter read from the main image: `script` is its name as the
    // coverage has it, `line` its number.
    void lineRead(const EngineState& state, const std::string& script, int line);
    // A jump landed on the label at `labelOffset` of the main image, on line `line`.
    void labelReached(const EngineState& state, const std::string& script, int labelOffset, int line);
    // An entry was loaded into the auxiliary image: right after a roll's line, the roll
    // plays (a roll whose entry is missing ends at once and shows nothing).
    void auxLoaded();
    // The main image loaded the title screen: the first time, what came before is
    // forgotten; after that the route has ended, and nothing after it counts.
    void titleLoaded(bool first);

    EndingReached reached() const;

private:
    struct Mark {
        std::string command;
        std::string script;
        std::string label;
        int line = 0;
        std::string after;  // the last label passed when the command ran
    };
    void passLabel(const std::string& script, const std::string& label, int line, int depth);
    const Mark* lastLabel() const;

    bool frozen_ = false;
    Mark clear_, roll_, pendingRoll_;
    std::vector<Mark> labels_;  // the last label passed at each call depth
    std::string script_;
    int line_ = 0;
};

}  // namespace varnel
