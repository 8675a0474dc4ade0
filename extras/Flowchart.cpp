/*
 * Draws the choice flowchart of one "seltree" tree and runs its pointer, keyboard and click
 * handling. LoadFlowTrees reads the trees and the ten pictures at start-up. ShowFlowchart draws
 * the title and the visible top-level nodes into `work`, a base image from the frame surface plus
 * the level picture, and sets kChoiceFlowchart. Each hover rebuilds `view` from `work`, lights the
 * row under the pointer, stores its target in `pending`, and for a heading opens its visible
 * children in the right column. Keys move the pointer between the same row rectangles and replay
 * the hover. A click calls `pending` and closes the chart, which restores the frame and sets
 * kChoiceNone, so every handler returns early until the next ShowFlowchart.
 */
#include "extras/Flowchart.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "engine/ArrowStep.h"
#include "engine/Engine.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "script/ChoiceState.h"
#include "script/Script.h"
#include "text/GlyphRenderer.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"

namespace varnel {

namespace {

constexpr const char* kPictureNames[kFlowPictureCount] = {"treelv0", "treelv1", "treelv2", "treelv3", "treelv4",
                                                          "treelv5", "tree1a",  "tree1b",  "tree2a",  "tree2b"};
// Row 0 of a column uses "tree1a" and the other rows "tree2a"; the next index is the lit form of
// each.
constexpr int kFirstRowPicture = 6;  // "tree1a"; +1 lit
constexpr int kOtherRowPicture = 8;  // "tree2a"; +1 lit
// The first six pictures are the level pictures, chosen by V[22] in ShowFlowchart.
constexpr int kLevelPictures = 6;

constexpr int kTop = 72;
// Rows follow each other every 41 pixels from y 72: row 2 of an unshifted column lies at 72 + 82 =
// 154.
constexpr int kRowPitch = 41;
constexpr int kTextDrop = 5;  // text rows lie 5 below their picture
constexpr int kLeftPictureX = 178, kLeftTextX = 316;
constexpr int kRightPictureX = 442, kRightTextX = 580;
constexpr int kLevelX = 39, kLevelY = 11;
// The hit zones of the hover and of the keyboard targets; the left zone ends where the right one
// begins.
constexpr int kLeftHitX0 = 227, kLeftHitX1 = 490;
constexpr int kRightHitX0 = 491, kRightHitX1 = 702;
constexpr int kRightArea = 284;  // width of the right column's area
constexpr int kMaxChildren = 15;
constexpr int kRowsOnScreen = 12;
constexpr int kNormalPalette = 0, kLitPalette = 2;

FlowchartState& chart(EngineState& s) { return s.extras.flowchart; }

const FlowNode& nodeOf(const FlowchartState& f, int node)
{
    return f.trees.trees[static_cast<size_t>(f.tree)].nodes[static_cast<size_t>(node)];
}

bool flagSet(const EngineState& s, int32_t flag)
{
    // Flags outside 0..9999 count as unset, so kHiddenFlowFlag (-1) never shows a node.
    return flag >= 0 && flag < 10000 && testFlag(s.vars.T, flag, 10000);
}

// A row: its picture through its mask (the picture's upper half over its lower half),
// clipped at the screen's edges, and the node's text centred over it.
void drawRow(Engine& e, Surface& target, bool right, int row, int offset, int node, bool lit)
{
    EngineState& s = e.state;
    FlowchartState& f = chart(s);
    const int y = offset + kTop + kRowPitch * row;
    const int picture = (row == 0 ? kFirstRowPicture : kOtherRowPicture) + (lit ? 1 : 0);
    const Surface& sprite = f.pictures[static_cast<size_t>(picture)];
    // The picture holds image and mask stacked, so it needs at least two pixel rows to halve.
    if (f.havePicture[static_cast<size_t>(picture)] && sprite.height >= 2) {
        const int h = sprite.height / 2;
        Surface image(sprite.width, h), mask(sprite.width, h);
        CopyRect(image, 0, 0, sprite, Rect{0, 0, sprite.width, h});
        CopyRect(mask, 0, 0, sprite, Rect{0, h, sprite.width, h});
        DrawMasked(target, image, mask, right ? kRightPictureX : kLeftPictureX, y);
    }
    drawStringCentred(s.glyphs, nodeOf(f, node).text, right ? kRightTextX : kLeftTextX, target,
                      lit ? kLitPalette : kNormalPalette, y + kTextDrop, s.definition.txPitchX);
}

void presentView(Engine& e) { presentRect(e, chart(e.state).view, 0, 0, kScreenWidth, kScreenHeight); }

void drawRightColumn(Engine& e, int litRow)
{
    FlowchartState& f = chart(e.state);
    for (size_t r = 0; r < f.right.size(); ++r)
        drawRow(e, f.view, true, static_cast<int>(r), f.rightOffset, f.right[r], static_cast<int>(r) == litRow);
}

// The children of a heading: the nodes after it one level deeper than it, as long as
// none is shallower than the first of them, those with their flag set, at most 15.
void openChildren(EngineState& s, int node, int row)
{
    FlowchartState& f = chart(s);
    const std::vector<FlowNode>& nodes = f.trees.trees[static_cast<size_t>(f.tree)].nodes;
    f.right.clear();
    const size_t first = static_cast<size_t>(node) + 1;
    // A heading followed by a node no deeper than itself has no children: its
    // following siblings are not its children.
    if (first >= nodes.size() || nodes[first].depth <= nodes[static_cast<size_t>(node)].depth) return;
    const int depth = nodes[first].depth;
    // The scan stops at the first node shallower than the children, which ends the heading's
    // subtree; deeper grandchildren are passed over by the depth test.
    for (size_t n = first; n < nodes.size() && nodes[n].depth >= depth; ++n) {
        if (nodes[n].depth != depth || !flagSet(s, nodes[n].flag)) continue;
        if (static_cast<int>(f.right.size()) == kMaxChildren) break;
        f.right.push_back(static_cast<int>(n));
    }
    const int count = static_cast<int>(f.right.size());
    // Children start beside their heading unless they would run past row 12. For a heading at row
    // 3 with 5 children, the offset is 3 * 41 = 123. At row 10 with 5 children, 15 > 12, so the
    // offset is 492 - 205 = 287 and the last child sits on row 12.
    f.rightOffset = count + row > kRowsOnScreen ? (kRowsOnScreen * kRowPitch) - kRowPitch * count : row * kRowPitch;
}

void closeChart(Engine& e)
{
    EngineState& s = e.state;
    FlowchartState& f = chart(s);
    f.left.clear();
    f.right.clear();
    f.pending.clear();
    // kChoiceNone makes the hover, key and click handlers return early.
    s.choiceMode = kChoiceNone;
    // The frame surface is presented again, which takes the chart off the screen.
    presentRect(e, s.surfaces.FrameSurface, 0, 0, kScreenWidth, kScreenHeight);
}

}  // namespace

void CloseFlowchart(Engine& e)
{
    if (e.state.choiceMode == kChoiceFlowchart) closeChart(e);
}

void LoadFlowTrees(Engine& e)
{
    EngineState& s = e.state;
    FlowchartState& f = chart(s);
    // Reset first, so a game without "seltree" has only empty trees and ShowFlowchart traces each
    // call.
    f.trees = FlowTrees{};
    const std::optional<ArchiveLocation> where = s.archives.findScript(upperSjis("seltree"));
    if (!where || s.archives.entry(*where).size > kMaxScriptEntrySize) return;
    std::optional<std::vector<uint8_t>> bytes = s.archives.read(*where);
    if (!bytes) return;
    negateBytes(bytes->data(), bytes->size());
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (const DefinitionProblem& p : readFlowTrees(text, f.trees)) traceLog(sjisToUtf8(problemText("seltree", p)));
    for (int i = 0; i < kFlowPictureCount; ++i)
        f.havePicture[static_cast<size_t>(i)] = LoadPicture(s.archives, kPictureNames[i], f.pictures[static_cast<size_t>(i)]);
}

void ShowFlowchart(Engine& e, int tree)
{
    EngineState& s = e.state;
    FlowchartState& f = chart(s);
    if (tree < 0 || tree >= kFlowTreeCount || f.trees.trees[static_cast<size_t>(tree)].nodes.empty()) {
        scriptTrace(e, "seltree: no tree " + std::to_string(tree) + "; the reading goes on");
        return;
    }
    closeWindow(e);
    // modalBusy stays set only while the chart is being built.
    s.modalBusy = true;
    f.tree = tree;
    f.work = s.surfaces.FrameSurface;
    const int level = s.vars.V[22];
    // The level picture is drawn only for a V[22] of 0 to 5 that has a loaded picture.
    if (level >= 0 && level < kLevelPictures && f.havePicture[static_cast<size_t>(level)]) {
        const Surface& sprite = f.pictures[static_cast<size_t>(level)];
        const int h = sprite.height / 2;
        Surface image(sprite.width, h), mask(sprite.width, h);
        CopyRect(image, 0, 0, sprite, Rect{0, 0, sprite.width, h});
        CopyRect(mask, 0, 0, sprite, Rect{0, h, sprite.width, h});
        DrawMasked(f.work, image, mask, kLevelX, kLevelY);
    }
    f.left.clear();
    f.right.clear();
    f.rightOffset = 0;
    f.pending.clear();
    f.spokenNode = -1;
    const std::vector<FlowNode>& nodes = f.trees.trees[static_cast<size_t>(tree)].nodes;
    // Node 0, the title, always takes row 0 whatever its flag.
    f.left.push_back(0);
    for (size_t n = 1; n < nodes.size(); ++n)
        if (nodes[n].depth == 0 && flagSet(s, nodes[n].flag)) f.left.push_back(static_cast<int>(n));
    Surface& work = f.work;
    for (size_t r = 0; r < f.left.size(); ++r) drawRow(e, work, false, static_cast<int>(r), 0, f.left[r], false);
    // `view` is what gets lit and presented, and `work` stays the unlit base every hover starts
    // from.
    f.view = f.work;
    presentView(e);
    // The mode is set only after drawing, so the handlers never see a half-built chart.
    s.choiceMode = kChoiceFlowchart;
    s.modalBusy = false;
}

namespace {

// Self-voicing reads a node's text when the pointer comes onto its row; the chart
// redraws at every move, so the node last read is remembered.
void speakNodeUnderPointer(Engine& e, FlowchartState& f, int node)
{
    if (node == f.spokenNode) return;
    // Setting -1 here lets the same node be read again when the pointer comes back onto it.
    f.spokenNode = node;
    if (node >= 0) readAloudHighlight(e, nodeOf(f, node).text);
}

}  // namespace

void onFlowchartHover(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    FlowchartState& f = chart(s);
    if (s.choiceMode != kChoiceFlowchart || f.left.empty()) return;
    const int leftRows = static_cast<int>(f.left.size());
    if (x < kLeftHitX0 || y < kTop) {
        // The highlights go; the target last hovered stays for a click.
        speakNodeUnderPointer(e, f, -1);
        f.view = f.work;
        presentView(e);
        return;
    }
    // The zone ends 3 pixels above the bottom of the last row. With 3 rows, y may reach 72 - 3 +
    // 123 = 192.
    if (x <= kLeftHitX1 && y <= kTop - 3 + kRowPitch * leftRows) {
        // 113 is kTop + kRowPitch, the top of row 1. y 72..112 gives row 0, and y 150 gives (150 -
        // 113) / 41 + 1 = 1. The min keeps a y in the last row's gap on that row.
        const int row = y <= kTop + kRowPitch - 1 ? 0 : std::min((y - 113) / kRowPitch + 1, leftRows - 1);
        const int node = f.left[static_cast<size_t>(row)];
        speakNodeUnderPointer(e, f, node);
        f.view = f.work;
        drawRow(e, f.view, false, row, 0, node, true);
        // A row with a target becomes what a click calls; a heading has none and opens its
        // children instead.
        f.pending = nodeOf(f, node).target;
        f.right.clear();
        if (f.pending.empty()) {
            openChildren(s, node, row);
            drawRightColumn(e, -1);
        }
        presentView(e);
        return;
    }
    if (x >= kRightHitX0 && x <= kRightHitX1) {
        // The right area, 284 pixels wide from x 442, is wiped back to `work`, so a light from the
        // last hover goes before the children are redrawn.
        CopyRect(f.view, kRightPictureX, kTop, f.work,
                 Rect{kRightPictureX, kTop, kRightArea, kScreenHeight - kTop});
        int litRow = -1;
        if (y < f.rightOffset + kTop) {
            f.pending.clear();
        } else {
            // With rightOffset 123, y 210 gives 138 < 164, so row 0. y 250 gives (250 - 123 - 113)
            // / 41 + 1 = 1.
            const int row = y - kTop < f.rightOffset + kRowPitch ? 0 : (y - f.rightOffset - 113) / kRowPitch + 1;
            // Below the last child there is nothing to take.
            if (row < static_cast<int>(f.right.size())) {
                litRow = row;
                f.pending = nodeOf(f, f.right[static_cast<size_t>(row)]).target;
            } else {
                f.pending.clear();
            }
        }
        speakNodeUnderPointer(e, f, litRow >= 0 ? f.right[static_cast<size_t>(litRow)] : -1);
        drawRightColumn(e, litRow);
        presentView(e);
        return;
    }
    // Between or below the zones nothing is redrawn, but no target stays for a click.
    speakNodeUnderPointer(e, f, -1);
    f.pending.clear();
}

void onFlowchartKey(Engine& e, Key key)
{
    EngineState& s = e.state;
    FlowchartState& f = chart(s);
    if (s.choiceMode != kChoiceFlowchart || f.left.empty()) return;
    // The rows where the hover finds them: the headings on the left, the children a
    // heading opened on the right.
    std::vector<Rect> targets;
    // The targets match the hover zones row by row, each 3 pixels short of the row pitch.
    for (size_t row = 0; row < f.left.size(); ++row)
        targets.push_back(Rect{kLeftHitX0, kTop + kRowPitch * static_cast<int>(row), kLeftHitX1 - kLeftHitX0, kRowPitch - 3});
    for (size_t row = 0; row < f.right.size(); ++row)
        targets.push_back(Rect{kRightHitX0, f.rightOffset + kTop + kRowPitch * static_cast<int>(row),
                               kRightHitX1 - kRightHitX0, kRowPitch - 3});
    const int x = s.mouse[0], y = s.mouse[1];
    const int current = targetAt(targets, x, y);
    const int next = arrowStep(targets, current, x, y, key);
    // Without a target in the key's direction the pointer stays where it is.
    if (next < 0 || next == current) return;
    pointAt(e, targets[static_cast<size_t>(next)]);
    // Moving the pointer and replaying the hover makes a key behave exactly like a mouse move onto
    // that row.
    onFlowchartHover(e, s.mouse[0], s.mouse[1]);
}

void onFlowchartClick(Engine& e)
{
    EngineState& s = e.state;
    FlowchartState& f = chart(s);
    if (s.choiceMode != kChoiceFlowchart || f.pending.empty()) return;
    // The target is copied because closeChart clears `pending`.
    const std::string target = f.pending;
    callScript(e, target);
    setTextColour(s.glyphs, 0);
    closeChart(e);
}

std::vector<std::string> flowchartLeftTexts(const EngineState& s)
{
    std::vector<std::string> out;
    const FlowchartState& f = s.extras.flowchart;
    // Nothing is listed while the chart is not on screen.
    if (s.choiceMode != kChoiceFlowchart) return out;
    for (int n : f.left) out.push_back(nodeOf(f, n).text);
    return out;
}

std::vector<std::string> flowchartRightTexts(const EngineState& s)
{
    std::vector<std::string> out;
    const FlowchartState& f = s.extras.flowchart;
    if (s.choiceMode != kChoiceFlowchart) return out;
    for (int n : f.right) out.push_back(nodeOf(f, n).text);
    return out;
}

}  // namespace varnel
