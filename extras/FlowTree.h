#pragma once
// The trees of the choice flowchart, the script entry "seltree": up to seven trees of
// indented node lines, each tree ended by a line "END", the whole entry by "ALLEND".
// A node line is "TEXT, FLAG, TARGET" after its leading blanks, whose count (0-9) is the
// node's depth. The first node of a tree is its title; a node without a target is a
// heading whose deeper nodes open beside it. Node texts keep their case and bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extras/DefinitionText.h"

namespace varnel {

constexpr int kFlowTreeCount = 7;
constexpr int kMaxFlowNodes = 500;
constexpr int kMaxFlowDepth = 9;
// The flag of a node whose line gave no usable flag: no T flag has it, so the node
// never shows.
constexpr int32_t kHiddenFlowFlag = -1;

struct FlowNode {
    std::string text;    // Shift-JIS, as written
    int32_t flag = 0;    // the T flag that shows the node
    std::string target;  // script, or script ":" label; empty for a heading
    int depth = 0;       // leading blanks
    int line = 0;        // 1-based line of the entry
};

struct FlowTree {
    std::vector<FlowNode> nodes;  // node 0 is the title
};

struct FlowTrees {
    bool present = false;  // the game has a "seltree" entry
    std::array<FlowTree, kFlowTreeCount> trees{};
};

// Reads the entry into `out` (`present` set). A bad line is one problem and costs only
// its own node: a node with a flag that is not a number, or without a flag, is kept
// hidden (kHiddenFlowFlag) so that its children stay hidden with it; a line of more
// than nine leading blanks is left out. A tree's nodes past the 500th are left out (a
// cut). Only the title may leave out its flag (nothing reads it).
std::vector<DefinitionProblem> readFlowTrees(std::string_view bytes, FlowTrees& out);

}  // namespace varnel
