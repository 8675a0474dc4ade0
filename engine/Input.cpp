// Mouse, keyboard, wheel and menu input: every event goes to the screen or overlay
// that owns it, in a fixed order of priority. What a left click does to the text
// is the text flow's (onAdvance); this file decides who gets the click.

#include <string>

#include "config/ConfigScreen.h"
#include "config/SettingsDialog.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/ScreensBuilt.h"
#include "engine/SaveGame.h"
#include "engine/SaveLoadDialog.h"
#include "engine/SoundLink.h"
#include "extras/Flowchart.h"
#include "extras/GalleryScreen.h"
#include "extras/MoviePlayback.h"
#include "extras/RecollectionScreen.h"
#include "extras/StaffRoll.h"
#include "common/Trace.h"
#include "script/Choice.h"
#include "script/Prompt.h"
#include "script/ReturnToTitle.h"
#include "script/Script.h"
#include "text/LogView.h"
#include "text/LogWindow.h"
#include "text/MessageWindow.h"
#include "text/PanicScreen.h"
#include "text/QuickButtons.h"
#include "text/ReadAloud.h"
#include "text/TextFlow.h"
#include "text/VoiceLink.h"

namespace varnel {

namespace {

constexpr int kClickActionNoRight = 56;  // S056: the next click (not a right one) releases the script
constexpr int kClickActionJump = 57;     // S056: the next click jumps to the label in string variable 8
constexpr int kClickActionIgnore = 66;   // S056: clicks do nothing

void redrawQuickButtons(Engine& e) { drawQuickButtons(e, QuickButtonTarget::Screen); }

bool configScreenOpen(const EngineState& s) { return s.configScreen.open; }
bool backgroundAnimationRunning(const EngineState& s) { return s.backgroundAnimation.runningFrameCount != 0; }

void startSkip(Engine& e)
{
    EngineState& s = e.state;
    stopVoiceForText(e);
    s.vars.S[60] = 2;
    redrawQuickButtons(e);
    s.skipActive = true;
}

// The log window opened by the player: the log button shows pressed while it opens.
void openLogWindowFromPlayer(Engine& e)
{
    EngineState& s = e.state;
    s.vars.S[65] = 2;
    redrawQuickButtons(e);
    openLogWindow(e);
    if (s.logWindowOpen) s.vars.S[65] = 1;
}

int popupId(PopupEntry entry) { return static_cast<int>(MenuId::FirstPopup) + static_cast<int>(entry); }
int quitMenuId(QuitMenuEntry entry)
{
    return static_cast<int>(MenuId::FirstPopup) + kQuitMenuIdBase + static_cast<int>(entry);
}

const char* const kPopupCaptions[] = {
    "自動送り", "スキップ", "ログ", "ウィンドウ消去", "直前の音声を再生", "クイックロード",
    "クイックセーブ", "ロード", "セーブ", "設定", "タイトルへ戻る", "終了",
};
static_assert(std::size(kPopupCaptions) == static_cast<size_t>(PopupEntry::Count));

// A separator goes before these entries.
bool separatorBefore(PopupEntry entry)
{
    return entry == PopupEntry::Log || entry == PopupEntry::QuickLoad || entry == PopupEntry::Config ||
           entry == PopupEntry::ReturnToTitle;
}

void openPopupMenu(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    // Opening the menu enables its first four entries.
    for (int i = 0; i < 4; ++i) s.menus.popup[static_cast<size_t>(i)] = true;
    std::vector<MenuItem> items;
    for (int i = 0; i < static_cast<int>(PopupEntry::Count); ++i) {
        const auto entry = static_cast<PopupEntry>(i);
        if (separatorBefore(entry)) {
            MenuItem sep;
            sep.separator = true;
            items.push_back(sep);
        }
        MenuItem m;
        m.id = popupId(entry);
        m.caption = kPopupCaptions[i];
        m.enabled = s.menus.popup[static_cast<size_t>(i)] && leadsSomewhere(entry);
        items.push_back(m);
    }
    s.popupOpen = true;
    const int chosen = e.platform.popupMenu(items, x, y);
    // The platform's menu is modal: when the call returns it has closed, whether an
    // entry was chosen or not, so nothing is left open for a later click to close.
    s.popupOpen = false;
    if (chosen >= 0) e.onMenu(chosen);
}

void openQuitMenu(Engine& e)
{
    EngineState& s = e.state;
    const bool extras = s.extrasMode != 0;
    const struct { QuitMenuEntry entry; const char* caption; bool visible; } rows[] = {
        {QuitMenuEntry::ReturnToTitle, "タイトルへ戻る", true},
        {QuitMenuEntry::Exit, "ゲーム終了", true},
        {QuitMenuEntry::SceneSkip, "シーンスキップ", sceneSkipShown(s)},
        {QuitMenuEntry::LeaveRecollection, "回想モード終了", extras},
    };
    std::vector<MenuItem> items;
    for (const auto& row : rows) {
        MenuItem m;
        m.id = quitMenuId(row.entry);
        m.caption = row.caption;
        m.visible = row.visible;
        m.enabled = leadsSomewhere(row.entry);
        items.push_back(m);
    }
    // Just below the button; the menu position is in drawing-area coordinates, whose
    // origin lies under the 24-pixel bar.
    const int chosen = e.platform.popupMenu(items, 4, 21 - 24);
    if (chosen >= 0) e.onMenu(chosen);
}

void askPrompt(Engine& e, const char* questionUtf8, int kind)
{
    if (e.state.modalBusy || e.state.effectBusy) return;
    showPrompt(e, utf8ToSjis(questionUtf8).value_or(std::string()), kind);
}

void toggleAutoAdvanceBySpace(Engine& e)
{
    int32_t* S = e.state.vars.S.data();
    if (S[26] > 0) {
        S[61] = 0;
        S[27] = S[26];
        S[26] = 0;
    } else {
        S[61] = 2;
        if (S[27] < 1 || S[27] > 10) S[27] = 4;
        S[26] = S[27];
    }
    S[60] = 0;
    redrawQuickButtons(e);
}

// Each press, the auto-repeats of a held Ctrl included, toggles skipping.
void toggleSkipByCtrl(Engine& e)
{
    EngineState& s = e.state;
    if (s.skipActive) {
        s.skipActive = false;
    } else {
        s.vars.S[26] = 0;
        startSkip(e);
    }
}

// Shift and Ctrl exchange their meaning when the player asked for it ("CS_SWAP").
Key swapped(const EngineState& s, Key key)
{
    if (s.settings.csSwap != 1) return key;
    if (key == Key::Shift) return Key::Ctrl;
    if (key == Key::Ctrl) return Key::Shift;
    return key;
}

void leftClickAtPointer(Engine& e, MouseButton button)
{
    const int x = e.state.mouse[0], y = e.state.mouse[1];
    e.onMouseDown(button, x, y);
    e.onMouseUp(button, x, y);
}

// The keys for players who listen to the game or read it with their own tools. They
// change nothing on screen, so they work wherever a key reaches the engine, a
// prompt and the backlog included.
bool readAloudKey(Engine& e, char32_t c)
{
    switch (c) {
    case U'R': case U'r': toggleReadAloud(e); return true;
    case U'T': case U't': copyCurrentText(e); return true;
    default: return false;
    }
}

// The character keys (and the non-printing keys that act like them).
void characterKey(Engine& e, char32_t c)
{
    EngineState& s = e.state;
    if (readAloudKey(e, c)) return;
    if (s.promptKind != 0) return;
    if (s.logWindowOpen) {
        if (c == U'\b' || c == U'\x1b') closeLogWindow(e);
        return;
    }
    switch (c) {
    case U'\r': case U'Z': case U'z': leftClickAtPointer(e, MouseButton::Left); return;
    case U'X': case U'x': leftClickAtPointer(e, MouseButton::Right); return;
    case U'V': case U'v': replayLastVoiceForPlayer(e); return;
    default: break;
    }
    // Automatic advance is taken while a transition or effect runs, as a click is.
    if (c == U' ' && s.effectBusy) {
        toggleAutoAdvanceBySpace(e);
        return;
    }
    if (s.effectBusy || s.modalBusy || rollRunning(s)) return;
    const bool storyIdle = s.runMode == RunMode::Story && !backgroundAnimationRunning(s);
    // A scene replayed from the recollection screen is not the story: no saving or loading.
    const bool mayFile = storyIdle && s.extrasMode != 2;
    switch (c) {
    case U'\b':
        if (storyIdle) openLogWindowFromPlayer(e);
        break;
    case U'\x1b':
        s.popupOpen = false;
        // Escape leaves the log view as a right click does.
        if (s.runMode == RunMode::LogView && !backgroundAnimationRunning(s)) onLogViewKey(e, Key::Escape);
        if (s.runMode == RunMode::GalleryViewer) GalleryEscape(e);
        break;
    case U' ': toggleAutoAdvanceBySpace(e); break;
    case U'C': case U'c': e.onMenu(static_cast<int>(MenuId::Config)); break;
    case U'L': case U'l':
        if (s.vars.S[0] <= 1 && mayFile) openSaveLoadDialog(e, false, true);
        break;
    case U'Q': case U'q':
        if (s.vars.S[0] == 0 && mayFile) QuickSave(e);
        break;
    case U'S': case U's':
        if (s.vars.S[0] == 0 && mayFile) openSaveLoadDialog(e, true, true);
        break;
    case U'W': case U'w':
        if (s.runMode == RunMode::WindowHidden)
            showHiddenWindow(e);
        else if (s.runMode == RunMode::Story)
            hideWindow(e);
        break;
    default: break;
    }
}

}  // namespace

void rightClickAction(Engine& e)
{
    EngineState& s = e.state;
    if (s.popupOpen) {
        // A menu left open by the platform is closed by the next right click
        // instead of a second one opening.
        s.popupOpen = false;
        return;
    }
    switch (s.settings.rcMode) {
    case 0: openPopupMenu(e, s.mouse[0] + 16, s.mouse[1]); break;
    case 1: hideWindow(e); break;
    case 2: startSkip(e); break;
    case 3:
        if (s.vars.S[27] == 0) s.vars.S[27] = 5;
        s.vars.S[26] = s.vars.S[27];
        redrawQuickButtons(e);
        break;
    case 4: showPanic(e); break;
    default: break;
    }
}

void openRightClickMenu(Engine& e)
{
    const EngineState& s = e.state;
    if (s.modalBusy || s.effectBusy || s.promptKind != 0 || s.logWindowOpen || configScreenOpen(s) ||
        panicShown(e) || movieActive(e) || rollRunning(s) || s.runMode != RunMode::Story ||
        s.choiceMode == kChoiceClickMap || s.choiceMode == kChoiceFlowchart)
        return;
    openPopupMenu(e, s.mouse[0] + 16, s.mouse[1]);
}

void Engine::onMouseMove(int x, int y)
{
    EngineState& s = state;
    s.mouse = {x, y};
    s.mouseMoved = true;
    if (s.modalBusy || s.effectBusy || panicShown(*this)) return;
    if (configScreenOpen(s)) {
        configMouseMove(*this, x, y);
        return;
    }
    // (The gallery, recollection and flowchart hovers arrive with their screens.)
    if (s.promptKind != 0) {
        onPromptHover(*this, x, y);
        return;
    }
    if (s.logWindowOpen) {
        onLogWindowMouseMove(*this, x, y);
        return;
    }
    if (s.runMode == RunMode::GalleryViewer) {
        GalleryMouseMove(*this, x, y);
        return;
    }
    if (s.runMode == RunMode::Recollection) {
        onRecollectionMouseMove(*this, x, y);
        return;
    }
    if (s.runMode == RunMode::LogView) {
        hoverQuickButton(*this, x, y);
        return;
    }
    if (s.runMode != RunMode::Story) return;
    if (s.choiceMode == 0) {
        if (!s.skipActive) hoverQuickButton(*this, x, y);
        return;
    }
    if (s.choiceMode == kChoiceFlowchart) {
        onFlowchartHover(*this, x, y);
        return;
    }
    if (s.choiceMode == 1 || s.choiceMode == 2) hoverQuickButton(*this, x, y);
    onChoiceHover(*this, x, y);
}

void Engine::onMouseDown(MouseButton button, int x, int y)
{
    EngineState& s = state;
    s.mouse = {x, y};
    int px = x, py = y;
    platform.pointerPosition(px, py);
    s.screenToClient = {px - x, py - y};

    // A movie covers the drawing area and takes every click itself.
    if (movieActive(*this)) {
        onMovieClick(*this);
        return;
    }

    // Screens that take every click come before a click action of the script: the
    // player can always leave them, whatever S056 holds (a click action set for the
    // story must not close, trap or reach under them).
    if (configScreenOpen(s)) {
        configMouseDown(*this, button, x, y);
        return;
    }
    if (panicShown(*this)) {
        closePanic(*this);
        return;
    }

    // 2. A click action the script asked for takes the click whole.
    switch (s.vars.S[56]) {
    case kClickActionNoRight:
        if (button == MouseButton::Right) return;
        s.script.sleepCounter = 0;
        stopVoiceForText(*this);
        if (s.effectBusy) s.interruptRequest = 1;
        s.vars.S[56] = 0;
        // The click answers a return to the title at once, whether or not the
        // question is on screen.
        s.promptKind = kPromptReturnToTitle;
        s.prompt.yesHighlighted = true;
        answerPrompt(*this, MouseButton::Left, true);
        return;
    case kClickActionJump: {
        const auto& label = s.vars.strings[8];
        jumpToLabel(*this, std::string_view(label.data(), strnlen(label.data(), label.size())));
        s.vars.S[56] = 0;
        return;
    }
    case kClickActionIgnore: return;
    default: break;
    }

    // 3. An effect and the prompt take every click too.
    if (s.effectBusy) {
        if (s.settings.cvThrough != 1) stopVoiceForText(*this);
        s.interruptRequest = 1;
        return;
    }
    if (s.promptKind != 0) {
        answerPrompt(*this, button, false);
        return;
    }

    // 4.
    if (button == MouseButton::Left) s.popupOpen = false;
    if (s.modalBusy) return;
    if (button == MouseButton::Left) clickStopsVoice(*this);

    // 5.
    if (s.logWindowOpen) {
        onLogWindowMouseDown(*this, button, x, y);
        return;
    }

    // 6. Run modes other than the story. A roll takes every click, whatever mode it runs in.
    if (rollRunning(s)) {
        rollClick(*this);
        return;
    }
    switch (s.runMode) {
    case RunMode::WindowHidden: showHiddenWindow(*this); return;
    case RunMode::StaffRoll:
    case RunMode::ScrollingRoll: rollClick(*this); return;
    case RunMode::GalleryViewer: GalleryMouseDown(*this, button, x, y); return;
    case RunMode::PictureScroll: return;
    case RunMode::Recollection: onRecollectionMouseDown(*this, button, x, y); return;
    case RunMode::LogView:
        onLogViewMouseDown(*this, button, x, y);
        return;
    case RunMode::Story: break;
    }

    // 7. The story. The flowchart takes a click of any button.
    if (s.choiceMode == kChoiceFlowchart) {
        onFlowchartClick(*this);
        return;
    }
    if (button == MouseButton::Right) {
        if (s.vars.S[26] > 0 && s.messageWindow.open && !s.skipActive && s.choiceMode == 0) {
            onCancel(*this);
            redrawQuickButtons(*this);
            return;
        }
        if (s.choiceMode == kChoiceClickMap) {
            onChoiceClick(*this, MouseButton::Right);
            return;
        }
        rightClickAction(*this);
        return;
    }
    const bool sleeping = s.script.sleepCounter != 0;
    onAdvance(*this, x, y);
    if (sleeping && s.script.sleepCounter == 0) s.vars.S[19] = 1;
}

void Engine::onMouseUp(MouseButton, int x, int y)
{
    EngineState& s = state;
    s.mouse = {x, y};
    if (movieActive(*this)) return;
    if (configScreenOpen(s)) {
        configMouseUp(*this, x, y);
        return;
    }
    if (s.logWindowOpen) {
        onLogWindowMouseUp(*this);
        return;
    }
    if (s.runMode == RunMode::Recollection) {
        onRecollectionMouseUp(*this, x, y);
        return;
    }
    if (s.runMode == RunMode::Story) {
        int32_t* S = s.vars.S.data();
        if (S[63] != 0 || S[64] != 0 || S[65] != 0) {
            S[63] = S[64] = S[65] = 0;
            redrawQuickButtons(*this);
        }
    }
}

void Engine::onWheel(int delta)
{
    EngineState& s = state;
    // The config screen answers the mouse's buttons only: the wheel opens nothing under it.
    if (s.menus.wheelBusy || panicShown(*this) || rollRunning(s) || configScreenOpen(s)) return;
    s.menus.wheelBusy = true;
    if (s.logWindowOpen) {
        onLogWindowWheel(*this, delta);
    } else if (s.promptKind == 0 && !s.modalBusy && !backgroundAnimationRunning(s)) {
        if (s.runMode == RunMode::LogView) {
            if (delta >= 0)
                logViewOlder(*this);
            else
                logViewNewer(*this);
        } else if (s.runMode == RunMode::Story && s.choiceMode == 0 && delta > 0) {
            if (s.settings.wheelMode == 1)
                openLogWindowFromPlayer(*this);
            else
                openLogView(*this);
        }
    }
    s.menus.wheelBusy = false;
}

void Engine::onKeyDown(Key rawKey, bool autoRepeat)
{
    EngineState& s = state;
    // Alt+Enter and F11 switch between the window and full screen wherever the game is:
    // one switch a press (a held key's repeats are no presses). While a transition, an
    // effect or a dialog holds the engine the press is kept and taken when it ends; a
    // second press before then takes the first back.
    if (rawKey == Key::FullScreen || rawKey == Key::F11) {
        if (autoRepeat) return;
        if (fullScreenHeld(s))
            s.pendingFullScreenToggle = !s.pendingFullScreenToggle;
        else
            toggleFullScreen(*this);
        return;
    }
    // The config screen answers the mouse, and Escape, which closes it as its
    // CFG_DETAIL button does (a screen whose buttons are missing is left this way).
    if (configScreenOpen(s)) {
        if (rawKey == Key::Escape && !autoRepeat) closeConfigFromPlayer(*this);
        // The arrows move between its controls (and turn a volume knob), Enter clicks.
        else configKey(*this, rawKey);
        return;
    }
    // The panic screen answers a click only.
    if (panicShown(*this)) return;
    // The non-printing keys that act as characters.
    if (s.promptKind != 0) {
        onPromptKey(*this, rawKey);
        return;
    }
    // The recollection screen's own Enter (play the scene under the highlight), Space
    // (the play-list key) and Escape (its exit button).
    if (s.runMode == RunMode::Recollection &&
        (rawKey == Key::Enter || rawKey == Key::Space || rawKey == Key::Escape) && !s.modalBusy && !s.effectBusy &&
        recollectionKey(*this, rawKey))
        return;
    switch (rawKey) {
    case Key::Enter: characterKey(*this, U'\r'); return;
    case Key::Backspace: characterKey(*this, U'\b'); return;
    case Key::Escape: characterKey(*this, U'\x1b'); return;
    case Key::Space: characterKey(*this, U' '); return;
    default: break;
    }
    if (s.logWindowOpen) {
        // Beyond the routing's Backspace: the keys a player reaches for to scroll.
        onLogWindowKey(*this, rawKey);
        return;
    }
    // Skipping is taken while a transition or effect runs, as a click is, and like a
    // click it cuts the running one short: skipping shows pictures at once.
    if (s.effectBusy && s.promptKind == 0 && s.choiceMode != 1 && s.runMode == RunMode::Story &&
        swapped(s, rawKey) == Key::Ctrl) {
        toggleSkipByCtrl(*this);
        if (s.skipActive) s.interruptRequest = 1;
        return;
    }
    if (s.promptKind != 0 || s.effectBusy || s.modalBusy) return;
    s.screenToClient = {0, 0};
    if (s.choiceMode == kChoiceWindowList) {
        onChoiceKey(*this, rawKey);
        return;
    }
    if (s.runMode == RunMode::LogView) {
        if (!backgroundAnimationRunning(s)) onLogViewKey(*this, rawKey);
        return;
    }
    // The screens whose highlight the arrow keys move.
    if (s.runMode == RunMode::GalleryViewer) {
        GalleryKey(*this, rawKey);
        return;
    }
    if (s.runMode == RunMode::Recollection) {
        recollectionKey(*this, rawKey);
        return;
    }
    // Over the story only the arrows: Tab, Shift, Ctrl and the function keys keep their
    // meaning while a flowchart or click map is open.
    const bool arrow = rawKey == Key::Left || rawKey == Key::Right || rawKey == Key::Up || rawKey == Key::Down;
    if (arrow && s.runMode == RunMode::Story && s.choiceMode == kChoiceFlowchart) {
        onFlowchartKey(*this, rawKey);
        return;
    }
    if (arrow && s.runMode == RunMode::Story && s.choiceMode == kChoiceFullScreenList) {
        onFullScreenListKey(*this, rawKey);
        return;
    }
    if (arrow && s.runMode == RunMode::Story && s.choiceMode == kChoiceClickMap) {
        onClickMapKey(*this, rawKey);
        return;
    }
    const Key key = swapped(s, rawKey);
    if (s.runMode != RunMode::Story) return;
    int32_t* S = s.vars.S.data();
    switch (key) {
    case Key::Tab: rightClickAction(*this); break;
    case Key::Shift:
        s.skipActive = false;
        if (S[27] == 0) S[27] = 4;
        S[26] = S[26] > 0 ? 0 : S[27];
        redrawQuickButtons(*this);
        break;
    case Key::Ctrl: toggleSkipByCtrl(*this); break;
    case Key::Left:
        if (!backgroundAnimationRunning(s) && s.choiceMode == 0) openLogView(*this);
        break;
    // F11 is the full-screen key (taken above): it presses no quick button.
    case Key::F1: case Key::F2: case Key::F3: case Key::F4: case Key::F5: case Key::F6:
    case Key::F7: case Key::F8: case Key::F9: case Key::F10: case Key::F12:
        functionKey(*this, static_cast<int>(key) - static_cast<int>(Key::F1) + 1);
        break;
    default: break;
    }
}

void Engine::onKeyUp(Key rawKey)
{
    EngineState& s = state;
    if (panicShown(*this)) return;
    if (s.logWindowOpen) return;
    if (swapped(s, rawKey) != Key::Ctrl) return;
    if (s.runMode == RunMode::Story) {
        s.vars.S[60] = 0;
        if (!s.modalBusy) redrawQuickButtons(*this);
    }
    s.skipActive = false;
}

void Engine::onText(const std::string& utf8)
{
    if (panicShown(*this) || configScreenOpen(state)) return;
    // Printable ASCII only: the space and the non-printing keys (Enter, Backspace,
    // Escape) arrive as key presses, whatever text a platform also reports for them.
    for (unsigned char c : utf8) {
        if (c > ' ' && c < 0x7F) characterKey(*this, static_cast<char32_t>(c));
    }
}

void Engine::onMenu(int id)
{
    EngineState& s = state;
    const int base = static_cast<int>(MenuId::FirstPopup);
    if (id == static_cast<int>(MenuId::Quit)) {
        endSkipAndAuto(*this);
        openQuitMenu(*this);
        return;
    }
    if (id == static_cast<int>(MenuId::Load) || id == static_cast<int>(MenuId::Save)) {
        const bool enabled = id == static_cast<int>(MenuId::Load) ? s.menus.loadButton : s.menus.saveButton;
        if (s.effectBusy || !enabled || !s.menus.barEnabled) return;
        openSaveLoadDialog(*this, id == static_cast<int>(MenuId::Save), true);
        return;
    }
    if (id == static_cast<int>(MenuId::Config)) {
        endSkipAndAuto(*this);
        if (s.menus.configButton && s.menus.barEnabled) openConfig(*this);
        return;
    }
    if (id >= base + kQuitMenuIdBase && id < base + kQuitMenuIdBase + static_cast<int>(QuitMenuEntry::Count)) {
        switch (static_cast<QuitMenuEntry>(id - base - kQuitMenuIdBase)) {
        case QuitMenuEntry::ReturnToTitle: askPrompt(*this, "タイトルへ戻りますか？", kPromptReturnToTitle); break;
        case QuitMenuEntry::Exit: platform.requestClose(); break;
        case QuitMenuEntry::SceneSkip:
            if (s.extrasMode == 2) {
                stopVoiceForText(*this);
                NextScene(*this);
            }
            break;
        case QuitMenuEntry::LeaveRecollection:
            // Like every way out of a replayed scene, after the voice and the looping
            // sound: a gallery scene goes back to its view, a recollection scene back to
            // the recollection screen without the rest of its play list.
            stopVoiceForText(*this);
            stopLoopedEffectForScript(*this);
            if (s.extrasMode == 1) ReturnToViewer(*this);
            else if (s.extrasMode == 2) EndScenePlay(*this);
            break;
        case QuitMenuEntry::Count: break;
        }
        return;
    }
    if (id < base || id >= base + static_cast<int>(PopupEntry::Count)) return;
    const auto entry = static_cast<PopupEntry>(id - base);
    if (!s.menus.popup[static_cast<size_t>(entry)]) return;
    // Every entry but the last two closes the menu's open state.
    if (entry != PopupEntry::ReturnToTitle && entry != PopupEntry::Exit) s.popupOpen = false;
    int32_t* S = s.vars.S.data();
    switch (entry) {
    case PopupEntry::AutoAdvance:
        if (S[27] == 0) S[27] = 4;
        S[26] = S[27];
        redrawQuickButtons(*this);
        break;
    case PopupEntry::Skip: startSkip(*this); break;
    case PopupEntry::Log: openLogWindowFromPlayer(*this); break;
    case PopupEntry::HideWindow: hideWindow(*this); break;
    case PopupEntry::ReplayVoice: replayLastVoiceForPlayer(*this); break;
    case PopupEntry::QuickLoad: QuickLoad(*this); break;
    case PopupEntry::QuickSave: QuickSave(*this); break;
    case PopupEntry::Load: openSaveLoadDialog(*this, false, true); break;
    case PopupEntry::Save: openSaveLoadDialog(*this, true, true); break;
    case PopupEntry::Config: openConfig(*this); break;
    case PopupEntry::ReturnToTitle: askPrompt(*this, "タイトルへ戻りますか？", kPromptReturnToTitle); break;
    case PopupEntry::Exit: platform.requestClose(); break;
    case PopupEntry::Count: break;
    }
}

void Engine::refreshMenus()
{
    EngineState& s = state;
    MenuState& m = s.menus;
    auto popup = [&](PopupEntry e) -> bool& { return m.popup[static_cast<size_t>(e)]; };
    if (s.menuLock) {
        m.barEnabled = false;
        m.quitButton = m.configButton = m.saveButton = m.loadButton = false;
        for (PopupEntry e : {PopupEntry::QuickLoad, PopupEntry::QuickSave, PopupEntry::Load, PopupEntry::Save,
                             PopupEntry::Config})
            popup(e) = false;
    } else {
        m.barEnabled = true;
        m.quitButton = m.configButton = true;
        popup(PopupEntry::Config) = popup(PopupEntry::Log) = true;
        const int level = s.vars.S[0];
        const bool mayLoad = level == 0 || level == 1;
        const bool maySave = level == 0 && s.vars.S[28] != 0;
        m.loadButton = popup(PopupEntry::QuickLoad) = popup(PopupEntry::Load) = mayLoad;
        m.saveButton = popup(PopupEntry::QuickSave) = popup(PopupEntry::Save) = maySave;
        // An open gallery view (and a scene replayed from it) is left by its own way
        // out, never by a saved game.
        if (GalleryHoldsMenus(s)) {
            m.saveButton = m.loadButton = false;
            for (PopupEntry e : {PopupEntry::QuickLoad, PopupEntry::QuickSave, PopupEntry::Load, PopupEntry::Save})
                popup(e) = false;
        }
        if (backgroundAnimationRunning(s)) {
            m.configButton = m.saveButton = m.loadButton = false;
            for (PopupEntry e : {PopupEntry::Log, PopupEntry::QuickLoad, PopupEntry::QuickSave, PopupEntry::Load,
                                 PopupEntry::Save, PopupEntry::Config})
                popup(e) = false;
        }
    }
    // A scene played from the recollection screen is no place to save or load.
    if (s.extrasMode == 2) {
        m.saveButton = m.loadButton = false;
        for (PopupEntry e : {PopupEntry::QuickLoad, PopupEntry::QuickSave, PopupEntry::Load, PopupEntry::Save})
            popup(e) = false;
    }
    // The entries that always stay usable from the menu.
    popup(PopupEntry::ReplayVoice) = popup(PopupEntry::ReturnToTitle) = popup(PopupEntry::Exit) = true;
    const struct { MenuId id; const char* caption; bool enabled; } bar[] = {
        {MenuId::Quit, "終了", m.quitButton},
        {MenuId::Load, "読込", m.loadButton},
        {MenuId::Save, "記録", m.saveButton},
        {MenuId::Config, "設定", m.configButton},
    };
    for (const auto& b : bar) {
        MenuItem item;
        item.id = static_cast<int>(b.id);
        item.caption = b.caption;
        item.enabled = b.enabled && m.barEnabled && screenBuilt(screenOfBarButton(b.id));
        platform.setMenuItem(item);
    }
}

}  // namespace varnel
