/*
 * Runs the recollection screen, where seen scenes are gathered into ten play lists and replayed.
 * `walkTab` lays the current row and tab of the definition's display list into cells, keeping only
 * scenes whose flag is set. Slots hold up to 25 display indices in the save data. Drawing copies
 * areas from two full-screen pictures, `screen` (normal) and `highlight`, into the frame surface,
 * then presents them. Hover, drag and drop, double clicks, previews and keys all edit the shared
 * `RecollectionScreenState`. `EnterRecollection` records the story's script position. `PlayScenes`
 * snapshots the story's scene and loads the scene scripts one by one, and `backToScreen` puts the
 * story's script position back and redraws the screen.
 */
#include "extras/RecollectionScreen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/ShiftJis.h"
#include "engine/ArrowStep.h"
#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "extras/SlotNameDialog.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/Scene.h"
#include "graphics/Thumbnail.h"
#include "common/Trace.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "text/FreeTypeGlyphSource.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"
#include "text/TextFlow.h"
#include "text/VoiceLink.h"

namespace varnel {

namespace {

using Hover = RecollectionHover;

// The screen's layout (800 x 600).
constexpr int kRowX = 20, kRowY = 20, kRowWidth = 178, kRowHeight = 30;
// The tab strip picture has two 20-pixel columns: the normal tabs at x 0 and the selected look at
// x 20. Each tab is 46 pixels tall.
constexpr int kStripX = 520, kStripY = 402, kStripWidth = 20, kTabHeight = 46;
// Cell c sits in column c % 3 and row c / 3; for example, cell 7 is column 1, row 2, at x 191, y
// 185.
constexpr int kCellX = 25, kCellY = 155, kCellWidth = 166, kCellHeight = 15;
// 498 is three cell widths, so the columns cover x 25-522.
constexpr Rect kCellHitArea{25, 155, 498, 420};  // x 25-522, y 155-574
constexpr Rect kListArea{25, 155, 495, 445};     // what a scene list redraw restores
// The ten slot selectors lie in two rows of five; `kSelectorArea` is exactly 5 x 36 by 2 x 40.
constexpr int kSelectorX = 420, kSelectorY = 20, kSelectorWidth = 36, kSelectorHeight = 40;
constexpr Rect kSelectorArea{420, 20, 180, 80};
constexpr Rect kNameArea{420, 100, 360, 40};
constexpr int kNameX = 428, kNameY = 108;
constexpr Rect kPanelArea{570, 160, 200, 350};
// 350 / 14 gives the 25 entry rows of the play-list panel.
constexpr int kEntryX = 576, kEntryY = 160, kEntryHeight = 14;
constexpr Rect kEntryHitArea{576, 160, 200, 350};  // x 576-775, y 160-509
constexpr Rect kPreviewArea{211, 21, 160, 120};
constexpr int kLabelWidth = 160, kLabelHeight = 16;
// On a drop, the point tested against the panel is the label's top-left corner moved by this
// offset into the label.
constexpr int kDropOffsetX = 50, kDropOffsetY = 10;

// The seven buttons: exit, play slot, clear slot, rename slot, and three that the
// screen places off screen, where no pointer reaches them.
enum Button { kExit = 0, kPlay, kClear, kRename, kButtonCount = 7 };
// Indexed by `Button`. The last three start at x 999, beyond the screen width, so arrow-key
// navigation leaves them out.
constexpr Rect kButtons[kButtonCount] = {
    {718, 0, 84, 32}, {705, 517, 80, 80}, {558, 545, 128, 45}, {609, 38, 125, 46},
    {999, 999, 0, 0}, {999, 999, 0, 0},   {999, 999, 0, 0},
};

constexpr int kCellTextHeight = 11;
constexpr int kEntryTextHeight = 12;
constexpr int kNameTextHeight = 22;
// Counted down by `onRecollectionTick`; a second press before it reaches 0 counts as a double
// click.
constexpr int kDoubleClickTicks = 5;
// The preview shows its next picture every ninth tick.
constexpr int kPreviewInterval = 9;

constexpr uint32_t kTextWhite = packColour(255, 255, 255);
constexpr uint32_t kTextBlack = packColour(0, 0, 0);
constexpr uint32_t kCellHoverColour = packColour(0, 255, 0);
constexpr uint32_t kEntryHoverColour = packColour(0, 0, 255);
constexpr uint32_t kLabelGrey = packColour(128, 128, 128);

RecollectionScreenState& screenOf(Engine& e) { return e.state.extras.recollectionScreen; }
const FlashbackDefinition& definitionOf(const Engine& e) { return e.state.extras.recollection; }

// Worked example: cell 7 gives x 25 + 166, y 155 + 30.
Rect cellRect(int c) { return {kCellX + kCellWidth * (c % 3), kCellY + kCellHeight * (c / 3), kCellWidth, kCellHeight}; }
Rect entryRect(int k) { return {kEntryX, kEntryY + kEntryHeight * k, 200, kEntryHeight}; }
Rect selectorRect(int s)
{
    return {kSelectorX + kSelectorWidth * (s % 5), kSelectorY + kSelectorHeight * (s / 5), kSelectorWidth,
            kSelectorHeight};
}
Rect rowRect(int r) { return {kRowX, kRowY + kRowHeight * r, kRowWidth, kRowHeight}; }

// Rows beyond `kMaxFlashbackRows` are ignored, and so are tabs beyond `kMaxFlashbackTabs`.
int rowCount(const FlashbackDefinition& def)
{
    return std::min(static_cast<int>(def.rows.size()), kMaxFlashbackRows);
}
int tabCount(const FlashbackDefinition& def, int row)
{
    // An out-of-range row has no tabs, so `walkTab` and the strip drawing do nothing for it.
    if (row < 0 || row >= rowCount(def)) return 0;
    return std::min(static_cast<int>(def.rows[static_cast<size_t>(row)].size()), kMaxFlashbackTabs);
}

// The slot comes from `r.slot` or a selector index, both in 0-9; it is not checked here.
std::array<int32_t, 50>& slotEntries(Engine& e, int slot)
{
    return e.state.saves.recollection.scenes[static_cast<size_t>(slot)];
}

std::string_view slotName(Engine& e, int slot)
{
    return fieldText(e.state.saves.recollection.names[static_cast<size_t>(slot)]);
}

const std::string& displayOf(const Engine& e, int index)
{
    return definitionOf(e).display[static_cast<size_t>(index)];
}

void present(Engine& e, const Rect& r)
{
    presentRect(e, e.state.surfaces.FrameSurface, r.x, r.y, r.width, r.height);
}

// Text in the screen's face, with a black shadow one pixel right and down; bold is
// the same drawing once more one pixel to the right.
void drawText(Engine& e, Surface& target, int x, int y, std::string_view text, int height, uint32_t colour,
              bool shadow, bool bold)
{
    // Without a font (one is made in `EnterRecollection`), text is silently skipped.
    GlyphSource* font = screenOf(e).font.get();
    if (!font || text.empty()) return;
    const int passes = bold ? 2 : 1;
    // The shadow goes first so that the coloured text lands on top of it.
    if (shadow)
        for (int i = 0; i < passes; ++i) font->drawText(target, x + 1 + i, y + 1, text, height, kTextBlack);
    for (int i = 0; i < passes; ++i) font->drawText(target, x + i, y, text, height, colour);
}

// `restore` and `highlight` copy the same rectangle from the normal or the highlighted full-screen
// picture, so the two pictures must share one layout.
void restore(Engine& e, const Rect& r)
{
    CopyRect(e.state.surfaces.FrameSurface, r.x, r.y, screenOf(e).screen, r);
}

void highlight(Engine& e, const Rect& r)
{
    CopyRect(e.state.surfaces.FrameSurface, r.x, r.y, screenOf(e).highlight, r);
}

// In the display list, a leading '*' marks a heading and a leading ':' marks a tab's label.
bool isHeading(std::string_view d) { return !d.empty() && d[0] == '*'; }
bool isLabel(std::string_view d) { return !d.empty() && d[0] == ':'; }

// Walks the entries of one tab as the scene list lays them out: `visit(index, cell,
// flagged)` for each heading and scene that gets a cell. At most 150 entries after the
// tab's label are walked, up to the next label, and only cells 0-149 are visited.
template <typename Visit>
void walkTab(const FlashbackDefinition& def, const std::array<uint8_t, 256>& flags, int row, int tab, Visit visit)
{
    if (tab < 0 || tab >= tabCount(def, row)) return;
    const std::string& label = def.rows[static_cast<size_t>(row)][static_cast<size_t>(tab)];
    // The tab's label is found by exact string, at its first occurrence in the display list.
    const auto start = std::find(def.display.begin(), def.display.end(), label);
    if (start == def.display.end()) return;
    int cell = 0;
    int walked = 0;
    for (auto it = start + 1; it != def.display.end() && walked < kRecollectionCells && cell < kRecollectionCells;
         ++it, ++walked) {
        const std::string& d = *it;
        if (isLabel(d)) break;
        const int index = static_cast<int>(it - def.display.begin());
        // Flags are indexed by display index, the same index that cells and slots store.
        const bool flagged = testFlag(flags, index, kMaxFlashbackEntries);
        // A heading rounds the cell up to a multiple of 3: cell 4 becomes 6, while cell 3 stays 3.
        // It then takes that row whole, so the next scene goes to 9.
        if (isHeading(d)) {
            // A heading starts a row of its own and takes it whole, except a bare "*"
            // whose flag is set, which only starts the row.
            cell = (cell + 2) / 3 * 3;
            // The rounding can reach 150 even when the last plain cell did not.
            if (cell >= kRecollectionCells) break;
            visit(index, cell, flagged);
            // An unflagged bare "*" therefore leaves a blank row, while a flagged one only breaks
            // the line.
            if (!(d == "*" && flagged)) cell += 3;
            continue;
        }
        // Scenes take a cell whether or not they are flagged, so unseen scenes leave gaps rather
        // than closing up.
        visit(index, cell, flagged);
        ++cell;
    }
}

// ---- drawing ---------------------------------------------------------------------

void drawCell(Engine& e, int c, uint32_t colour)
{
    RecollectionScreenState& r = screenOf(e);
    const Rect at = cellRect(c);
    restore(e, at);
    // The cell table holds display indices, with 0 for an empty cell.
    const int index = r.cells[static_cast<size_t>(c)];
    // The restore before drawing erases the previous colour, so the same cell can be redrawn for
    // hover on and off.
    if (index > 0) drawText(e, e.state.surfaces.FrameSurface, at.x, at.y, displayOf(e, index), kCellTextHeight, colour, true, false);
}

void drawEntry(Engine& e, int k, uint32_t colour)
{
    RecollectionScreenState& r = screenOf(e);
    const Rect at = entryRect(k);
    restore(e, at);
    const int index = slotEntries(e, r.slot)[static_cast<size_t>(k)];
    // The `isScene` check skips 0 and any index that is not a scene.
    if (definitionOf(e).isScene(index))
        drawText(e, e.state.surfaces.FrameSurface, at.x, at.y, displayOf(e, index), kEntryTextHeight, colour, false,
                 false);
}

void drawRowPanel(Engine& e)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    const FlashbackDefinition& def = definitionOf(e);
    // The whole frame is reset to the normal picture, which clears what the previous row, tab or
    // preview drew there.
    DrawSurface(s.surfaces.FrameSurface, r.screen, 0, 0);
    highlight(e, rowRect(r.row));
    const int tabs = tabCount(def, r.row);
    // The strip is drawn only with two or more tabs. All tabs are copied in the normal look first,
    // then the selected tab is copied over from the second column.
    if (tabs >= 2) {
        const int tab = r.tabs[static_cast<size_t>(r.row)];
        CopyRect(s.surfaces.FrameSurface, kStripX, kStripY, r.tabStrip, Rect{0, 0, kStripWidth, kTabHeight * tabs});
        CopyRect(s.surfaces.FrameSurface, kStripX, kStripY + kTabHeight * tab, r.tabStrip,
                 Rect{kStripWidth, kTabHeight * tab, kStripWidth, kTabHeight});
    }
    // The screen is no place for automatic advance or skipping.
    endSkipAndAuto(e);
    s.vars.S[60] = 0;
}

void drawSceneList(Engine& e)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    const FlashbackDefinition& def = definitionOf(e);
    restore(e, kListArea);
    // Cleared first, so only flagged scenes of the current tab can be hovered or picked up.
    r.cells = {};
    walkTab(def, s.vars.sceneFlags, r.row, r.tabs[static_cast<size_t>(r.row)], [&](int index, int cell, bool flagged) {
        const std::string& d = def.display[static_cast<size_t>(index)];
        if (!flagged) return;
        if (isHeading(d)) {
            // Headings are drawn but never enter the cell table: they are not carried or played.
            if (d == "*") return;
            const Rect at = cellRect(cell);
            // The heading's text is drawn without its '*', bold and shadowed.
            drawText(e, s.surfaces.FrameSurface, at.x, at.y, std::string_view(d).substr(1), kCellTextHeight, kTextWhite,
                     true, true);
            return;
        }
        r.cells[static_cast<size_t>(cell)] = index;
        drawCell(e, cell, kTextWhite);
    });
}

void drawSlotPanel(Engine& e)
{
    RecollectionScreenState& r = screenOf(e);
    restore(e, kSelectorArea);
    highlight(e, selectorRect(r.slot));
    restore(e, kNameArea);
    drawText(e, e.state.surfaces.FrameSurface, kNameX, kNameY, slotDisplayName(slotName(e, r.slot), r.slot),
             kNameTextHeight, kTextWhite, false, false);
    restore(e, kPanelArea);
    const std::array<int32_t, 50>& entries = slotEntries(e, r.slot);
    // Drawing stops at the first empty entry, since `dropOnSlot` keeps each list packed from the
    // start.
    for (int k = 0; k < kSlotEntriesUsed && entries[static_cast<size_t>(k)] != 0; ++k) drawEntry(e, k, kTextWhite);
}

// ---- hover ------------------------------------------------------------------------

void showHover(Engine& e, const Hover& h, bool on)
{
    RecollectionScreenState& r = screenOf(e);
    switch (h.kind) {
    case Hover::Kind::None: return;
    case Hover::Kind::Cell:
        drawCell(e, h.index, on ? kCellHoverColour : kTextWhite);
        present(e, cellRect(h.index));
        return;
    case Hover::Kind::Entry:
        drawEntry(e, h.index, on ? kEntryHoverColour : kTextWhite);
        present(e, entryRect(h.index));
        return;
    case Hover::Kind::Button:
        if (on) highlight(e, kButtons[h.index]);
        else restore(e, kButtons[h.index]);
        present(e, kButtons[h.index]);
        return;
    case Hover::Kind::Selector:
        // The current slot keeps its highlight as the chosen slot; turning hover off must not
        // restore it.
        if (h.index == r.slot) return;
        if (on) highlight(e, selectorRect(h.index));
        else restore(e, selectorRect(h.index));
        present(e, selectorRect(h.index));
        return;
    }
}

// Order of precedence: scene cells, then used slot entries, then buttons, then the other slot
// selectors.
Hover hoverAt(Engine& e, int x, int y)
{
    RecollectionScreenState& r = screenOf(e);
    const int c = cellAt(x, y);
    if (c >= 0 && r.cells[static_cast<size_t>(c)] > 0) return {Hover::Kind::Cell, c};
    if (kEntryHitArea.contains(x, y)) {
        // For example, y 200 gives (200 - 160) / 14 = row 2.
        const int k = (y - kEntryY) / kEntryHeight;
        if (k < kSlotEntriesUsed && slotEntries(e, r.slot)[static_cast<size_t>(k)] != 0) return {Hover::Kind::Entry, k};
    }
    for (int b = 0; b < kButtonCount; ++b)
        if (kButtons[b].contains(x, y)) return {Hover::Kind::Button, b};
    for (int s = 0; s < 10; ++s)
        if (s != r.slot && selectorRect(s).contains(x, y)) return {Hover::Kind::Selector, s};
    return {};
}

void setHover(Engine& e, const Hover& h)
{
    RecollectionScreenState& r = screenOf(e);
    // An unchanged hover returns early, so a pointer moving within one item causes no redraw or
    // speech.
    if (h == r.hover) return;
    // The old item is drawn back to normal before the new one lights up.
    showHover(e, r.hover, false);
    r.hover = h;
    showHover(e, r.hover, true);
    // Self-voicing names what came under the pointer: a scene by the text the list
    // shows for it, a play list by its name.
    const FlashbackDefinition& def = definitionOf(e);
    int scene = 0;
    if (h.kind == Hover::Kind::Cell) scene = r.cells[static_cast<size_t>(h.index)];
    if (h.kind == Hover::Kind::Entry) scene = slotEntries(e, r.slot)[static_cast<size_t>(h.index)];
    // `isScene(0)` is false, so buttons and empty items are not read aloud here.
    if (def.isScene(scene)) readAloudHighlight(e, def.display[static_cast<size_t>(scene)]);
    if (h.kind == Hover::Kind::Selector) readAloudHighlight(e, slotDisplayName(slotName(e, h.index), h.index));
}

// The list index of the hovered scene (cell or slot entry), or 0.
int hoveredScene(Engine& e)
{
    RecollectionScreenState& r = screenOf(e);
    int index = 0;
    if (r.hover.kind == Hover::Kind::Cell) index = r.cells[static_cast<size_t>(r.hover.index)];
    if (r.hover.kind == Hover::Kind::Entry) index = slotEntries(e, r.slot)[static_cast<size_t>(r.hover.index)];
    return definitionOf(e).isScene(index) ? index : 0;
}

// ---- the carried label --------------------------------------------------------------

void hideLabel(Engine& e)
{
    RecollectionScreenState& r = screenOf(e);
    if (!r.labelShown) return;
    r.labelShown = false;
    present(e, Rect{r.labelX, r.labelY, kLabelWidth, kLabelHeight});
}

void showLabel(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    // The old position is wiped first, so moving the label leaves no trail.
    hideLabel(e);
    r.labelX = x;
    r.labelY = y;
    r.labelShown = true;
    // Drawn over a copy of the screen: the back buffer keeps the picture under it.
    const Rect area{x, y, kLabelWidth, kLabelHeight};
    Surface& work = s.surfaces.WorkSurface;
    CopyRect(work, x, y, s.surfaces.FrameSurface, area);
    DrawSurface(work, r.label, x, y);
    presentRect(e, work, x, y, kLabelWidth, kLabelHeight);
}

// `fromEntry` is -1 for a scene picked from the list, or the entry row for one taken from the play
// list.
void startDrag(Engine& e, int index, int fromEntry, const Rect& from, int x, int y)
{
    RecollectionScreenState& r = screenOf(e);
    r.dragging = true;
    r.dragIndex = index;
    r.dragFromEntry = fromEntry;
    // The grab offset keeps the label at the same place under the pointer as where the item was
    // grasped.
    r.grabX = x - from.x;
    r.grabY = y - from.y;
    r.label = Surface(kLabelWidth, kLabelHeight);
    FillRect(r.label, Rect{0, 0, kLabelWidth, kLabelHeight}, kLabelGrey);
    drawText(e, r.label, 2, 2, displayOf(e, index), kEntryTextHeight, kTextWhite, true, true);
    // Each pick-up opens the double-click window. Step 4 of `onRecollectionMouseDown` is checked
    // before step 6, so the second press within it plays instead of starting another drag.
    r.doubleClickTicks = kDoubleClickTicks;
}

// ---- preview ------------------------------------------------------------------------

void takeStoryScene(Engine& e)
{
    EngineState& s = e.state;
    SceneSnapshot& snap = screenOf(e).storyScene;
    // Only the first call takes a snapshot. Later previews or plays keep the story's scene as it
    // was before any of them.
    if (snap.taken) return;
    snap.taken = true;
    snap.scene = s.scene;
    snap.background = s.surfaces.BackgroundSurface;
    snap.sprites = s.surfaces.SpriteSlots;
}

void giveBackStoryScene(Engine& e)
{
    EngineState& s = e.state;
    SceneSnapshot& snap = screenOf(e).storyScene;
    if (!snap.taken) return;
    snap.taken = false;
    s.scene = snap.scene;
    // The surfaces are moved back and the snapshot emptied, so the next `takeStoryScene` takes a
    // fresh one.
    s.surfaces.BackgroundSurface = std::move(snap.background);
    s.surfaces.SpriteSlots = std::move(snap.sprites);
    snap.background = Surface();
    snap.sprites = {};
    ComposeScene(e);
}

// The screen's pictures given back, nothing hovered or carried.
void closeScreen(RecollectionScreenState& r)
{
    r.open = false;
    r.screen = Surface();
    r.highlight = Surface();
    r.tabStrip = Surface();
    r.hover = {};
    r.dragging = false;
    r.labelShown = false;
}

// A snapshot held over from an earlier visit to the screen: the story has moved on
// since, and putting it back would undo what the story drew in the meantime.
void dropStoryScene(Engine& e)
{
    // Thrown away without being put back, unlike `giveBackStoryScene`.
    screenOf(e).storyScene = SceneSnapshot{};
}

void stopPreview(Engine& e)
{
    RecollectionScreenState& r = screenOf(e);
    if (!r.previewRunning) return;
    r.previewRunning = false;
    r.previewLines.clear();
    // The preview was drawn on the work surface only, so presenting from the frame surface
    // restores the screen behind it.
    present(e, kPreviewArea);
}

void previewStep(Engine& e);

void startPreview(Engine& e, int index)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    const std::string& script = definitionOf(e).script[static_cast<size_t>(index)];
    // The scene's script is loaded into the auxiliary image, so the main script is left untouched.
    if (!loadScript(e, script, ScriptTarget::Aux)) {
        traceLog("kaisou: no script '" + sjisToUtf8(script) + "' to preview");
        return;
    }
    r.previewLines.clear();
    const ScriptImage& image = s.auxImage;
    const char* text = reinterpret_cast<const char*>(image.bytes.data());
    // The script image is a run of NUL-terminated lines; each step starts one byte past the
    // previous NUL.
    for (int at = 0; at < image.size;) {
        const int end = static_cast<int>(std::find(text + at, text + image.size, '\0') - text);
        const std::string line = upperSjis(std::string_view(text + at, static_cast<size_t>(end - at)));
        if (line.size() > 1) {
            // Lines of one byte are skipped. The command is read from the second character onward
            // and only GRA, GRB and SPR lines are kept.
            const std::string_view command = std::string_view(line).substr(1, 3);
            if (command == "GRA" || command == "GRB" || command == "SPR") r.previewLines.push_back(line);
        }
        at = end + 1;
    }
    r.previewNext = 0;
    r.previewTicks = 0;
    r.previewRunning = true;
    previewStep(e);  // the first picture at once
}

void previewStep(Engine& e)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    // GRB lines stay in the list but are never shown; running out of lines ends the preview.
    while (r.previewNext < r.previewLines.size() &&
           std::string_view(r.previewLines[r.previewNext]).substr(1, 3) == "GRB")
        ++r.previewNext;
    if (r.previewNext >= r.previewLines.size()) {
        stopPreview(e);
        return;
    }
    const std::string line = r.previewLines[r.previewNext++];
    // The argument starts at the sixth character of the line.
    std::string_view arg = line.size() > 5 ? std::string_view(line).substr(5) : std::string_view();
    // The snapshot is taken before the first change to the scene surfaces.
    takeStoryScene(e);
    bool thumbnail = false;
    if (std::string_view(line).substr(1, 3) == "GRA") {
        const char kind = arg.empty() ? '\0' : arg[0];
        if (kind == 'A') {
            const std::string_view name = arg.substr(0, arg.find(','));
            // The thumbnail name is "T" plus the picture name without its first character; for
            // example, "ABG01" looks for "TBG01". A thumbnail goes straight into the preview, and
            // the scene surfaces are left as they are.
            const std::string small = "T" + std::string(name.substr(1));
            if (PictureExists(s.archives, small) && LoadPicture(s.archives, small, r.preview)) thumbnail = true;
            else LoadPicture(s.archives, name, s.surfaces.BackgroundSurface);
        } else if (kind == 'B' || kind == 'S') {
            // Not shown on screen: the picture command in its deferred form only loads.
            PictureCommand(e, arg, true);
        }
        if (!thumbnail) ComposeScene(e);
    } else {
        SpriteCommand(e, arg);
        ComposeScene(e);
    }
    if (!thumbnail) {
        // Otherwise, the composed scene is scaled down to 160 x 120 and copied into the preview
        // row by row, three bytes a pixel.
        std::vector<uint8_t> pixels(static_cast<size_t>(kPreviewArea.width * kPreviewArea.height * 3));
        makeThumbnail(s.surfaces.SceneSurface, kPreviewArea.width, kPreviewArea.height, pixels);
        r.preview = Surface(kPreviewArea.width, kPreviewArea.height);
        for (int y = 0; y < kPreviewArea.height; ++y)
            std::memcpy(r.preview.at(0, y), pixels.data() + static_cast<size_t>(y * kPreviewArea.width * 3),
                        static_cast<size_t>(kPreviewArea.width * 3));
    }
    // The preview is composed on the work surface, leaving the frame surface with the screen for
    // `stopPreview`.
    Surface& work = s.surfaces.WorkSurface;
    CopyRect(work, kPreviewArea.x, kPreviewArea.y, s.surfaces.FrameSurface, kPreviewArea);
    CopyRect(work, kPreviewArea.x, kPreviewArea.y, r.preview, Rect{0, 0, kPreviewArea.width, kPreviewArea.height});
    presentRect(e, work, kPreviewArea.x, kPreviewArea.y, kPreviewArea.width, kPreviewArea.height);
}

// ---- playing ------------------------------------------------------------------------

void setMenusForPlay(Engine& e) { e.refreshMenus(); }

bool loadScene(Engine& e, int index)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    // The replay script is the definition's script name prefixed with "k_".
    const std::string name = "k_" + definitionOf(e).script[static_cast<size_t>(index)];
    // The interpreter, text and window are reset before loading, so the scene starts at depth 0
    // with no leftover text.
    sc.callDepth = 0;
    copyToField(sc.currentScript, name);
    resetInterpreter(e);
    clearTextState(e);
    closeWindow(e);
    if (!loadScript(e, name, ScriptTarget::Main)) {
        traceLog("kaisou: scene script '" + sjisToUtf8(name) + "' not found");
        return false;
    }
    return true;
}

void backToScreen(Engine& e)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    ScriptState& sc = s.script;
    // Leaving `extrasMode` 2 ends the replay, so `NextScene` and `EndScenePlay` then do nothing.
    s.extrasMode = 0;
    r.playlist.fill(0);
    r.playPosition = 0;
    resetInterpreter(e);
    clearTextState(e);
    const std::string_view name = fieldText(r.story.script);
    if (!loadScript(e, name, ScriptTarget::Main)) traceLog("kaisou: the story's script '" + sjisToUtf8(name) + "' is gone");
    // The script name, read position and call stack recorded by `EnterRecollection` are restored.
    // `needLine` makes reading start again at that position.
    sc.currentScript = r.story.script;
    sc.readPos = r.story.readPos;
    sc.needLine = true;
    sc.callDepth = r.story.callDepth;
    // The return positions too: a scene that called scripts of its own has used the
    // stack below them, and the story's "return" must find its places again.
    sc.callerName = r.story.callerName;
    sc.returnPos = r.story.returnPos;
    closeWindow(e);
    // The screen state was cleared of hover and drag, then fully redrawn over whatever the scene
    // left.
    s.runMode = RunMode::Recollection;
    r.hover = {};
    r.dragging = false;
    r.labelShown = false;
    drawRecollectionScreen(e);
    musicForScript(e, 1);
    setMenusForPlay(e);
}

bool changeSlot(Engine& e, const std::array<int32_t, 50>& before)
{
    const RecollectionScreenState& r = screenOf(e);
    // All 50 entries are compared, so a save flag is cleared only by a real change.
    if (slotEntries(e, r.slot) == before) return false;
    // The player has changed a list: a damaged "kaiso.dat" kept so far gives way.
    e.state.extras.kaisoHeld = false;
    return true;
}

void pressButton(Engine& e, int button)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    // The pressed button lights at once, before its action.
    highlight(e, kButtons[button]);
    present(e, kButtons[button]);
    switch (button) {
    case kExit: LeaveRecollection(e); return;
    case kPlay: {
        const std::array<int32_t, 50> list = slotEntries(e, r.slot);
        // An empty list does nothing. Otherwise its 25 shown entries become the play list, with
        // the rest zero.
        if (list[0] == 0) return;
        std::array<int32_t, kPlaylistLength> copy{};
        std::copy_n(list.begin(), kSlotEntriesUsed, copy.begin());
        PlayScenes(e, copy);
        return;
    }
    case kClear: {
        const std::array<int32_t, 50> before = slotEntries(e, r.slot);
        // All 50 entries are zeroed, and the hover is dropped because any hovered entry is gone.
        slotEntries(e, r.slot).fill(0);
        changeSlot(e, before);
        r.hover = {};
        drawSlotPanel(e);
        highlight(e, kButtons[button]);
        // The area from (420, 20), 380 x 490, covers the selectors, the name and the panel (x
        // 420-799, y 20-509). The button lies below it and is presented on its own.
        present(e, Rect{kSelectorArea.x, kSelectorArea.y, 380, 490});
        present(e, kButtons[button]);
        return;
    }
    case kRename: {
        std::array<char, 64>& field = s.saves.recollection.names[static_cast<size_t>(r.slot)];
        std::string name(fieldText(field));
        const std::string before = name;
        SlotNameDialog(e, name);
        // Only a changed name is stored, and only then is the held "kaiso.dat" released.
        if (name != before) {
            copyToField(field, name);
            s.extras.kaisoHeld = false;
        }
        drawSlotPanel(e);
        present(e, Rect{kSelectorArea.x, kSelectorArea.y, 380, 490});
        return;
    }
    default: return;
    }
}

}  // namespace

// Example: x 400, y 190 gives row (190 - 155) / 15 = 2 and column min(375 / 166, 2) = 2, which is
// cell 8.
int cellAt(int x, int y)
{
    if (!kCellHitArea.contains(x, y)) return -1;
    const int c = (y - kCellY) / kCellHeight * 3 + std::min((x - kCellX) / kCellWidth, 2);
    return c < kRecollectionCells ? c : -1;
}

// The same walk as the drawing, but it keeps only flagged scenes: headings and unseen scenes stay
// 0.
std::array<int, 150> layoutCells(const FlashbackDefinition& def, const std::array<uint8_t, 256>& flags, int row,
                                 int tab)
{
    std::array<int, 150> cells{};
    walkTab(def, flags, row, tab, [&](int index, int cell, bool flagged) {
        if (flagged && def.isScene(index)) cells[static_cast<size_t>(cell)] = index;
    });
    return cells;
}

// Example: with [A, B, C], moving A (from 0) onto row 2 first removes it, giving [B, C]. Target 2
// becomes 1, which is occupied, so C shifts right and A goes in front of it: [B, A, C]. A drop on
// an empty row appends after the last used row at or before it. A target of -1 only removes the
// entry.
void dropOnSlot(std::array<int32_t, 50>& entries, int scene, int fromEntry, int target)
{
    constexpr int kLast = kSlotEntriesUsed - 1;
    if (fromEntry >= 0 && fromEntry < kSlotEntriesUsed) {
        for (int k = fromEntry; k < kLast; ++k) entries[static_cast<size_t>(k)] = entries[static_cast<size_t>(k + 1)];
        entries[kLast] = 0;
        if (target > fromEntry) --target;
    }
    if (target >= 0 && target < kSlotEntriesUsed) {
        if (entries[static_cast<size_t>(target)] != 0) {
            // In a full list, the insert pushes the 25th entry out.
            for (int k = kLast; k > target; --k) entries[static_cast<size_t>(k)] = entries[static_cast<size_t>(k - 1)];
            entries[static_cast<size_t>(target)] = scene;
        } else {
            int at = 0;
            for (int k = target; k >= 0; --k)
                if (entries[static_cast<size_t>(k)] != 0) {
                    at = k + 1;
                    break;
                }
            entries[static_cast<size_t>(at)] = scene;
        }
    }
    // Packed from the start, and nothing past the 25 a list shows.
    bool ended = false;
    // Everything after the first 0, and every entry past the 25th, is zeroed.
    for (size_t k = 0; k < entries.size(); ++k) {
        if (k >= static_cast<size_t>(kSlotEntriesUsed) || ended) entries[k] = 0;
        if (entries[k] == 0) ended = true;
    }
}

std::string slotDisplayName(std::string_view name, int slot)
{
    // An unnamed slot is shown as "Record Slot" with a number counted from 1, so slot 0 shows as
    // 1.
    if (!name.empty()) return std::string(name);
    return "Record Slot " + std::to_string(slot + 1);
}

void drawRecollectionScreen(Engine& e)
{
    drawRowPanel(e);
    drawSceneList(e);
    drawSlotPanel(e);
    present(e, Rect{0, 0, kScreenWidth, kScreenHeight});
}

// Returns false, changing nothing, when the game defines no rows. Otherwise the screen is shown at
// once.
bool EnterRecollection(Engine& e)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    const FlashbackDefinition& def = definitionOf(e);
    if (!def.present || rowCount(def) == 0) {
        traceLog("kaisou: the game has no recollection definition (sys_flashbak)");
        return false;
    }
    // 1. The pictures and the work surfaces.
    for (auto [name, target] : {std::pair<const char*, Surface*>{"ss_kaiso", &r.screen}, {"ss_kaiso2", &r.highlight},
                                {"ss_kaiso_p", &r.tabStrip}}) {
        // A missing picture becomes a blank surface of the right size (the tab strip 40 wide by 46
        // per tab), so drawing still works.
        if (!LoadPicture(s.archives, name, *target)) {
            traceLog(std::string("kaisou: no picture '") + name + "'");
            *target = Surface(name == std::string_view("ss_kaiso_p") ? 2 * kStripWidth : kScreenWidth,
                              name == std::string_view("ss_kaiso_p") ? kTabHeight * kMaxFlashbackTabs : kScreenHeight);
        }
    }
    r.label = Surface(kLabelWidth, kLabelHeight);
    r.preview = Surface(kPreviewArea.width, kPreviewArea.height);
    // The font is made on the first visit and kept across later ones.
    if (!r.font) {
        r.font = std::make_unique<FreeTypeGlyphSource>();
        r.font->setFont(utf8ToSjisLossy("ＭＳ Ｐゴシック"), kEntryTextHeight, false);
    }
    // 2. Slot 0, row 0, the remembered tab of each row kept within its row.
    r.slot = 0;
    r.row = 0;
    // A remembered tab is clamped into its row's current tab count, 0 for a row with no tabs.
    for (int row = 0; row < static_cast<int>(r.tabs.size()); ++row) {
        int& tab = r.tabs[static_cast<size_t>(row)];
        tab = std::clamp(tab, 0, std::max(tabCount(def, row) - 1, 0));
    }
    // 3. Where the story goes on afterwards.
    const ScriptState& sc = s.script;
    // `backToScreen` reloads the story from this record after each replay.
    r.story.script = sc.currentScript;
    r.story.readPos = sc.readPos;
    r.story.callDepth = sc.callDepth;
    r.story.callerName = sc.callerName;
    r.story.returnPos = sc.returnPos;
    // 4.
    s.runMode = RunMode::Recollection;
    r.open = true;
    r.hover = {};
    r.dragging = false;
    r.labelShown = false;
    r.previewRunning = false;
    r.doubleClickTicks = 0;
    // Any snapshot left from an earlier visit is dropped, so leaving cannot put back a stale
    // scene.
    dropStoryScene(e);
    // 5.
    drawRecollectionScreen(e);
    return true;
}

void LeaveRecollection(Engine& e)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    // The preview is stopped before the scene is given back, since the preview changes the scene
    // surfaces.
    stopPreview(e);
    giveBackStoryScene(e);
    closeScreen(r);
    s.runMode = RunMode::Story;
    e.refreshMenus();
}

// Unlike leaving, this draws nothing and puts no scene back.
void ForgetRecollection(Engine& e)
{
    RecollectionScreenState& r = screenOf(e);
    r.previewRunning = false;
    r.previewLines.clear();
    dropStoryScene(e);
    r.playlist.fill(0);
    r.playPosition = 0;
    closeScreen(r);
}

void PlayScenes(Engine& e, std::span<const int32_t> list)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    r.playlist.fill(0);
    // At most the play list's length is copied; the remaining entries stay 0.
    std::copy_n(list.begin(), std::min(list.size(), r.playlist.size()), r.playlist.begin());
    r.playPosition = 0;
    // When the first entry is no scene, nothing changes and the run mode stays as it was.
    if (!definitionOf(e).isScene(r.playlist[0])) return;
    stopPreview(e);
    r.dragging = false;
    r.labelShown = false;
    // The scenes change the scene surfaces the story will want back.
    takeStoryScene(e);
    s.runMode = RunMode::Story;
    // `extrasMode` 2 marks a replay for `NextScene`, `EndScenePlay` and `sceneSkipShown`.
    s.extrasMode = 2;
    setMenusForPlay(e);
    // A missing first script is passed on to `NextScene`, which looks for the next scene that
    // loads.
    if (!loadScene(e, r.playlist[0])) NextScene(e);
}

void NextScene(Engine& e)
{
    EngineState& s = e.state;
    RecollectionScreenState& r = screenOf(e);
    if (s.extrasMode != 2) return;
    stopLoopedEffectForScript(e);
    // A scene whose script is missing is passed over: left in place, the replay would
    // run on past the "exit" of the scene before and leave the player nowhere.
    while (++r.playPosition < kPlaylistLength &&
           definitionOf(e).isScene(r.playlist[static_cast<size_t>(r.playPosition)]))
        if (loadScene(e, r.playlist[static_cast<size_t>(r.playPosition)])) return;
    backToScreen(e);
}

void EndScenePlay(Engine& e)
{
    EngineState& s = e.state;
    if (s.extrasMode != 2) return;
    // Voice and looped effects are stopped before returning, so none of them carry over to the
    // screen.
    stopVoiceForText(e);
    stopLoopedEffectForScript(e);
    backToScreen(e);
}

bool sceneSkipShown(const EngineState& s)
{
    if (s.extrasMode != 2) return false;
    const RecollectionScreenState& r = s.extras.recollectionScreen;
    // True while another scene follows the current one in the play list.
    const int next = r.playPosition + 1;
    return next < kPlaylistLength && s.extras.recollection.isScene(r.playlist[static_cast<size_t>(next)]);
}

namespace {

// A scene put into the current play list or taken out of it, by a drop or by the
// play-list key: the list is stored and shown again, the pointer still at x, y.
void changePlayList(Engine& e, int scene, int fromEntry, int target, int x, int y)
{
    RecollectionScreenState& r = screenOf(e);
    std::array<int32_t, 50>& entries = slotEntries(e, r.slot);
    const std::array<int32_t, 50> before = entries;
    // Dragging a list scene and dropping it outside the panel passes neither a target nor a
    // source, so the lists stay as they are.
    if (target >= 0 || fromEntry >= 0) dropOnSlot(entries, scene, fromEntry, target);
    changeSlot(e, before);
    // A hovered entry may now hold another scene, so its hover is dropped before the redraw.
    if (r.hover.kind == Hover::Kind::Entry) r.hover = {};
    drawSlotPanel(e);
    present(e, kPanelArea);
    present(e, kNameArea);
    // The entries may have moved under the pointer: what it is over now is found
    // again here, for a desktop sends the second press of a double click with no move
    // before it, and that press plays the hovered scene.
    setHover(e, hoverAt(e, x, y));
}

}  // namespace

bool recollectionKey(Engine& e, Key key)
{
    RecollectionScreenState& r = screenOf(e);
    const FlashbackDefinition& def = definitionOf(e);
    // Keys do nothing while a scene is being carried.
    if (r.dragging) return false;
    if (key == Key::Escape) {
        stopPreview(e);
        pressButton(e, kExit);
        return true;
    }
    if (key == Key::Space) {
        // The play-list key, for players without a mouse to drag with: a scene of the
        // list goes to the end of the current play list, a scene of the play list
        // leaves it, as dropping it there or dragging it off would.
        const int scene = hoveredScene(e);
        if (scene == 0) return false;
        stopPreview(e);
        if (r.hover.kind == Hover::Kind::Cell)
            changePlayList(e, scene, -1, kSlotEntriesUsed - 1, e.state.mouse[0], e.state.mouse[1]);
        else
            changePlayList(e, scene, r.hover.index, -1, e.state.mouse[0], e.state.mouse[1]);
        return true;
    }
    if (key == Key::Enter) {
        // A scene under the highlight plays alone, as a double click plays it; anything
        // else takes Enter as a click.
        const int scene = hoveredScene(e);
        if (scene == 0) return false;
        stopPreview(e);
        const int32_t one[1] = {scene};
        PlayScenes(e, one);
        return true;
    }
    if (key != Key::Left && key != Key::Right && key != Key::Up && key != Key::Down) return false;
    // What a click reaches: the other category rows, the tabs, the scenes, the slot
    // selectors, the used slot entries and the buttons on screen.
    std::vector<Rect> targets;
    // The current row and slot, empty cells and unused entries get an empty Rect in their place.
    for (int row = 0; row < rowCount(def); ++row) targets.push_back(row != r.row ? rowRect(row) : Rect{});
    const int tabs = tabCount(def, r.row);
    for (int t = 0; tabs >= 2 && t < tabs; ++t)
        targets.push_back(Rect{kStripX, kStripY + kTabHeight * t, kStripWidth, kTabHeight});
    for (int c = 0; c < kRecollectionCells; ++c)
        targets.push_back(r.cells[static_cast<size_t>(c)] > 0 ? cellRect(c) : Rect{});
    for (int k = 0; k < kSlotEntriesUsed; ++k)
        targets.push_back(slotEntries(e, r.slot)[static_cast<size_t>(k)] != 0 ? entryRect(k) : Rect{});
    // Off-screen buttons are left out by their x alone.
    for (int b = 0; b < kButtonCount; ++b) targets.push_back(kButtons[b].x < kScreenWidth ? kButtons[b] : Rect{});
    for (int sel = 0; sel < 10; ++sel) targets.push_back(sel != r.slot ? selectorRect(sel) : Rect{});
    const int x = e.state.mouse[0], y = e.state.mouse[1];
    const int current = targetAt(targets, x, y);
    const int next = arrowStep(targets, current, x, y, key);
    if (next >= 0 && next != current) {
        // The pointer is moved, and then the hover is found again at the position recorded in
        // `state.mouse`.
        pointAt(e, targets[static_cast<size_t>(next)]);
        onRecollectionMouseMove(e, e.state.mouse[0], e.state.mouse[1]);
    }
    return true;
}

void onRecollectionMouseMove(Engine& e, int x, int y)
{
    RecollectionScreenState& r = screenOf(e);
    // During a drag, only the label follows the pointer; the hover stays where the drag began.
    if (r.dragging) {
        showLabel(e, x - r.grabX, y - r.grabY);
        return;
    }
    setHover(e, hoverAt(e, x, y));
}

void onRecollectionMouseDown(Engine& e, MouseButton button, int x, int y)
{
    RecollectionScreenState& r = screenOf(e);
    const FlashbackDefinition& def = definitionOf(e);
    // 1.
    stopPreview(e);
    // 2. Another category row.
    for (int row = 0; row < rowCount(def); ++row)
        if (row != r.row && rowRect(row).contains(x, y)) {
            r.row = row;
            r.hover = {};
            drawRecollectionScreen(e);
            return;
        }
    // 3. The tab strip.
    const int tabs = tabCount(def, r.row);
    if (tabs >= 2 && Rect{kStripX, kStripY, kStripWidth, kTabHeight * tabs}.contains(x, y)) {
        // For example, y 450 gives (450 - 402) / 46 = tab 1.
        r.tabs[static_cast<size_t>(r.row)] = (y - kStripY) / kTabHeight;
        r.hover = {};
        drawRecollectionScreen(e);
        return;
    }
    const int scene = hoveredScene(e);
    // 4. The second press of a double click plays the scene alone.
    if (button == MouseButton::Left && r.doubleClickTicks > 0 && scene != 0) {
        r.doubleClickTicks = 0;
        const int32_t one[1] = {scene};
        PlayScenes(e, one);
        return;
    }
    // 5.
    if (button == MouseButton::Right) {
        // A right click on a scene starts its preview, replacing any earlier one.
        if (scene != 0) startPreview(e, scene);
        return;
    }
    if (button != MouseButton::Left) return;
    // 6. Pick a scene up.
    if (scene != 0) {
        const bool fromCell = r.hover.kind == Hover::Kind::Cell;
        startDrag(e, scene, fromCell ? -1 : r.hover.index, fromCell ? cellRect(r.hover.index) : entryRect(r.hover.index),
                  x, y);
        return;
    }
    // 7. Another slot.
    if (r.hover.kind == Hover::Kind::Selector) {
        // The chosen slot loses its hover, since a slot that is current is never hovered.
        r.slot = r.hover.index;
        r.hover = {};
        drawSlotPanel(e);
        present(e, Rect{kSelectorArea.x, kSelectorArea.y, 380, 490});
        return;
    }
    // 8.
    if (r.hover.kind == Hover::Kind::Button) pressButton(e, r.hover.index);
}

void onRecollectionMouseUp(Engine& e, int x, int y)
{
    RecollectionScreenState& r = screenOf(e);
    if (!r.dragging) return;
    hideLabel(e);
    r.dragging = false;
    // Example: grabbed 10, 5 into a cell and released at 600, 200. The label's corner is at 590,
    // 195, so the test point is 640, 205, which is in the panel at row (205 - 160) / 14 = 3.
    const int dropX = x - r.grabX + kDropOffsetX;
    const int dropY = y - r.grabY + kDropOffsetY;
    const int target = kEntryHitArea.contains(dropX, dropY) ? (dropY - kEntryY) / kEntryHeight : -1;
    // A scene let go outside the list changes nothing, but the panel is drawn and the
    // highlight found again all the same: the drag held it where it began.
    changePlayList(e, r.dragIndex, r.dragFromEntry, target, x, y);
}

void onRecollectionTick(Engine& e)
{
    RecollectionScreenState& r = screenOf(e);
    // The double-click window runs down even while no preview is running.
    if (r.doubleClickTicks > 0) --r.doubleClickTicks;
    if (!r.previewRunning) return;
    if (++r.previewTicks < kPreviewInterval) return;
    r.previewTicks = 0;
    previewStep(e);
}

}  // namespace varnel
