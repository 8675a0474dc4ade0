#pragma once
// The record of the choice flowchart: the trees read at start-up, its ten pictures, and
// the chart on show (the rows of both columns, the target a click would take).

#include <array>
#include <string>
#include <vector>

#include "extras/FlowTree.h"
#include "graphics/Surface.h"

namespace varnel {

// The pictures by index: "treelv0"-"treelv5", "tree1a", "tree1b", "tree2a", "tree2b".
constexpr int kFlowPictureCount = 10;

struct FlowchartState {
    FlowTrees trees;
    std::array<Surface, kFlowPictureCount> pictures{};
    std::array<bool, kFlowPictureCount> havePicture{};

    int tree = 0;                 // the tree on show (while choiceMode is 6)
    std::vector<int> left;        // node of each left row; row 0 is the title
    std::vector<int> right;       // node of each right row (at most 15)
    int rightOffset = 0;          // the right column's vertical offset
    std::string pending;          // the target a click takes; empty: none
    int spokenNode = -1;          // the node self-voicing named last; -1: none under the pointer
    Surface work;                 // the frame with the level picture and the left column
    Surface view;                 // what the drawing area shows while the chart is open
};

}  // namespace varnel
