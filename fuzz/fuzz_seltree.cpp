// The flowchart tree reader over arbitrary decoded "seltree" bytes: every tree within
// its limits, every node within its depth, every problem on a real line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extras/FlowTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::FlowTrees trees;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const varnel::DefinitionProblem& p : varnel::readFlowTrees(bytes, trees))
        if (p.line < 1 || p.message.empty()) std::abort();
    if (!trees.present) std::abort();
    for (const varnel::FlowTree& tree : trees.trees) {
        if (tree.nodes.size() > static_cast<size_t>(varnel::kMaxFlowNodes)) std::abort();
        for (const varnel::FlowNode& node : tree.nodes)
            if (node.depth < 0 || node.depth > varnel::kMaxFlowDepth || node.line < 1) std::abort();
    }
    return 0;
}
