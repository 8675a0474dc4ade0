/*
 * Lets the player page back through the backlog of finished pages and return to the story.
 * openLogView saves the story's layout, effect level, Latin switch and message grid in
 * BacklogState, then showPage copies a stored page's scene, variables and text into the live state
 * and redraws. Position counts back from the newest page: 1 is the page the story is on, 2 the one
 * before, up to kOldestPosition; the wheel, arrow keys and mouse move it. closeLogView puts the
 * saved state back, and only runs while the run mode is LogView.
 */
#include "text/LogView.h"

#include <cstring>
#include <string>

#include "engine/Engine.h"
#include "engine/SaveGame.h"
#include "engine/SoundLink.h"
#include "graphics/Scene.h"
#include "script/SystemIntegers.h"
#include "text/Backlog.h"
#include "text/GlyphRenderer.h"
#include "text/MessageWindow.h"
#include "text/QuickButtons.h"

namespace varnel {

namespace {

constexpr int kYellow = 4;  // palette index of the log view's text
constexpr int kOldestPosition = kPageRecords;

// Zero-fills first and copies at most N - 1 bytes, so the field always ends in a NUL and longer
// text is cut short.
template <size_t N>
void setField(std::array<char, N>& field, std::string_view text)
{
    field.fill('\0');
    if (!text.empty()) std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// A set S039 counts one page more than the save counter holds.
int pagesMade(const EngineState& s) { return s.saves.pageCounter + (s.vars.S[39] != 0 ? 1 : 0); }

// The scene and sprite layout of a record, back into the scene record.
void restoreScene(EngineState& s, int slot)
{
    const SlotBacklog& b = *s.saves.backlog;
    const auto i = static_cast<size_t>(slot);
    const char* sceneField = b.scenes.data() + i * kPageSceneBytes;
    const std::string_view scene(sceneField, strnlen(sceneField, kPageSceneBytes));
    // The scene field is "background,sprites"; with no comma the whole field is the background and
    // the sprite list is left empty.
    const size_t comma = scene.find(',');
    setField(s.scene.backgroundName, scene.substr(0, comma));
    setField(s.scene.spriteList, comma == std::string_view::npos ? std::string_view() : scene.substr(comma + 1));
    for (size_t k = 0; k < 10; ++k) {
        s.vars.S[80 + k] = b.s080[i * 10 + k];
        s.vars.S[90 + k] = b.s090[i * 10 + k];
    }
}

void showPage(Engine& e)
{
    EngineState& s = e.state;
    // A position with no stored page (n < 0 or out of range) leaves the screen as it is.
    const int slot = logViewSlot(s, s.backlog.position);
    if (slot < 0) return;
    const SlotBacklog& b = *s.saves.backlog;
    const auto i = static_cast<size_t>(slot);
    restoreScene(s, slot);
    s.vars.S[23] = b.s023[i];
    // setLayout runs only when the page's layout flag differs from the current one.
    if ((b.s150[i] != 0) != (s.vars.S[150] != 0)) setLayout(e, b.s150[i] != 0 ? 1 : 0);
    // The page is drawn in the layout it was written in: the switch a scene turns the
    // Latin layout on with stands as it stood then (a game whose definition asks for the
    // layout has every page in it anyway).
    s.vars.S[kSLatinLayout] = (s.saves.latinPages >> i & 1) != 0 ? 1 : 0;
    MessageWindowState& w = s.messageWindow;
    w.grid.clear();
    const char* text = b.pages.data() + i * kPageTextBytes;
    for (int row = 0; row < kTextGridRows; ++row)
        std::memcpy(w.grid.text[static_cast<size_t>(row)].data(), text + row * kTextGridColumns, kTextGridColumns);
    w.pageEmpty = false;
    w.open = true;
    // Pages are drawn in yellow; closeLogView sets white back.
    setDefaultTextColour(s.glyphs, paletteColour(s.glyphs, kYellow));
    RebuildScene(e);
    UpdateScreen(e, 4);
    const char* voices = b.voices.data() + i * kPageVoiceBytes;
    const std::string_view list(voices, strnlen(voices, kPageVoiceBytes));
    const std::string_view first = list.substr(0, list.find(' '));
    // Only the first name of the space-separated voice list is played.
    if (!first.empty()) playVoice(s.audio, audioContext(e), first);
    drawQuickButtons(e, QuickButtonTarget::Screen);
}

}  // namespace

int logViewSlot(const EngineState& s, int position)
{
    // Example: with 5 pages made, position 2 gives n = 3 and the oldest reachable position 5 gives
    // n = 0.
    const int n = pagesMade(s) - position;
    if (n < 0 || position < 1 || position > kOldestPosition) return -1;
    return pageSlot(n);
}

void openLogView(Engine& e)
{
    EngineState& s = e.state;
    if (s.vars.S[28] == 0 || s.runMode != RunMode::Story || s.logWindowOpen) return;
    // Nothing to go back to before the first page was finished.
    if (pagesMade(s) - 2 < 0) return;
    BacklogState& b = s.backlog;
    // Everything showPage overwrites is kept here first, so closeLogView can restore it.
    b.keptLayout = s.vars.S[150];
    b.keptLatinSwitch = s.vars.S[kSLatinLayout];
    b.keptEffectLevel = s.vars.S[23];
    b.keptGrid = s.messageWindow.grid;
    b.keptPageEmpty = s.messageWindow.pageEmpty;
    b.keptWindowOpen = s.messageWindow.open;
    s.menuLock = true;
    e.refreshMenus();
    // Opens on the page before the current one, which the check above guarantees exists.
    b.position = 2;
    s.runMode = RunMode::LogView;
    showPage(e);
}

void logViewOlder(Engine& e)
{
    EngineState& s = e.state;
    BacklogState& b = s.backlog;
    if (s.runMode != RunMode::LogView) return;
    // Steps back only while an older page remains: with 5 pages made it stops at position 5.
    if (b.position < kOldestPosition && pagesMade(s) - b.position > 0) {
        ++b.position;
        showPage(e);
    }
}

void logViewNewer(Engine& e)
{
    EngineState& s = e.state;
    BacklogState& b = s.backlog;
    if (s.runMode != RunMode::LogView) return;
    --b.position;
    // Position 1 is the story's own page, so reaching it leaves the view instead of showing it.
    if (b.position <= 1) {
        closeLogView(e);
        return;
    }
    showPage(e);
}

void closeLogView(Engine& e)
{
    EngineState& s = e.state;
    if (s.runMode != RunMode::LogView) return;
    BacklogState& b = s.backlog;
    setDefaultTextColour(s.glyphs, kWhite);
    s.vars.S[60] = 0;  // the skip button's highlight
    const int current = logViewSlot(s, 1);
    // The current page's scene replaces the last one a shown page restored.
    if (current >= 0) restoreScene(s, current);
    // Each page shown set S023 to its own value; the story goes on with its own.
    s.vars.S[23] = b.keptEffectLevel;
    if ((b.keptLayout != 0) != (s.vars.S[150] != 0)) setLayout(e, b.keptLayout != 0 ? 1 : 0);
    s.vars.S[kSLatinLayout] = b.keptLatinSwitch;
    MessageWindowState& w = s.messageWindow;
    w.grid = b.keptGrid;
    w.pageEmpty = b.keptPageEmpty;
    w.open = b.keptWindowOpen;
    s.runMode = RunMode::Story;
    RebuildScene(e);
    UpdateScreen(e, 1);
    // Menus unlock only after the story's state and screen are back.
    s.menuLock = false;
    e.refreshMenus();
    drawQuickButtons(e, QuickButtonTarget::Screen);
}

void onLogViewWheel(Engine& e, int delta)
{
    if (delta > 0) logViewOlder(e);
    if (delta < 0) logViewNewer(e);
}

void onLogViewMouseDown(Engine& e, MouseButton button, int x, int y)
{
    if (button == MouseButton::Right) {
        closeLogView(e);
        return;
    }
    if (button != MouseButton::Left) return;
    hoverQuickButton(e, x, y);
    pressQuickButton(e);
}

void onLogViewKey(Engine& e, Key key)
{
    if (key == Key::Left) logViewOlder(e);
    if (key == Key::Right) logViewNewer(e);
    if (key == Key::Escape) closeLogView(e);
}

}  // namespace varnel
