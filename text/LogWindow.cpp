#include "text/LogWindow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "graphics/PixelOps.h"
#include "graphics/Picture.h"
#include "data/ShiftJis.h"
#include "common/Trace.h"
#include "text/Backlog.h"
#include "text/GlyphRenderer.h"
#include "text/LogGlyphCache.h"
#include "text/MessageWindow.h"
#include "text/QuickButtons.h"

namespace varnel {

namespace {

constexpr int kBarX = 680;
constexpr int kBarY = 10;
constexpr int kListX = 80;
constexpr int kListY = 10;
constexpr int kRowPitch = 19;
constexpr int kCharPitch = 10;        // per Shift-JIS byte
constexpr int kBarDarken = 40;        // the scene at 40/256 brightness
constexpr int kKnobX = 688;
constexpr int kKnobTravel = 514;
constexpr int kWheelLines = 4;
// The rows of the scroll bar's arrows, which light up under the pointer.
constexpr int kUpArrowTop = 10;
constexpr int kUpArrowRows = 18;
constexpr int kDownArrowTop = 564;
constexpr int kDownArrowRows = 20;
constexpr int kArrowLines = 2;
constexpr int kPressedMs = 50;  // a pressed arrow shows this long before the list scrolls

// The hit areas, each from its first pixel to its last (RectEdges::RightBottomIn): the
// arrows and the bar between them, the rows that light up and the rows a click plays.
constexpr Rect kUpArrowArea{681, 10, 30, 17};
constexpr Rect kDownArrowArea{681, 564, 30, 19};
constexpr Rect kBarArea{681, 28, 30, 535};
constexpr Rect kRowHoverArea{kListX, kListY, 335 - kListX, 560 - kListY};
constexpr Rect kRowClickArea{kListX, kListY, 359 - kListX, 560 - kListY};
constexpr RectEdges kLogEdges = RectEdges::RightBottomIn;

// The scroll bar's rows [y0, y1) over the darkened scene: colour from columns 0-31,
// mask from 96-127, 32 pixels a row in 12 blend groups.
void blendScrollBar(Surface& target, const Surface& bar, int y0, int y1)
{
    if (bar.width < 128) return;
    const int rows = std::min(bar.height, target.height - kBarY);
    for (int r = std::max(0, y0 - kBarY); r < std::min(rows, y1 - kBarY); ++r) {
        uint8_t* d = target.at(kBarX, kBarY + r);
        MaskBlendRow(d, bar.at(0, r), bar.at(96, r), d, 12);
    }
}

// A part of the bar picture (arrow states) copied as is.
void copyBarPart(Surface& target, const Surface& bar, int sx, int sy, int w, int h, int dx, int dy)
{
    if (sx < 0 || sy < 0 || sx + w > bar.width || sy + h > bar.height) return;
    if (dx < 0 || dy < 0 || dx + w > target.width || dy + h > target.height) return;
    for (int r = 0; r < h; ++r) std::memcpy(target.at(dx, dy + r), bar.at(sx, sy + r), static_cast<size_t>(w) * 3);
}

// An arrow of the scroll bar in one of its states, which the bar picture holds from
// column 32 (lit) and 64 (pressed), the up arrow from its row 0 and the down arrow from
// its row 554.
constexpr int kLitArrows = 32;
constexpr int kPressedArrows = 64;
void showArrow(Engine& e, int stateColumn, bool up)
{
    Surface& frame = e.state.surfaces.FrameSurface;
    const int top = up ? kUpArrowTop : kDownArrowTop;
    const int rows = up ? kUpArrowRows : kDownArrowRows;
    copyBarPart(frame, e.state.backlog.bar, stateColumn, up ? 0 : 554, 32, rows, kBarX, top);
    presentRect(e, frame, kBarX, top, 32, rows);
}

void drawTextLine(EngineState& s, std::string_view line, int x, int y)
{
    Surface& frame = s.surfaces.FrameSurface;
    size_t i = 0;
    while (i < line.size()) {
        const size_t n = isSjisLead(static_cast<uint8_t>(line[i])) && i + 1 < line.size() ? 2 : 1;
        const std::string_view ch = line.substr(i, n);
        if (ch != " ")
            blendLogGlyph(s.backlog.glyphCache, cachedLogGlyph(s.backlog.glyphCache, s.glyphs, ch), frame, x, y);
        x += characterAdvance(s.glyphs, ch, kCharPitch);
        i += n;
    }
}

int firstLine(const EngineState& s)
{
    return std::max(0, s.saves.backlogLines - s.backlog.scroll - kLogWindowRows);
}

// Makes `out` a full-screen surface for the darkened scene; a scene smaller than the
// screen leaves black around it.
void prepareDarkened(EngineState& s, Surface& out)
{
    if (out.width != kScreenWidth || out.height != kScreenHeight) out.resize(kScreenWidth, kScreenHeight);
    const Surface& scene = s.surfaces.SceneSurface;
    if (scene.width < kScreenWidth || scene.height < kScreenHeight) std::fill(out.pixels.begin(), out.pixels.end(), 0);
}

// Rows [y0, y1) of the scene at 40/256 brightness with the scroll bar over it.
void darkenRows(EngineState& s, Surface& out, int y0, int y1)
{
    ScaleRows(s.surfaces.SceneSurface, out, kBarDarken, y0, y1);
    blendScrollBar(out, s.backlog.bar, y0, y1);
}

// One past the rightmost column the visible lines reach: a character cell and its
// shadow from the last character's place, or a voice mark's icon.
// How far a backlog line reaches right of its start: a pitch per byte, or in the
// Latin layout the widths of its characters.
int lineWidth(EngineState& s, std::string_view line)
{
    if (!s.glyphs.latinActive) return kCharPitch * static_cast<int>(line.size());
    int width = 0;
    size_t i = 0;
    while (i < line.size()) {
        const size_t n = isSjisLead(static_cast<uint8_t>(line[i])) && i + 1 < line.size() ? 2 : 1;
        width += characterAdvance(s.glyphs, line.substr(i, n), kCharPitch);
        i += n;
    }
    return width;
}

int linesRight(EngineState& s)
{
    const BacklogState& b = s.backlog;
    const int lines = s.saves.backlogLines;
    const int first = firstLine(s);
    int right = kListX;
    for (int i = 0; i < kLogWindowRows && first + i < lines; ++i) {
        const std::string_view line = backlogLine(s, first + i);
        if (backlogIsVoiceMark(s, first + i))
            right = std::max({right, kListX + b.voiceIcon.width, kListX + b.voiceIconHot.width});
        else if (!line.empty())
            right = std::max(right, kListX + lineWidth(s, line) + kGlyphCellWidth + 1);
    }
    return right;
}

// Rows [y0, y1) of columns [x0, x1) of the frame back to the background.
void restoreArea(Surface& frame, const Surface& background, int x0, int x1, int y0, int y1)
{
    if (x1 <= x0 || background.width != frame.width || background.height != frame.height) return;
    const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
    for (int y = std::max(y0, 0); y < std::min(y1, frame.height); ++y)
        std::memcpy(frame.at(x0, y), background.at(x0, y), bytes);
}

bool hasKnob(const EngineState& s) { return s.saves.backlogLines >= kLogWindowRows + 1 && !s.backlog.knob.empty(); }

int knobY(const EngineState& s)
{
    return 540 - s.backlog.scroll * kKnobTravel / (s.saves.backlogLines - kLogWindowRows);
}

// The rows [top, bottom) the knob covers; none when there is no knob.
std::pair<int, int> knobRows(const EngineState& s)
{
    if (!hasKnob(s)) return {kScreenHeight, kScreenHeight};
    const int top = knobY(s);
    return {top, std::clamp(top + s.backlog.knob.height / 2, top, kScreenHeight)};
}

// Shows rows [y0, y1), done but for the knob, which is drawn over everything at the
// end: its rows wait for it in the scroll bar's columns. The rest goes in whole rows: a
// screen's rows lie end to end, and copying them as one block is far quicker than row
// by row.
void showBand(Engine& e, const Surface& frame, std::pair<int, int> knob, int y0, int y1)
{
    const int waitTop = std::clamp(knob.first, y0, y1);
    const int waitBottom = std::clamp(knob.second, y0, y1);
    if (waitTop > y0) presentRect(e, frame, 0, y0, kScreenWidth, waitTop - y0);
    if (waitBottom > waitTop) presentRect(e, frame, 0, waitTop, kBarX, waitBottom - waitTop);
    if (y1 > waitBottom) presentRect(e, frame, 0, waitBottom, kScreenWidth, y1 - waitBottom);
}

// After the knob: the scroll bar's columns of its rows.
void showKnob(Engine& e, const Surface& frame, std::pair<int, int> knob)
{
    if (knob.second > knob.first)
        presentRect(e, frame, kBarX, knob.first, kScreenWidth - kBarX, knob.second - knob.first);
}

// The visible lines, voice marks and the knob over whatever the frame holds. Before
// drawing a line at row `top` that reaches down to row `bottom`, calls band(top,
// bottom): rows from `bottom` up are not drawn on yet, and no later line reaches above
// `top` (only the knob, in the scroll bar's columns). The window is drawn band by band
// this way, each band made ready just ahead of the lines and shown right after them,
// while its rows are still in the processor's cache.
template <typename Band>
void drawLines(EngineState& s, Band band)
{
    BacklogState& b = s.backlog;
    Surface& frame = s.surfaces.FrameSurface;
    const int lines = s.saves.backlogLines;
    const int first = firstLine(s);
    // The list is white whatever colour the last speaker gave the story's text; the
    // story's colour is selected again once the cache has taken white.
    const uint32_t storyColour = s.glyphs.defaultColour;
    syncLatinFace(s);
    setDefaultTextColour(s.glyphs, kWhite);
    setTextColour(s.glyphs, 0);
    prepareLogGlyphs(b.glyphCache, s.glyphs);
    setDefaultTextColour(s.glyphs, storyColour);
    setTextColour(s.glyphs, 0);
    for (int i = 0; i < kLogWindowRows; ++i) {
        b.rowVoice[static_cast<size_t>(i)].clear();
        if (first + i >= lines) continue;
        const std::string_view line = backlogLine(s, first + i);
        const int y = kListY + kRowPitch * i;
        if (backlogIsVoiceMark(s, first + i)) {
            // A voice mark in the top row is cut off: neither shown nor playable.
            if (i == 0) continue;
            b.rowVoice[static_cast<size_t>(i)] = std::string(line.substr(1));
            const Surface& icon = (i == b.hoverRow && !b.voiceIconHot.empty()) ? b.voiceIconHot : b.voiceIcon;
            if (!icon.empty()) {
                band(y, y + icon.height);
                DrawMaskedStacked(frame, icon, kListX, y);
            }
        } else {
            band(y, y + kGlyphCellHeight);
            drawTextLine(s, line, kListX, y);
        }
    }
    band(kScreenHeight, kScreenHeight);
    if (hasKnob(s)) DrawMaskedStacked(frame, b.knob, kKnobX, knobY(s));
}

void showFrame(Engine& e)
{
    const Surface& frame = e.state.surfaces.FrameSurface;
    presentRect(e, frame, 0, 0, frame.width, frame.height);
}

void setScrollFromBar(Engine& e, int yPrime)
{
    EngineState& s = e.state;
    yPrime = std::clamp(yPrime, 0, kKnobTravel);
    const int scroll = logWindowMaxScroll(s) * (kKnobTravel - yPrime) / kKnobTravel;
    if (scroll != s.backlog.scroll) {
        s.backlog.scroll = scroll;
        drawLogWindow(e);
    }
}

}  // namespace

int logWindowMaxScroll(const EngineState& s) { return std::max(0, s.saves.backlogLines - kLogWindowRows); }

void openLogWindow(Engine& e)
{
    EngineState& s = e.state;
    if (s.logWindowOpen || s.vars.S[28] == 0 || s.runMode != RunMode::Story) return;
    BacklogState& b = s.backlog;
    playVoice(s.audio, audioContext(e), "SSE09");
    // The game's frame waits in keptFrame; the window is drawn in the buffer it held.
    std::swap(b.keptFrame, s.surfaces.FrameSurface);
    // Missing pictures draw nothing in their place.
    if (!LoadPicture(s.archives, "sys_bl_bar", b.bar)) b.bar = Surface();
    if (!LoadPicture(s.archives, "sys_bl_cur", b.knob)) b.knob = Surface();
    if (!LoadPicture(s.archives, "sys_blVR", b.voiceIcon)) b.voiceIcon = Surface();
    if (!LoadPicture(s.archives, "sys_blVR2", b.voiceIconHot)) b.voiceIconHot = Surface();
    prepareDarkened(s, s.surfaces.FrameSurface);
    b.backgroundReady = false;
    b.scroll = 0;
    b.dragging = false;
    b.hoverRow = -1;
    s.logWindowOpen = true;
    s.menuLock = true;
    e.refreshMenus();
    // The scene darkened band by band just ahead of the lines, and each band shown as
    // soon as it is done, while its rows are still in the processor's cache.
    Surface& frame = s.surfaces.FrameSurface;
    const auto knob = knobRows(s);
    int darkened = 0;
    int shown = 0;
    drawLines(s, [&](int top, int bottom) {
        if (bottom > darkened) {
            darkenRows(s, frame, darkened, bottom);
            darkened = bottom;
        }
        if (top > shown) {
            showBand(e, frame, knob, shown, top);
            shown = top;
        }
    });
    showKnob(e, frame, knob);
    b.drawnRight = linesRight(s);
    b.knobTop = knob.first;
    b.knobBottom = knob.second;
}

void drawLogWindow(Engine& e)
{
    EngineState& s = e.state;
    BacklogState& b = s.backlog;
    Surface& frame = s.surfaces.FrameSurface;
    if (!b.backgroundReady) {
        prepareDarkened(s, b.background);
        darkenRows(s, b.background, 0, kScreenHeight);
        b.backgroundReady = true;
    }
    // Only the columns of the list (as far as the lines reach, now or when last drawn)
    // and of the scroll bar change; the rest of the frame shows the background already.
    const int nowRight = linesRight(s);
    const int listRight = std::min(kScreenWidth, std::max(b.drawnRight, nowRight));
    const int barRight = std::min(kScreenWidth, std::max(kBarX + 32, kKnobX + b.knob.width));
    const bool oneArea = listRight >= kBarX;
    const int right = oneArea ? std::max(listRight, barRight) : listRight;
    // The list's rows run from its top to the last line's cells or voice marks; the
    // scroll bar's knob can be anywhere down the bar, so one area spanning both takes
    // every row.
    const int listBottom =
        oneArea ? kScreenHeight
                : std::min(kScreenHeight, kListY + (kLogWindowRows - 1) * kRowPitch +
                                              std::max({kGlyphCellHeight, b.voiceIcon.height, b.voiceIconHot.height}));
    const int listTop = oneArea ? 0 : kListY;
    // Shown band by band: the list's columns left of the scroll bar.
    const int earlyRight = std::min(right, kBarX);
    // In the scroll bar's own columns only the knob moves and the arrows light up: the
    // rows of both arrows and of the knob, where it was and where it goes, go back to
    // the background and are shown again.
    const auto knob = knobRows(s);
    const std::array<std::pair<int, int>, 4> barRows = {{{kUpArrowTop, kUpArrowTop + kUpArrowRows},
                                                         {kDownArrowTop, kDownArrowTop + kDownArrowRows},
                                                         {b.knobTop, b.knobBottom},
                                                         knob}};
    if (!oneArea)
        for (const auto& [top, bottom] : barRows) restoreArea(frame, b.background, kBarX, barRight, top, bottom);
    int restored = listTop;
    int shown = listTop;
    drawLines(s, [&](int top, int bottom) {
        bottom = std::min(bottom, listBottom);
        top = std::min(top, listBottom);
        if (bottom > restored) {
            restoreArea(frame, b.background, kListX, right, restored, bottom);
            restored = bottom;
        }
        if (top > shown) {
            presentRect(e, frame, kListX, shown, earlyRight - kListX, top - shown);
            shown = top;
        }
    });
    if (right > earlyRight) presentRect(e, frame, earlyRight, listTop, right - earlyRight, listBottom - listTop);
    if (!oneArea)
        for (const auto& [top, bottom] : barRows)
            if (bottom > top) presentRect(e, frame, kBarX, top, barRight - kBarX, bottom - top);
    b.knobTop = knob.first;
    b.knobBottom = knob.second;
    b.drawnRight = nowRight;
}

void scrollLogWindow(Engine& e, int lines)
{
    EngineState& s = e.state;
    const int scroll = std::clamp(s.backlog.scroll + lines, 0, logWindowMaxScroll(s));
    if (scroll == s.backlog.scroll) return;
    s.backlog.scroll = scroll;
    drawLogWindow(e);
}

void closeLogWindow(Engine& e)
{
    EngineState& s = e.state;
    if (!s.logWindowOpen) return;
    BacklogState& b = s.backlog;
    std::swap(s.surfaces.FrameSurface, b.keptFrame);
    showFrame(e);
    b.bar = b.knob = b.voiceIcon = b.voiceIconHot = Surface();
    b.backgroundReady = false;
    b.dragging = false;
    s.logWindowOpen = false;
    s.menuLock = false;
    e.refreshMenus();
    s.vars.S[65] = 0;  // the backlog button's highlight
    drawQuickButtons(e, QuickButtonTarget::Screen);
}

void onLogWindowWheel(Engine& e, int delta)
{
    if (delta > 0) scrollLogWindow(e, kWheelLines);
    if (delta < 0) scrollLogWindow(e, -kWheelLines);
}

void onLogWindowMouseMove(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    BacklogState& b = s.backlog;
    if (b.dragging) {
        setScrollFromBar(e, y - 40);
        return;
    }
    int row = -1;
    if (kRowHoverArea.contains(x, y, kLogEdges)) {
        row = (y - kListY) / kRowPitch;
        if (row >= kLogWindowRows || b.rowVoice[static_cast<size_t>(row)].empty()) row = -1;
    }
    if (row != b.hoverRow) {
        b.hoverRow = row;
        drawLogWindow(e);
    }
    if (kUpArrowArea.contains(x, y, kLogEdges))
        showArrow(e, kLitArrows, true);
    else if (kDownArrowArea.contains(x, y, kLogEdges))
        showArrow(e, kLitArrows, false);
}

void onLogWindowMouseDown(Engine& e, MouseButton button, int x, int y)
{
    EngineState& s = e.state;
    BacklogState& b = s.backlog;
    if (button == MouseButton::Right) {
        closeLogWindow(e);
        return;
    }
    if (button != MouseButton::Left) return;
    if (kUpArrowArea.contains(x, y, kLogEdges)) {
        showArrow(e, kPressedArrows, true);
        e.platform.sleep(kPressedMs);
        scrollLogWindow(e, kArrowLines);
        drawLogWindow(e);
    } else if (kDownArrowArea.contains(x, y, kLogEdges)) {
        showArrow(e, kPressedArrows, false);
        e.platform.sleep(kPressedMs);
        scrollLogWindow(e, -kArrowLines);
        drawLogWindow(e);
    } else if (kBarArea.contains(x, y, kLogEdges)) {
        b.dragging = true;
        setScrollFromBar(e, y - 30);
    } else if (kRowClickArea.contains(x, y, kLogEdges)) {
        const int row = (y - kListY) / kRowPitch;
        if (row < kLogWindowRows && !b.rowVoice[static_cast<size_t>(row)].empty())
            playVoice(s.audio, audioContext(e), b.rowVoice[static_cast<size_t>(row)]);
    }
}

void onLogWindowMouseUp(Engine& e) { e.state.backlog.dragging = false; }

void onLogWindowKey(Engine& e, Key key)
{
    switch (key) {
    case Key::Up: scrollLogWindow(e, 1); break;
    case Key::Down: scrollLogWindow(e, -1); break;
    case Key::PageUp: scrollLogWindow(e, kLogWindowRows); break;
    case Key::PageDown: scrollLogWindow(e, -kLogWindowRows); break;
    case Key::Home: scrollLogWindow(e, logWindowMaxScroll(e.state)); break;
    case Key::End: scrollLogWindow(e, -logWindowMaxScroll(e.state)); break;
    case Key::Escape: closeLogWindow(e); break;
    default: break;
    }
}

}  // namespace varnel
