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
    return upperSjis(line.substr(start)) == upperWord;
}

}  // namespace

std::vector<DefinitionProblem> readFlowTrees(std::string_view bytes, FlowTrees& out)
{
    out = FlowTrees{};
    out.present = true;
    std::vector<DefinitionProblem> problems;
    int tree = 0;
    bool skipping = false;  // the rest of the current tree after a bad line
    size_t start = 0;
    int number = 0;
    while (start < bytes.size() && tree < kFlowTreeCount) {
        size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) nul = bytes.size();
        const std::string_view line = trimmedEnd(bytes.substr(start, nul - start));
        start = nul + 1;
        ++number;
        if (equalsWord(line, "ALLEND")) break;
        if (equalsWord(line, "END")) {
            ++tree;
            skipping = false;
            continue;
        }
        size_t blanks = 0;
        while (blanks < line.size() && isBlank(line[blanks])) ++blanks;
        if (blanks == line.size() || skipping) continue;
        std::vector<FlowNode>& nodes = out.trees[static_cast<size_t>(tree)].nodes;
        auto bad = [&](std::string message) {
            problems.push_back({number, false, std::move(message) + "; tree " + std::to_string(tree) +
                                                   " is read up to this line"});
            skipping = true;
        };
        if (static_cast<int>(nodes.size()) == kMaxFlowNodes) {
            bad("more than 500 nodes");
            continue;
        }
        if (blanks > static_cast<size_t>(kMaxFlowDepth)) {
            bad("more than 9 leading blanks");
            continue;
        }
        const std::vector<std::string_view> fields = definitionFields(line.substr(blanks));
        FlowNode node;
        node.text = std::string(fields[0]);
        node.depth = static_cast<int>(blanks);
        node.line = number;
        if (fields.size() > 1) {
            const std::optional<int> flag = definitionNumber(fields[1]);
            if (!flag) {
                bad("the flag '" + std::string(fields[1]) + "' is not a number");
                continue;
            }
            node.flag = *flag;
        } else if (!nodes.empty()) {
            bad("a node needs a flag number after its text");
            continue;
        }
        if (fields.size() > 2) node.target = std::string(fields[2]);
        nodes.push_back(std::move(node));
    }
    return problems;
}

}  // namespace varnel
