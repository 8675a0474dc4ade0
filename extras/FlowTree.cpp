/*
 * Splits the "seltree" entry into lines at NUL bytes, trims trailing blanks and line ends, and
 * numbers every line from 1 for problem reports. A line reading "END" moves on to the next tree,
 * and "ALLEND" stops the reading. After the seventh tree the loop stops by itself. Other non-blank
 * lines become nodes of the current tree, with a depth equal to their leading blanks and fields
 * split by definitionFields. A tree that reaches 500 nodes sets `full`, which passes over its
 * remaining lines until its "END".
 */
#include "extras/FlowTree.h"

#include "data/Archive.h"

namespace varnel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedEnd(std::string_view s)
{
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool equalsWord(std::string_view line, std::string_view upperWord)
{
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    // Leading blanks are skipped and the rest upper-cased, so "  end" also ends a tree.
    return upperSjis(line.substr(start)) == upperWord;
}

}  // namespace

std::vector<DefinitionProblem> readFlowTrees(std::string_view bytes, FlowTrees& out)
{
    out = FlowTrees{};
    out.present = true;
    std::vector<DefinitionProblem> problems;
    int tree = 0;
    bool full = false;  // the current tree has had its 501st node left out
    size_t start = 0;
    int number = 0;
    while (start < bytes.size() && tree < kFlowTreeCount) {
        size_t nul = bytes.find('\0', start);
        // The last line may have no NUL after it, and it still runs to the end of the bytes.
        if (nul == std::string_view::npos) nul = bytes.size();
        const std::string_view line = trimmedEnd(bytes.substr(start, nul - start));
        start = nul + 1;
        // Every line is counted, blank ones and "END" included, so node.line matches the entry's
        // own line count.
        ++number;
        if (equalsWord(line, "ALLEND")) break;
        if (equalsWord(line, "END")) {
            ++tree;
            full = false;
            continue;
        }
        size_t blanks = 0;
        while (blanks < line.size() && isBlank(line[blanks])) ++blanks;
        // Blank lines never become nodes, and once a tree is full its lines are skipped silently
        // until "END".
        if (blanks == line.size() || full) continue;
        std::vector<FlowNode>& nodes = out.trees[static_cast<size_t>(tree)].nodes;
        auto bad = [&](std::string message) { problems.push_back({number, false, std::move(message)}); };
        // The cut is reported once per tree, because `full` skips the following lines before this
        // check.
        if (static_cast<int>(nodes.size()) == kMaxFlowNodes) {
            problems.push_back({number, true, "more than 500 nodes: the rest of tree " + std::to_string(tree) +
                                                  " is left out"});
            full = true;
            continue;
        }
        if (blanks > static_cast<size_t>(kMaxFlowDepth)) {
            // No depth to place it at: the line is passed over, the tree reads on.
            bad("more than 9 leading blanks; the line is left out");
            continue;
        }
        const std::vector<std::string_view> fields = definitionFields(line.substr(blanks));
        FlowNode node;
        node.text = std::string(fields[0]);
        node.depth = static_cast<int>(blanks);
        node.line = number;
        if (fields.size() > 1) {
            const std::optional<int> flag = definitionNumber(fields[1]);
            if (flag) {
                node.flag = *flag;
            } else {
                // Kept in its place so the nodes under it stay under it, but with no
                // flag that could show it: the node and its children stay hidden.
                bad("the flag '" + std::string(fields[1]) + "' is not a number; the node stays hidden");
                node.flag = kHiddenFlowFlag;
            }
        } else if (!nodes.empty()) {
            bad("a node needs a flag number after its text; the node stays hidden");
            node.flag = kHiddenFlowFlag;
        }
        if (fields.size() > 2) node.target = std::string(fields[2]);
        nodes.push_back(std::move(node));
    }
    return problems;
}

}  // namespace varnel
