/*
 * Draws up to twelve quick buttons and an auto-speed bar over the message window, and turns
 * pointer hover, clicks and function keys into their actions. loadQuickButtons loads the strip and
 * bar pictures once. cutQuickButtonBackground copies what lies behind each button and the bar, and
 * drawQuickButtons blends each button's current band and the bar's length over those copies, so
 * the cut must come before the draw whenever the scene or layer changes. Button N's state is S[59
 * + N] in the variable bank and the auto speed is S[26]. hoverQuickButton records the button under
 * the pointer in aids.lastButton, which pressQuickButton and functionKey then act on.
 */
#include "text/QuickButtons.h"

#include <algorithm>
#include <cstdint>

#include "audio/Audio.h"
#include "data/Saturating.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/SaveGame.h"
#include "engine/SaveLoadDialog.h"
#include "engine/SoundLink.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "script/Choice.h"
#include "text/LogView.h"
#include "text/LogWindow.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"
#include "text/VoiceLink.h"

namespace varnel {

namespace {

// The low values pick the strip band (0 normal, 1 under the pointer, 2 pressed); the state resets
// below keep only this bit.
constexpr int kHidden = 0x100;  // a state with this bit is not drawn
constexpr int kStripX = 75;
constexpr int kStripY = 589;
constexpr int kButtonPressedMs = 50;

int& state(EngineState& s, int button) { return s.vars.S[static_cast<size_t>(59 + button)]; }

// A negative x in the place table marks a button with no place: it is neither drawn nor hit.
bool hasPlace(int button) { return kQuickButtons[static_cast<size_t>(button - 1)].x >= 0; }

bool backgroundAnimating(const EngineState& s) { return s.backgroundAnimation.runningFrameCount != 0; }

// The animation keeps its own window over every frame: buttons drawn meanwhile would
// only flicker over some frames.
bool mayDraw(const EngineState& s)
{
    if (s.runMode != RunMode::Story && s.runMode != RunMode::LogView) return false;
    return !s.effectBusy && !backgroundAnimating(s);
}

// Saving and loading wait for the animation's end, as the menus do.
bool savesOrLoads(int button) { return button == 4 || button == 5 || button == 11 || button == 12; }

// A copy clipped to both surfaces.
void copyClipped(Surface& to, int x, int y, const Surface& from, Rect r)
{
    if (to.empty() || from.empty()) return;
    // A negative target position moves the source start by the same amount, e.g. x = -5 with r.x =
    // 10 and width 20 becomes x = 0, r.x = 15, width 15.
    if (x < 0) { r.x -= x; r.width += x; x = 0; }
    if (y < 0) { r.y -= y; r.height += y; y = 0; }
    r.width = std::min({r.width, to.width - x, from.width - r.x});
    r.height = std::min({r.height, to.height - y, from.height - r.y});
    // A rectangle left empty after trimming, or one starting outside the source, copies nothing.
    if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0) return;
    CopyRect(to, x, y, from, r);
}

void drawOnScreen(Engine& e, const Surface& from, Rect r, int x, int y, bool show)
{
    Surface& frame = e.state.surfaces.FrameSurface;
    copyClipped(frame, x, y, from, r);
    // Without show the frame is changed but nothing reaches the screen.
    if (show) presentRect(e, frame, x, y, r.width, r.height);
}

void showPressed(Engine& e, int button)
{
    state(e.state, button) = 2;
    drawQuickButtons(e, QuickButtonTarget::Screen);
    // The pause keeps the pressed band on the screen before the button's action runs and may draw
    // over it.
    e.platform.sleep(kButtonPressedMs);
}

bool storyBusy(const EngineState& s) { return s.effectBusy || s.modalBusy; }

}  // namespace

// Bar length in 8-byte groups, shorter for a higher speed number: speed 1 gives (660 - 60) / 8 =
// 75 groups, speed 4 gives 420 / 8 = 52, and speed 10 gives 60 / 8 = 7.
int speedBarGroups(int speed) { return (660 - 60 * speed) / 8; }

void loadQuickButtons(Engine& e)
{
    EngineState& s = e.state;
    ReadingAidState& q = s.aids;
    // The strip holds three colour bands (normal, hover, pressed) above a mask band, each
    // kQuickStripHeight rows high, hence the four-band minimum.
    q.buttonsAvailable = LoadPicture(s.archives, "sys_qbtn", q.strip) && q.strip.width >= kQuickStripWidth &&
                         q.strip.height >= 4 * kQuickStripHeight;
    // A missing picture is named by the lookup; only one too small gets a line here.
    if (!q.buttonsAvailable) {
        q.strip = Surface();
        if (PictureExists(s.archives, "sys_qbtn"))
            traceLog("quick buttons: \"sys_qbtn\" is smaller than 272 x 96; the buttons are left out");
    }
    // These work surfaces are sized even without a strip; drawing checks buttonsAvailable before
    // it uses them.
    q.stripBackground.resize(kQuickStripWidth, kQuickStripHeight);
    q.stripComposed.resize(kQuickStripWidth, kQuickStripHeight);
    // The full bar (speed 1) is 75 groups of 8 bytes: 200 pixels.
    q.barAvailable = LoadPicture(s.archives, "sys_autobar", q.speedBar) && q.speedBar.width * 3 >= 8 * speedBarGroups(1) &&
                     q.speedBar.height >= 2;
    if (!q.barAvailable) {
        q.speedBar = Surface();
        if (PictureExists(s.archives, "sys_autobar"))
            traceLog("quick buttons: \"sys_autobar\" is narrower than 200 pixels; the speed bar is left out");
        // Returning here leaves the bar work surfaces unsized; barAvailable keeps them from being
        // used.
        return;
    }
    // The bar picture is an upper half over a lower half of equal height, so the work surfaces
    // take half its height; with an odd height the last row is unused.
    q.barBackground.resize(q.speedBar.width, q.speedBar.height / 2);
    q.barComposed.resize(q.speedBar.width, q.speedBar.height / 2);
}

void cutQuickButtonBackground(Engine& e)
{
    EngineState& s = e.state;
    ReadingAidState& q = s.aids;
    const Surface& layer = s.messageWindow.layer;
    if (s.vars.S[150] != 0) {
        // The full-screen layout: the darkened backdrop lies under buttons and bar.
        const Surface& backdrop = s.surfaces.NovelLayoutSurface;
        // Each button's background goes into its own column of stripBackground, so one surface
        // holds all the buttons side by side.
        for (int b = 1; b <= 12 && q.buttonsAvailable; ++b) {
            if (!hasPlace(b)) continue;
            const QuickButtonPlace& p = kQuickButtons[static_cast<size_t>(b - 1)];
            copyClipped(q.stripBackground, p.column, 0, backdrop,
                        Rect{saturatingAdd(s.definition.txwOfsX, p.x), saturatingAdd(s.definition.txwOfsY, p.y),
                             p.width, p.height});
        }
        if (q.barAvailable)
            copyClipped(q.barBackground, 0, 0, backdrop,
                        Rect{kStripX, kStripY, q.barBackground.width, q.barBackground.height});
        return;
    }
    if (q.buttonsAvailable) {
        for (int b = 1; b <= 12; ++b) {
            if (!hasPlace(b)) continue;
            const QuickButtonPlace& p = kQuickButtons[static_cast<size_t>(b - 1)];
            // What lies behind the button on the screen: the scene, and the window
            // layer where the button is inside the window.
            copyClipped(q.stripBackground, p.column, 0, s.surfaces.SceneSurface,
                        Rect{s.definition.txwOfsX + p.x, s.definition.txwOfsY + p.y, p.width, p.height});
            // The layer copy is clipped to the layer, so any part of a button outside the window
            // keeps the scene that was just copied.
            copyClipped(q.stripBackground, p.column, 0, layer, Rect{p.x, p.y, p.width, p.height});
        }
    }
    if (q.barAvailable) {
        // What lies under the bar: the scene, and the window layer where the window
        // covers the bar (a translucent window shows the scene through it).
        const Rect bar{kStripX, kStripY, q.barBackground.width, q.barBackground.height};
        copyClipped(q.barBackground, 0, 0, s.surfaces.SceneSurface, bar);
        // The bar is intersected with the window's screen rectangle in 64-bit arithmetic so that
        // offset plus size cannot overflow; e.g. a 10-row bar at y 589 under a window at y 450
        // with a 150-row layer gives y0 = 589 and y1 = 599, and layer rows 139 to 148 are copied.
        const int64_t x0 = std::max<int64_t>(bar.x, s.definition.txwOfsX);
        const int64_t y0 = std::max<int64_t>(bar.y, s.definition.txwOfsY);
        const int64_t x1 = std::min<int64_t>(int64_t{bar.x} + bar.width, int64_t{s.definition.txwOfsX} + layer.width);
        const int64_t y1 = std::min<int64_t>(int64_t{bar.y} + bar.height, int64_t{s.definition.txwOfsY} + layer.height);
        if (x1 > x0 && y1 > y0)
            copyClipped(q.barBackground, static_cast<int>(x0 - bar.x), static_cast<int>(y0 - bar.y), layer,
                        Rect{static_cast<int>(x0 - s.definition.txwOfsX), static_cast<int>(y0 - s.definition.txwOfsY),
                             static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
    }
}

void drawQuickButtons(Engine& e, QuickButtonTarget target)
{
    EngineState& s = e.state;
    ReadingAidState& q = s.aids;
    if (!mayDraw(s) || (!q.buttonsAvailable && !q.barAvailable)) return;
    int32_t* S = s.vars.S.data();
    // 1. The speed bar: shorter the slower the speed.
    const int speed = S[26];
    if (q.barAvailable) {
        // Each draw starts again from the clean background, so a shorter bar leaves no trace of a
        // longer one.
        q.barComposed.pixels = q.barBackground.pixels;
        if (speed >= 1 && speed <= 10) {
            // Capped at the work surface's row width in 8-byte groups; each row blends the
            // picture's upper-half row r and lower-half row h + r over the background row.
            const int groups = std::min(speedBarGroups(speed), (q.barComposed.width * 3) / 8);
            const int h = q.barComposed.height;
            for (int r = 0; r < h; ++r)
                MaskBlendRow(q.barComposed.row(r), q.speedBar.row(r), q.speedBar.row(h + r), q.barComposed.row(r),
                             groups);
        }
    }
    // Button 2, which toggles the auto speed, shows pressed while the speed is 1 to 10; otherwise
    // only an exact 2 is cleared, so a hover or hidden state stays.
    if (speed >= 1 && speed <= 10)
        S[61] = 2;
    else if (S[61] == 2)
        S[61] = 0;
    // 2.
    if (s.skipActive && S[60] == 0) S[60] = 2;
    // 3. Each button in its state's band, blended over the background behind it.
    if (q.buttonsAvailable) {
        for (int b = 1; b <= 12; ++b) {
            if (!hasPlace(b)) continue;
            const int st = state(s, b);
            if (st & kHidden) continue;
            // A state above 2 without the hidden bit is drawn in the pressed band.
            const int band = std::clamp(st, 0, 2);
            const QuickButtonPlace& p = kQuickButtons[static_cast<size_t>(b - 1)];
            for (int r = 0; r < p.height; ++r)
                MaskBlendRow(q.stripBackground.at(p.column, r), q.strip.at(p.column, band * p.height + r),
                             q.strip.at(p.column, 3 * p.height + r), q.stripComposed.at(p.column, r),
                             (p.width * 3) / 8);
        }
    }
    const GameDefinition& d = s.definition;
    const bool full = s.vars.S[150] != 0;
    // 4. Into the window layer and its cached copy.
    if ((target == QuickButtonTarget::WindowLayer || target == QuickButtonTarget::Both) && !full) {
        MessageWindowState& w = s.messageWindow;
        for (int b = 1; b <= 12 && q.buttonsAvailable; ++b) {
            if (!hasPlace(b) || (state(s, b) & kHidden)) continue;
            const QuickButtonPlace& p = kQuickButtons[static_cast<size_t>(b - 1)];
            const Rect from{p.column, 0, p.width, p.height};
            copyClipped(w.layer, p.x, p.y, q.stripComposed, from);
            // The cache is written only when it exists at the layer's width, so a cached layer
            // reused later already carries the buttons.
            if (w.layerCache.width == w.layer.width) copyClipped(w.layerCache, p.x, p.y, q.stripComposed, from);
        }
    }
    // 5. On the screen, while the window shows; a button that reaches past the window
    // is drawn there too, cut at the screen's edge.
    const bool show = target == QuickButtonTarget::Screen || target == QuickButtonTarget::Both;
    // While the window is closed in the window layout nothing is drawn here; the full-screen
    // layout always shows the buttons.
    if ((show || target == QuickButtonTarget::Frame) && (s.messageWindow.open || full)) {
        for (int b = 1; b <= 12 && q.buttonsAvailable; ++b) {
            if (!hasPlace(b) || (state(s, b) & kHidden)) continue;
            const QuickButtonPlace& p = kQuickButtons[static_cast<size_t>(b - 1)];
            drawOnScreen(e, q.stripComposed, Rect{p.column, 0, p.width, p.height}, d.txwOfsX + p.x, d.txwOfsY + p.y,
                         show);
        }
        if (q.barAvailable)
            drawOnScreen(e, q.barComposed, Rect{0, 0, q.barComposed.width, q.barComposed.height}, kStripX, kStripY, show);
    }
}

int quickButtonAt(const EngineState& s, int px, int py)
{
    const GameDefinition& d = s.definition;
    // Places are relative to the window offset, so the pointer is moved into window coordinates;
    // the first button in order that contains it wins.
    const int x = px - d.txwOfsX, y = py - d.txwOfsY;
    int found = 0;
    for (int b = 1; b <= 12 && found == 0; ++b) {
        if (!hasPlace(b)) continue;
        const QuickButtonPlace& p = kQuickButtons[static_cast<size_t>(b - 1)];
        if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) found = b;
    }
    const int level = s.vars.S[0];
    const bool logView = s.runMode == RunMode::LogView;
    // A hit is dropped when: button 7 never answers the pointer; in the log view only 1 and 8
    // respond; 9 and 10 need auto on; 4 and 11 are off at level 1, and 4, 5, 11 and 12 at levels 2
    // and 3; 1 is off for unread text when the seen setting is 1; 6 is off while a choice is up;
    // and saving or loading needs the story with no background animation.
    const bool none =
        found == 7 || (logView && found != 1 && found != 8) ||
        ((found == 9 || found == 10) && s.vars.S[26] == 0) || ((found == 4 || found == 11) && level == 1) ||
        ((found == 4 || found == 5 || found == 11 || found == 12) && (level == 2 || level == 3)) ||
        (found == 1 && !s.textFlow.textRead && s.settings.seen == 1 && !logView) ||
        (found == 6 && s.choiceMode != 0) ||
        (savesOrLoads(found) && (s.runMode != RunMode::Story || backgroundAnimating(s)));
    return none ? 0 : found;
}

namespace {

// What self-voicing says of each button (1-8; 9-12 are keys only) when it comes under
// the pointer.
const char* const kQuickButtonNames[] = {
    "", "スキップ", "オート", "ウィンドウ消去", "クイックセーブ", "クイックロード", "ログ", "直前の音声を再生", "ログビュー",
};

}  // namespace

void hoverQuickButton(Engine& e, int px, int py)
{
    EngineState& s = e.state;
    if (s.runMode != RunMode::Story && s.runMode != RunMode::LogView) return;
    if (s.saves.dialogOpen || s.logWindowOpen) return;
    // Every button drops back to its hidden bit alone; drawQuickButtons sets the pressed states of
    // buttons 1 and 2 again from the skip and auto state when it next runs.
    for (int b = 1; b <= 12; ++b) state(s, b) &= kHidden;
    const int found = quickButtonAt(s, px, py);
    // Redrawing and speech happen only when the pointer reaches a different button or leaves one,
    // and not while clickCooldown is 3 or more; lastButton follows the pointer regardless.
    if (found != s.aids.lastButton && s.clickCooldown < 3) {
        if (found != 0) state(s, found) |= 1;
        drawQuickButtons(e, QuickButtonTarget::Screen);
        // Names exist only for buttons 1 to 8; the literal is turned into Shift-JIS before it goes
        // to self-voicing.
        if (found > 0 && found < static_cast<int>(std::size(kQuickButtonNames)))
            readAloudHighlight(e, utf8ToSjisLossy(kQuickButtonNames[found]));
    }
    s.aids.lastButton = found;
}

bool pressQuickButton(Engine& e)
{
    EngineState& s = e.state;
    // The button acted on is the one the last hover found, already filtered by quickButtonAt; 0
    // means the pointer is on none.
    const int button = s.aids.lastButton;
    if (button == 0) return false;
    int32_t* S = s.vars.S.data();
    if (s.runMode == RunMode::LogView) {
        // In the log view button 8 pages older and every other button pages newer.
        if (button == 8)
            logViewOlder(e);
        else
            logViewNewer(e);
        s.aids.lastButton = 0;
        return true;
    }
    switch (button) {
    case 1:
        // Starting or stopping skip resets button 2's state; starting it first stops the voice for
        // the current text.
        S[61] = 0;
        if (s.skipActive) {
            s.skipActive = false;
            S[60] = 0;
        } else {
            stopVoiceForText(e);
            s.skipActive = true;
            S[60] = 2;
        }
        break;
    case 2:
        if (S[26] > 0) {
            // Turning auto off keeps the speed in S[27]; turning it on restores that speed,
            // falling back to 4 when the kept value lies outside 1 to 10.
            S[27] = S[26];
            S[26] = 0;
            S[61] = 0;
        } else {
            if (S[27] < 1 || S[27] > 10) S[27] = 4;
            S[26] = S[27];
        }
        break;
    case 3:
        S[26] = 0;
        showPressed(e, 3);
        hideWindow(e);
        break;
    case 4:
        showPressed(e, 4);
        QuickSave(e);
        break;
    case 5:
        showPressed(e, 5);
        QuickLoad(e);
        break;
    case 6:
        S[26] = 0;
        // The pressed band is drawn at once, without the pause, and the log window then opens over
        // it.
        state(s, 6) = 2;
        drawQuickButtons(e, QuickButtonTarget::Screen);
        openLogWindow(e);
        break;
    case 7:
        showPressed(e, 7);
        replayLastVoiceForPlayer(e);
        break;
    case 8: openLogView(e); break;
    case 9:
        // This acts only while auto runs, and the speed stays within 1 to 10.
        if (S[26] > 0) S[26] = std::min(10, S[26] + 1);
        break;
    case 10:
        if (S[26] > 0) S[26] = std::max(1, S[26] - 1);
        break;
    case 11:
    case 12:
        // The save and load dialogs do not open while an effect or a modal step is busy.
        if (storyBusy(s)) break;
        showPressed(e, button);
        openSaveLoadDialog(e, button == 11, true);
        break;
    default: break;
    }
    // Buttons 3, 6 and 8 keep their pressed band while the hidden window, log window or log view
    // they opened is up; the others drop back to their hidden bit.
    if (button != 3 && button != 6 && button != 8) state(s, button) &= kHidden;
    if (s.runMode == RunMode::Story && !s.logWindowOpen) drawQuickButtons(e, QuickButtonTarget::Screen);
    // Clearing lastButton means a second click without a new hover does nothing.
    s.aids.lastButton = 0;
    return true;
}

void functionKey(Engine& e, int k)
{
    EngineState& s = e.state;
    if (k < 1 || k > 12) return;
    // A key mapped to button 0 does nothing.
    int button = kFunctionKeyButtons[static_cast<size_t>(k - 1)];
    const int level = s.vars.S[0];
    // Saving takes the same permission as the menus' save entries: level 0 and a story
    // in progress.
    if ((button == 4 || button == 11) && (level > 0 || s.vars.S[28] == 0)) button = 0;
    if ((button == 5 || button == 12) && (level > 0 || s.vars.S[28] == 0)) button = 0;
    // The speed buttons need auto on with a speed no higher than 10.
    if ((button == 9 || button == 10) && (s.vars.S[26] == 0 || s.vars.S[26] > 10)) button = 0;
    if (savesOrLoads(button) && backgroundAnimating(s)) button = 0;
    if (button == 0) return;
    // Keys bypass quickButtonAt's checks and press through lastButton, overwriting whatever the
    // hover had recorded.
    s.aids.lastButton = button;
    pressQuickButton(e);
}

}  // namespace varnel
