/*
 * Checks the three extras definitions of a checked game: the view screens, the flashback list and
 * the flowchart trees. Each entry's lines are joined back into NUL-ended bytes and handed to its
 * reader, whose problems become findings: errors, or warnings for parts cut to fit. Then the names
 * each definition points at are looked up among the game's scripts and pictures. View and
 * flashback findings are gathered in one list, grouped by file and sorted by line. The tree
 * findings are sorted on their own and appended after them.
 */
#include "tools/vrltool/ExtrasCheck.h"

#include <algorithm>
#include <string>

#include "data/Archive.h"
#include "data/ShiftJis.h"
#include "extras/FlashbackDefinition.h"
#include "extras/FlowTree.h"
#include "extras/ViewDefinition.h"

namespace varnel {

namespace {

// The script's lines as the decoded entry holds them, each ended by a NUL.
std::string entryBytes(const CheckScript& script)
{
    // Every line, the last included, gets a NUL, so the reader always sees a terminated last line.
    std::string out;
    for (const std::string& line : script.lines) out += line + '\0';
    return out;
}

// Exact comparison: callers pass the name already in the stored uppercase form. The first match is
// returned.
const CheckScript* findScript(const CheckedGame& game, const std::string& upperName)
{
    for (const CheckScript& s : game.scripts)
        if (s.name == upperName) return &s;
    return nullptr;
}

void report(const CheckScript& script, const std::vector<DefinitionProblem>& problems, std::vector<Finding>& findings)
{
    // A problem the reader cut to fit becomes a warning, and any other problem an error.
    for (const DefinitionProblem& p : problems)
        findings.push_back(Finding{script.file, p.line, !p.cut, sjisToUtf8(p.message)});
}

void missingScene(const CheckedGame& game, const CheckScript& where, int line, const std::string& script,
                  std::vector<Finding>& findings)
{
    // A missing scene is a warning. The name is compared as given, without uppercasing.
    if (findScript(game, script)) return;
    findings.push_back(Finding{where.file, line, false, "scene script '" + sjisToUtf8(script) + "' is not in the game"});
}

// A jump target "script:label" of a definition line whose script is there but has no
// such label: the jump would land nowhere.
void missingLabel(const CheckedGame& game, const CheckScript& where, int line, const std::string& script,
                  const std::string& label, std::vector<Finding>& findings)
{
    const CheckScript* target = findScript(game, upperSjis(script));
    // A missing script gives nothing here, so callers that also call missingScene report it once,
    // not twice.
    if (!target || scriptHasLabel(*target, label)) return;
    findings.push_back(Finding{where.file, line, true,
                               "label '" + sjisToUtf8(label) + "' not found in script '" + sjisToUtf8(script) + "'"});
}

}  // namespace

void checkExtrasDefinitions(const CheckedGame& game, std::vector<Finding>& findings)
{
    // View and flashback findings are collected apart from `findings` so they can be ordered
    // before being appended.
    std::vector<Finding> found;
    if (const CheckScript* view = findScript(game, "VIEW")) {
        const ViewDefinition def = readViewDefinition(entryBytes(*view));
        report(*view, def.problems, found);
        for (const View& v : def.views) {
            // Saving and loading are off in a view: EXIT is the player's way out.
            if (!v.exitReachable())
                found.push_back(Finding{view->file, v.line, true,
                                        ":" + sjisToUtf8(v.name) + " has no EXIT on the screen: the player is kept in the "
                                        "view (only Escape leaves it)"});
            // Only picture views are checked against the picture archives. Undefined items and
            // empty names are skipped.
            if (v.type == ViewType::Pictures) {
                // A picture the game lacks is never shown, so its flag is never set: the
                // view can never be complete.
                for (const ViewSet& set : v.sets)
                    for (const ViewItem& item : set.items)
                        for (const std::string& name : item.pictures)
                            if (item.defined && !name.empty() && !game.pictures.count(upperSjis(name)))
                                found.push_back(Finding{view->file, item.line, true,
                                                        "picture '" + sjisToUtf8(name) +
                                                            "' is in no picture archive: the view can never be "
                                                            "complete"});
            }
            // Only scene views name scripts and labels.
            if (v.type != ViewType::Scenes) continue;
            for (const ViewSet& set : v.sets)
                for (const ViewItem& item : set.items) {
                    if (!item.defined) continue;
                    missingScene(game, *view, item.line, item.script, found);
                    if (item.hasLabel) missingLabel(game, *view, item.line, item.script, item.label, found);
                }
        }
    }
    if (const CheckScript* flashback = findScript(game, "SYS_FLASHBAK")) {
        FlashbackDefinition def;
        // The reader fills def and returns its problems, which are reported before the scenes are
        // looked up.
        report(*flashback, readFlashbackDefinition(entryBytes(*flashback), def), found);
        // A scene is replayed from "k_" + its script.
        for (int i = 0; i < def.size(); ++i)
            if (def.isScene(i))
                missingScene(game, *flashback, def.lines[static_cast<size_t>(i)], "K_" + def.script[static_cast<size_t>(i)],
                             found);
    }
    // In line order within each definition (the view's findings come first).
    const std::string first = found.empty() ? std::string() : found.front().file;
    // Moves the first file's findings to the front, keeping their order. When the view produced
    // findings that file is the view's, so the flashback's follow. Example: [view 9, flash 5, view
    // 3] becomes [view 9, view 3 | flash 5], and then [view 3, view 9 | flash 5] after sorting.
    // With no view findings everything lands in the first group.
    const auto flashbackBegin =
        std::stable_partition(found.begin(), found.end(), [&](const Finding& f) { return f.file == first; });
    // stable_sort keeps the report order of findings on the same line.
    auto byLine = [](const Finding& a, const Finding& b) { return a.line < b.line; };
    std::stable_sort(found.begin(), flashbackBegin, byLine);
    std::stable_sort(flashbackBegin, found.end(), byLine);
    findings.insert(findings.end(), found.begin(), found.end());

    // The flowchart's trees: bad lines, and targets naming scripts the game lacks.
    if (const CheckScript* seltree = findScript(game, "SELTREE")) {
        // Trees get their own list, sorted and appended after the view and flashback findings.
        std::vector<Finding> trees;
        FlowTrees def;
        report(*seltree, readFlowTrees(entryBytes(*seltree), def), trees);
        for (const FlowTree& tree : def.trees)
            for (const FlowNode& node : tree.nodes) {
                // A node without a target names no script.
                if (node.target.empty()) continue;
                // Without a colon, substr(0, npos) takes the whole target as the script name. With
                // one, the text after it is the label.
                const size_t colon = node.target.find(':');
                const std::string script = upperSjis(node.target.substr(0, colon));
                // A missing script is a warning. The label is looked at only when the script
                // exists.
                if (!findScript(game, script))
                    trees.push_back(Finding{seltree->file, node.line, false,
                                            "target script '" + sjisToUtf8(script) + "' is not in the game"});
                else if (colon != std::string::npos)
                    missingLabel(game, *seltree, node.line, script, node.target.substr(colon + 1), trees);
            }
        std::stable_sort(trees.begin(), trees.end(), byLine);
        findings.insert(findings.end(), trees.begin(), trees.end());
    }
}

}  // namespace varnel
