#pragma once
// The recollection definition, the script entry "sys_flashbak". A header of category
// rows (each a comma-separated list of tab names; ":SETTING" starts the rows afresh),
// then the entries up to ":END": labels ":" + tab name, group headings "*" text, and
// scenes "display text, script". Entries are numbered from 0 in order; the number is
// what the recollection flags and the play lists ("kaiso.dat") hold.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/SystemData.h"
#include "extras/DefinitionText.h"

namespace varnel {

constexpr int kMaxFlashbackRows = 6;
// The tab strip starts at y 402 with tabs 46 pixels high: four fit on the 600-pixel screen.
constexpr int kMaxFlashbackTabs = 4;
constexpr int kFlashbackCells = 150;     // scene cells of one label's page
constexpr int kMaxFlashbackEntries = 2000;  // one recollection flag each
// A scene is replayed as "k_" + its script, which must still fit a script name.
constexpr int kMaxSceneScriptName = 27;

struct FlashbackDefinition {
    bool present = false;
    std::vector<std::vector<std::string>> rows;  // tab labels, ":" + tab name
    std::vector<std::string> display;            // parallel lists, one element per entry
    std::vector<std::string> script;             // "" for labels, headings and ":END"
    std::vector<int> lines;                      // where each entry stands; 0 for the added ":END"

    int size() const { return static_cast<int>(display.size()); }
    // A scene entry (a script to play), as opposed to labels, headings and ":END".
    bool isScene(int index) const
    {
        return index >= 0 && index < size() && !script[static_cast<size_t>(index)].empty();
    }
};

// Reads the entry; `out.present` is set. Problems are bad lines (each left out, the
// reading goes on) and cuts: rows past the sixth, tabs that would run off the screen,
// more than 150 entries under one label, more than 2000 entries.
std::vector<DefinitionProblem> readFlashbackDefinition(std::string_view bytes, FlashbackDefinition& out);

// Sets the recollection flag of every scene named `upperName` and of the nearest named
// group heading ("*" and more) before each, looking back no further than its label.
void unlockScene(const FlashbackDefinition& def, std::array<uint8_t, 256>& sceneFlags, std::string_view upperName);

// Why slots read from "kaiso.dat" cannot be used with this definition, or "" when they
// can: an entry must name a scene of the definition, entries are packed from the start
// and only the first 25 of a slot are used.
std::string kaisoProblem(const RecollectionSlots& slots, const FlashbackDefinition& def);

}  // namespace varnel
