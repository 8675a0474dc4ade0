#pragma once
// The extras of a game as a player who finished every route would find them. Each route
// of the explorer keeps the flags the extras read; once every route is played, the
// explorer joins them and starts one more process that opens, from that joined state,
// each gallery view, the recollection screen and each flowchart tree the game's scripts
// offer, and writes what is unlocked and what no route unlocked to "extras.json".

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace varnel {

struct VariableBank;

// The flags and integers that outlive a playthrough or that the extras read: the E page,
// the gallery and recollection flags (kept in "save0.dat"), the T flags of the flowchart
// and G0-G9.
struct ExploreGlobals {
    std::array<uint8_t, 128> E{};
    std::array<uint8_t, 256> pictures{};  // flags 0-1999 only: the counter behind them is no flag
    std::array<uint8_t, 256> scenes{};
    std::array<uint8_t, 1250> T{};
    std::array<int32_t, 10> G{};

    // Every flag set in `vars` is kept; each G takes the larger value. A player can save
    // at any line, and the next sync keeps what was set then: so what was set at any time
    // counts, not only what a route's end still holds.
    void take(const VariableBank& vars);
    void merge(const ExploreGlobals& other);
    nlohmann::json toJson() const;
    // False when `j` is not such a record; `*this` is then unchanged.
    bool fromJson(const nlohmann::json& j);
};

struct ExploreExtrasOptions {
    std::string gameDir;
    std::string resultDir;  // gets "save/", "config/" and "extras.json"
    ExploreGlobals globals;
    int64_t epoch = 978307200;
};

// The line the extras process writes to stderr once the game has started: the trace
// lines after it were written while the extras were open.
constexpr const char* kExtrasOpenLine = "explore: extras open";

// Opens the extras from `options.globals`; 0 when "extras.json" was written, 1 when not.
int runExploreExtras(const ExploreExtrasOptions& options);

}  // namespace varnel
