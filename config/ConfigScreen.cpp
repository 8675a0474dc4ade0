/*
 * Runs the full-window config page: openConfig loads the two config pictures and the knob, lays
 * out the hit rectangles, saves the frame and draws, or hands over to the settings dialog. While
 * the page is open, the mouse and key handlers change settings and volumes in EngineState and
 * redraw; each returns at once when the page is closed. closeScreen puts the saved frame back,
 * writes the chosen options and volumes and applies them, while its callers settle modalBusy and
 * interpreterEnabled.
 */
#include "config/ConfigScreen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/SettingsDialog.h"
#include "engine/ArrowStep.h"
#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "data/ShiftJis.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"

namespace varnel {
namespace {

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

using E = ConfigElement;

// Slot in rects for an element: WindowMode (1) is 0 and VolumeDefault (12) is 11; when rects and
// bars are joined, the bars follow at 12-15.
int index(ConfigElement element) { return static_cast<int>(element) - 1; }
// These three tests rely on the declared ConfigElement order: options 1-8, buttons 9-12, bars
// 13-16.
bool isButton(ConfigElement element) { return element >= E::Close && element <= E::VolumeDefault; }
bool isBar(ConfigElement element) { return element >= E::Bar1 && element <= E::Bar4; }
bool isOption(ConfigElement element) { return element >= E::WindowMode && element <= E::KeepSkipping; }

// A "CFG_" rectangle (x1, y1 exclusive) made safe to draw: clipped to the screen, or
// empty (never hit, never drawn) when inverted or wholly outside. One trace line each.
Rect sanitize(const char* key, const CfgRect& r)
{
    const std::string given = std::string(key) + " " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," +
                              std::to_string(r.x1) + "," + std::to_string(r.y1);
    if (r.x1 < r.x0 || r.y1 < r.y0) {
        traceLog("config: " + given + " is inverted: ignored");
        return {};
    }
    // Example: 700,500,900,650 clamps to 700,500,800,600 and comes back as Rect{700,500,100,100}
    // with a clipped line; 900,0,1000,10 clamps to zero width and is dropped as outside.
    const int x0 = std::clamp<int32_t>(r.x0, 0, kScreenW), y0 = std::clamp<int32_t>(r.y0, 0, kScreenH);
    const int x1 = std::clamp<int32_t>(r.x1, 0, kScreenW), y1 = std::clamp<int32_t>(r.y1, 0, kScreenH);
    if (x1 <= x0 || y1 <= y0) {
        // A rectangle given with zero width or height is dropped without a line.
        if (r.x1 > r.x0 && r.y1 > r.y0) traceLog("config: " + given + " lies outside the screen: ignored");
        return {};
    }
    if (x0 != r.x0 || y0 != r.y0 || x1 != r.x1 || y1 != r.y1)
        traceLog("config: " + given + " clipped to the screen");
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void prepareLayout(EngineState& s)
{
    const GameDefinition& d = s.definition;
    const struct { const char* key; const CfgRect* rect; } rows[] = {
        {"CFG_WM_WIN", &d.cfgWmWin}, {"CFG_WM_FULL", &d.cfgWmFull}, {"CFG_GM_NORMAL", &d.cfgGmNormal},
        {"CFG_GM_FAST", &d.cfgGmFast}, {"CFG_TM_NORMAL", &d.cfgTmNormal}, {"CFG_TM_FAST", &d.cfgTmFast},
        {"CFG_MS_STOP", &d.cfgMsStop}, {"CFG_MS_NONE", &d.cfgMsNone}, {"CFG_CLOSE", &d.cfgClose},
        {"CFG_DETAIL", &d.cfgDetail}, {"CFG_VOL_CVTEST", &d.cfgVolCvtest}, {"CFG_VOL_DEFAULT", &d.cfgVolDefault},
    };
    // rows follows ConfigElement order from WindowMode to VolumeDefault, so slot i of rects is
    // element i + 1, which elementAt, draw and showButton depend on.
    for (size_t i = 0; i < std::size(rows); ++i) s.configScreen.rects[i] = sanitize(rows[i].key, *rows[i].rect);
    // A negative bar size becomes 0, giving a rectangle with no area.
    const CfgPoint* bars[] = {&d.cfgVol1, &d.cfgVol2, &d.cfgVol3, &d.cfgVol4};
    // The bars are hit areas only (the knob is drawn clipped), so they are kept as given.
    for (size_t i = 0; i < 4; ++i)
        s.configScreen.bars[i] = Rect{bars[i]->x, bars[i]->y, std::max(d.cfgVolBar.width, 0),
                                      std::max(d.cfgVolBar.height, 0)};
}

// Bar 1 is the overall volume; bars 2-4 are "Vol1" (voice), "Vol2" (other sounds), "Vol3" (music).
// What self-voicing says of each element when it comes under the pointer, in
// ConfigElement order; the screen's pictures carry no text of their own.
const char* const kConfigElementNames[] = {
    "", "ウィンドウ表示", "全画面表示", "グラフィック表示 通常", "グラフィック表示 高速", "文字表示 通常",
    "文字表示 高速", "未読でスキップを止める", "未読もスキップする", "閉じる", "詳細設定", "ボイステスト",
    "音量を初期値に戻す", "全体音量", "ボイス音量", "その他の音量", "BGM音量",
};
// One name per element, None included, so the enum value indexes the table directly.
static_assert(std::size(kConfigElementNames) == static_cast<size_t>(ConfigElement::Bar4) + 1);

// Returns a reference that callers write through: bar 1 is the master volume in the audio state,
// and bars 2-4 are vol[0]-vol[2] of the settings.
int& barVolume(EngineState& s, int bar)
{
    if (bar == 1) return s.audio.masterVolume;
    return s.settings.vol[static_cast<size_t>(bar - 2)];
}

// Exactly one option of each pair is in force for any stored value; StopAtUnread is the one that
// holds when seen is not 0.
bool optionInForce(const EngineState& s, ConfigElement option)
{
    const SettingsStore& st = s.settings;
    switch (option) {
    case E::WindowMode: return st.sMode == 0;
    case E::FullScreen: return st.sMode != 0;
    case E::GraphicsNormal: return st.gMode == 0;
    case E::GraphicsFast: return st.gMode != 0;
    case E::TextTyped: return st.delay == 0;
    case E::TextAtOnce: return st.delay != 0;
    case E::StopAtUnread: return st.seen != 0;
    case E::KeepSkipping: return st.seen == 0;
    default: return false;
    }
}

// Changes the settings in memory only; closeScreen writes them and applies the screen mode.
void chooseOption(EngineState& s, ConfigElement option)
{
    SettingsStore& st = s.settings;
    switch (option) {
    case E::WindowMode: st.sMode = 0; break;
    case E::FullScreen: st.sMode = 1; break;
    case E::GraphicsNormal: st.gMode = 0; break;
    case E::GraphicsFast: st.gMode = 1; break;
    case E::TextTyped: st.delay = 0; break;
    case E::TextAtOnce: st.delay = 1; break;
    case E::StopAtUnread: st.seen = 1; break;
    case E::KeepSkipping: st.seen = 0; break;
    default: break;
    }
}

void copyFrom(Engine& e, const Surface& source, const Rect& r)
{
    if (r.width <= 0 || r.height <= 0) return;
    CopyRect(e.state.surfaces.FrameSurface, r.x, r.y, source, r);
}

// Repaints just this element's rectangle from the lit or the plain picture and presents only that
// area.
void showButton(Engine& e, ConfigElement element, bool lit)
{
    ConfigScreenState& c = e.state.configScreen;
    const Rect& r = c.rects[static_cast<size_t>(index(element))];
    copyFrom(e, lit ? c.highlighted : c.normal, r);
    presentRect(e, e.state.surfaces.FrameSurface, r.x, r.y, r.width, r.height);
}

// Layers in a fixed order: the whole plain picture, the lit picture over each option in force,
// then the knobs. Each call repaints the full screen, so a lit hover button is lost and callers
// relight it.
void draw(Engine& e)
{
    EngineState& s = e.state;
    ConfigScreenState& c = s.configScreen;
    Surface& frame = s.surfaces.FrameSurface;
    CopyRect(frame, 0, 0, c.normal, Rect{0, 0, kScreenW, kScreenH});
    for (int i = index(E::WindowMode); i <= index(E::KeepSkipping); ++i)
        if (optionInForce(s, static_cast<ConfigElement>(i + 1))) copyFrom(e, c.highlighted, c.rects[static_cast<size_t>(i)]);
    if (!c.knob.empty()) {
        for (int bar = 1; bar <= 4; ++bar) {
            const Rect& b = c.bars[static_cast<size_t>(bar - 1)];
            // The knob picture holds the knob and its mask side by side; its left edge comes from
            // knobLeft for the bar's current volume.
            DrawMaskedSideBySide(frame, c.knob, knobLeft(b.x, b.width, c.knobWidth, barVolume(s, bar)), b.y);
        }
    }
    presentRect(e, frame, 0, 0, kScreenW, kScreenH);
}

// Checks the twelve option and button rectangles before the four bars and returns the first hit,
// so an overlap goes to the earlier element.
ConfigElement elementAt(const EngineState& s, int x, int y)
{
    const ConfigScreenState& c = s.configScreen;
    for (int i = 0; i < static_cast<int>(c.rects.size()); ++i)
        if (c.rects[static_cast<size_t>(i)].contains(x, y)) return static_cast<ConfigElement>(i + 1);
    for (int i = 0; i < 4; ++i)
        if (c.bars[static_cast<size_t>(i)].contains(x, y)) return static_cast<ConfigElement>(static_cast<int>(E::Bar1) + i);
    return E::None;
}

void setMenusEnabled(Engine& e, bool enabled)
{
    e.state.menuLock = !enabled;
    e.refreshMenus();
}

// Puts the picture back and writes what was chosen; the screen mode follows.
void closeScreen(Engine& e)
{
    EngineState& s = e.state;
    ConfigScreenState& c = s.configScreen;
    // The saved frame goes back before the pictures are released.
    s.surfaces.FrameSurface = c.savedFrame;
    c.normal = Surface();
    c.highlighted = Surface();
    c.knob = Surface();
    c.savedFrame = Surface();
    c.open = false;
    c.draggedBar = 0;
    c.hover = E::None;
    const SettingsStore& st = s.settings;
    // Seven keys are written; the master volume of bar 1 is not among them.
    st.writeInts(e.settingsBackend, {{"GMode", st.gMode}, {"SMode", st.sMode}, {"Seen", st.seen},
                                     {"Delay", st.delay}, {"Vol1", st.vol[0]}, {"Vol2", st.vol[1]},
                                     {"Vol3", st.vol[2]}});
    // The volumes heard are the ones written, whichever way the knobs reached them.
    volumesToOutput(e);
    // The screen mode switches only here, after the write, so a full-screen choice takes effect on
    // closing.
    applyScreenMode(e);
    setMenusEnabled(e, true);
    const Surface& frame = s.surfaces.FrameSurface;
    presentRect(e, frame, 0, 0, frame.width, frame.height);
}

// The dialog runs to its end and its changes are applied before menus, the interpreter and other
// modal actions are let back in.
void dialogInstead(Engine& e)
{
    EngineState& s = e.state;
    const bool textChanged = showSettingsDialog(e);
    applySettings(e, textChanged);
    setMenusEnabled(e, true);
    s.interpreterEnabled = true;
    s.modalBusy = false;
}

}  // namespace

int knobLeft(int barX, int barWidth, int knobWidth, int volume)
{
    // Example: barX 100, barWidth 220 and knobWidth 20 give travel 200; volume -1500 gives 200 *
    // 1500 / 3000 + 100 = 200. The 64-bit product keeps wide bars from overflowing.
    const int travel = std::max(barWidth - knobWidth, 0);
    const int v = std::clamp(volume, kVolumeMin, 0);
    return static_cast<int>(static_cast<int64_t>(travel) * (v + 3000) / 3000 + barX);
}

int volumeAtPointer(int x, int barX, int barWidth, int knobWidth)
{
    const int64_t offset = static_cast<int64_t>(x) - barX;
    // The pointer is taken as the knob's centre, so the first and last half knob pin the value to
    // the ends.
    if (offset <= knobWidth / 2) return kVolumeMin;
    if (offset >= static_cast<int64_t>(barWidth) - knobWidth / 2) return 0;
    const int64_t travel = static_cast<int64_t>(barWidth) - knobWidth;
    // A knob as wide as the bar or wider leaves no travel; the silent end is returned rather than
    // dividing by zero.
    if (travel <= 0) return kVolumeMin;
    // Example with the bar above: x 210 gives offset 110 and (110 - 10) * 3000 / 200 - 3000 =
    // -1500, where knobLeft puts the knob at 200, its centre at 210.
    return static_cast<int>(std::clamp<int64_t>((offset - knobWidth / 2) * 3000 / travel - 3000, kVolumeMin, 0));
}

void openConfig(Engine& e)
{
    EngineState& s = e.state;
    ConfigScreenState& c = s.configScreen;
    // A second open, or one while another modal action runs, does nothing.
    if (c.open || s.modalBusy) return;
    effectForScript(e, "SSE07");
    s.modalBusy = true;
    s.interpreterEnabled = false;
    setMenusEnabled(e, false);
    const GameDefinition& d = s.definition;
    // A game without both config picture names always gets the dialog; configMode is changed in
    // memory here, not written.
    if (d.cfgGra[0].empty() || d.cfgGra[1].empty()) s.settings.configMode = 1;
    if (s.settings.configMode == 0) {
        // Pictures the archives lack leave the player the dialog rather than a black page.
        if (!LoadPicture(s.archives, d.cfgGra[0], c.normal) || !LoadPicture(s.archives, d.cfgGra[1], c.highlighted)) {
            traceLog("config: the config pictures cannot be read: the settings dialog instead");
            c.normal = Surface();
            c.highlighted = Surface();
        }
    }
    if (s.settings.configMode != 0 || c.normal.empty()) {
        dialogInstead(e);
        return;
    }
    // modalBusy is released while the page stays open; from here the open flag keeps a second open
    // out.
    s.modalBusy = false;
    if (!d.cfgVolKnob.empty() && !LoadPicture(s.archives, d.cfgVolKnob, c.knob)) c.knob = Surface();
    // Half the picture's width, since its right half is the mask; 0 when there is no knob.
    c.knobWidth = c.knob.width / 2;
    prepareLayout(s);
    // Saved before draw overwrites the frame, for closeScreen to put back.
    c.savedFrame = s.surfaces.FrameSurface;
    c.open = true;
    c.hover = E::None;
    c.draggedBar = 0;
    draw(e);
}

void configMouseMove(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    ConfigScreenState& c = s.configScreen;
    if (!c.open) return;
    // During a drag only the pointer's x counts and hover is left alone; the volume is set, heard
    // and redrawn only when the value changes.
    if (c.draggedBar != 0) {
        const Rect& b = c.bars[static_cast<size_t>(c.draggedBar - 1)];
        const int v = volumeAtPointer(x, b.x, b.width, c.knobWidth);
        if (v != c.draggedValue) {
            c.draggedValue = v;
            barVolume(s, c.draggedBar) = v;
            // What is heard follows the knob as it moves, not only where it was pressed.
            volumesToOutput(e);
            draw(e);
        }
        return;
    }
    const ConfigElement now = elementAt(s, x, y);
    if (now == c.hover) return;
    // Only buttons light on hover; options show whether they are in force, which draw handles.
    if (isButton(c.hover)) showButton(e, c.hover, false);
    if (isButton(now)) showButton(e, now, true);
    c.hover = now;
    // The UTF-8 name is converted lossily to Shift-JIS for reading aloud.
    readAloudHighlight(e, utf8ToSjisLossy(kConfigElementNames[static_cast<int>(now)]));
}

void configMouseDown(Engine& e, MouseButton, int x, int y)
{
    EngineState& s = e.state;
    ConfigScreenState& c = s.configScreen;
    if (!c.open) return;
    c.hover = elementAt(s, x, y);
    const ConfigElement element = c.hover;
    if (isOption(element)) {
        chooseOption(s, element);
    } else if (element == E::Close) {
        // The CFG_CLOSE slot closes the page and then opens the settings dialog; modalBusy is held
        // during it, and dialogInstead releases it and resumes the interpreter.
        closeScreen(e);
        s.modalBusy = true;
        dialogInstead(e);
        return;
    } else if (element == E::Detail) {
        // The CFG_DETAIL slot, like Escape, closes the page and resumes the interpreter.
        s.interpreterEnabled = true;
        s.modalBusy = false;
        closeScreen(e);
        return;
    } else if (isBar(element)) {
        // Bar2 gives 2, matching barVolume's numbering; the knob jumps to the pointer and a drag
        // begins.
        const int bar = static_cast<int>(element) - static_cast<int>(E::Bar1) + 1;
        const Rect& b = c.bars[static_cast<size_t>(bar - 1)];
        c.draggedValue = volumeAtPointer(x, b.x, b.width, c.knobWidth);
        barVolume(s, bar) = c.draggedValue;
        volumesToOutput(e);
        c.draggedBar = bar;
    } else if (element == E::VoiceTest) {
        effectForScript(e, "SAMPLECV");
    } else if (element == E::VolumeDefault) {
        const GameDefinition& d = s.definition;
        // Only the three stored volumes return to the game's defaults; the master volume stays.
        s.settings.vol[0] = d.volume1;
        s.settings.vol[1] = d.volume2;
        s.settings.vol[2] = d.volume3;
        volumesToOutput(e);
    } else {
        return;
    }
    draw(e);
    // draw repainted the plain picture, so a button still under the pointer is lit again.
    if (element == E::VoiceTest || element == E::VolumeDefault) showButton(e, element, true);
}

void configKey(Engine& e, Key key)
{
    EngineState& s = e.state;
    ConfigScreenState& c = s.configScreen;
    if (!c.open || c.draggedBar != 0) return;
    // The keyboard acts at the pointer's recorded position, so the highlight is wherever the
    // pointer stands.
    const int x = s.mouse[0], y = s.mouse[1];
    if (key == Key::Enter) {
        // A click on the control under the highlight; a knob is turned by the arrows
        // instead (a click would set it to where the pointer stands).
        if (isBar(elementAt(s, x, y))) return;
        // Down and up together make a click; after CFG_CLOSE or CFG_DETAIL, the up call finds the
        // page closed and returns.
        configMouseDown(e, MouseButton::Left, x, y);
        configMouseUp(e, x, y);
        return;
    }
    const ConfigElement at = elementAt(s, x, y);
    if (isBar(at) && (key == Key::Left || key == Key::Right)) {
        // A tenth of the range a press.
        const int bar = static_cast<int>(at) - static_cast<int>(E::Bar1) + 1;
        int& volume = barVolume(s, bar);
        // Example: -2900 with Left gives -3200, clamped to -3000.
        volume = std::clamp(volume + (key == Key::Right ? 300 : -300), kVolumeMin, 0);
        volumesToOutput(e);
        draw(e);
        return;
    }
    // The 12 rectangles and then the 4 bars, in ConfigElement order, so index(at) is also the
    // element's place in targets.
    std::vector<Rect> targets(c.rects.begin(), c.rects.end());
    targets.insert(targets.end(), c.bars.begin(), c.bars.end());
    const int current = at == E::None ? -1 : index(at);
    const int next = arrowStep(targets, current, x, y, key);
    if (next < 0 || next == current) return;
    // Moves the pointer onto the chosen control, then runs hover handling at the new recorded
    // position, lighting and reading aloud as a mouse move would.
    pointAt(e, targets[static_cast<size_t>(next)]);
    configMouseMove(e, s.mouse[0], s.mouse[1]);
}

void closeConfigFromPlayer(Engine& e)
{
    EngineState& s = e.state;
    if (!s.configScreen.open) return;
    s.interpreterEnabled = true;
    s.modalBusy = false;
    closeScreen(e);
}

void redrawConfigScreen(Engine& e)
{
    if (e.state.configScreen.open) draw(e);
}

void configMouseUp(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    ConfigScreenState& c = s.configScreen;
    if (!c.open) return;
    // Ends any knob drag; the release point does not change the volume again.
    c.draggedBar = 0;
    const ConfigElement element = elementAt(s, x, y);
    if (element == E::VoiceTest || element == E::VolumeDefault) showButton(e, element, true);
}

}  // namespace varnel
