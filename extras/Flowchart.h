#pragma once
// The choice flowchart of "seltree": one tree of the "seltree" entry shown as two
// columns over the scene. The left column holds the title and the top-level nodes whose
// T flag is set; hovering a heading opens its children on the right; a click takes the
// target last hovered and calls it the way "call " does (choice mode 6).

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace varnel {

class Engine;
struct EngineState;

// Start-up: the trees of "seltree" (none when the game has no such entry) and the ten
// pictures. Bad lines go to the developer trace as "seltree:LINE: ...".
void LoadFlowTrees(Engine& engine);

// "seltree" N: shows tree N. A tree that is out of range or has no nodes is not shown
// (one trace line) and the script goes on.
void ShowFlowchart(Engine& engine, int tree);

// Pointer moves and clicks (any button) while the choice mode is 6.
void onFlowchartHover(Engine& engine, int x, int y);
void onFlowchartClick(Engine& engine);
// The arrow keys: the pointer moves onto the next row that way (Right into the
// children of the heading under it), which the hover then lights.
void onFlowchartKey(Engine& engine, Key key);
// Closes the chart if it is open (the return to the title leaves it behind).
void CloseFlowchart(Engine& engine);

// The texts of the rows on show, for the state file; empty when the chart is closed.
std::vector<std::string> flowchartLeftTexts(const EngineState& state);
std::vector<std::string> flowchartRightTexts(const EngineState& state);

}  // namespace varnel
