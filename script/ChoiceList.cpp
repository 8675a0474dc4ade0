// The choice list of "select": buttons drawn in the window layout (one under the
// other in the middle of the screen) or in the full-screen text layout (on the text
// rows), the hover that lights the row under the pointer, the Up and Down keys, the
// blink of the chosen row and the replay of recorded picks.

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "engine/SoundLink.h"
#include "graphics/Canvas.h"
#include "graphics/PixelOps.h"
#include "graphics/Picture.h"
#include "common/Trace.h"
#include "script/Choice.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"

namespace varnel {

namespace {

constexpr int kRowHeight = 50;
constexpr int kListTextHeight = 24;
// Used when the game has no button picture, so the rows still have a size.
constexpr int kFallbackButtonWidth = 410;
constexpr int kFallbackButtonHeight = 100;

void presentWhole(Engine& e, const Surface& surface) { presentRect(e, surface, 0, 0, kScreenWidth, kScreenHeight); }

// The band of row `row` (0-based) in the window layout.
Rect rowBand(const ChoiceState& c, int row)
{
    const int width = 2 * (c.listWidth / 2);
    return Rect{400 - width / 2, c.listTop + kRowHeight * row, width, kRowHeight};
}

void presentBand(Engine& e, const Surface& surface, const Rect& r) { presentRect(e, surface, r.x, r.y, r.width, r.height); }

void resetChoice(ChoiceState& c)
{
    // Everything but the recorded picks belongs to the one choice.
    auto record = c.record;
    c = ChoiceState{};
    c.record = record;
}

std::string_view optionText(const ChoiceState& c, int k)
{
    const auto& t = c.texts[static_cast<size_t>(k)];
    return std::string_view(t.data(), strnlen(t.data(), t.size()));
}

void drawCentred(Engine& e, Surface& surface, int cx, int y, std::string_view text, int height, uint32_t colour)
{
    const int width = choice_detail::optionTextWidth(e, text, height);
    choice_detail::drawOptionText(e, surface, cx - width / 2, y, text, height, colour);
}

constexpr const char* kButtonPictures[] = {"sys_sw", "sys_sw2", "sys_sw_m1", "sys_sw_m1om"};

// An optional button picture: a game without it was told so once at start-up.
bool loadButton(const EngineState& s, std::string_view name, Surface& target)
{
    return PictureExists(s.archives, name) && LoadPicture(s.archives, name, target);
}

void drawWindowList(Engine& e)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    Surfaces& sf = s.surfaces;
    Surface button, lit;
    const bool haveButton = loadButton(s, "sys_sw", button);
    const bool haveLit = loadButton(s, "sys_sw2", lit);
    const int width = haveButton ? button.width : kFallbackButtonWidth;
    const int height = haveButton ? button.height : kFallbackButtonHeight;
    c.listTop = 234 - c.count * 25;
    c.listWidth = width;
    c.listLeft = (kScreenWidth - width) / 2;
    // The lit rows are taken from ChoiceSurface: start it from the same picture so the
    // soft edges of the button blend into the scene there too.
    CopyRect(sf.ChoiceSurface, 0, 0, sf.FrameSurface, kWholeScreen);
    const uint32_t normal = paletteColour(s.glyphs, 0);
    const uint32_t highlight = paletteColour(s.glyphs, 2);
    for (int i = 0; i < c.count; ++i) {
        const int y = c.listTop + kRowHeight * i;
        // The button pictures hold the picture in their upper half and its mask below.
        if (haveButton) DrawMaskedStacked(sf.FrameSurface, button, c.listLeft, y);
        if (haveLit) DrawMaskedStacked(sf.ChoiceSurface, lit, c.listLeft, y);
        const int textY = y + height / 4 - s.definition.fontSize / 2 - 3;
        drawCentred(e, sf.FrameSurface, 400, textY, optionText(c, i), kListTextHeight, normal);
        drawCentred(e, sf.ChoiceSurface, 400, textY, optionText(c, i), kListTextHeight, highlight);
    }
    presentWhole(e, sf.FrameSurface);
}

void drawFullScreenList(Engine& e, int firstRow)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    Surfaces& sf = s.surfaces;
    CopyRect(sf.ChoiceSurface, 0, 0, sf.FrameSurface, kWholeScreen);
    Surface button, lit;
    const bool haveButton = loadButton(s, "sys_sw_m1", button);
    const bool haveLit = loadButton(s, "sys_sw_m1om", lit);
    const int width = haveButton ? button.width : kFallbackButtonWidth;
    // Without a picture a button spans one text row.
    const int height = haveButton ? button.height : 2 * s.definition.tx2PitchY;
    const uint32_t normal = paletteColour(s.glyphs, 7);
    const uint32_t highlight = paletteColour(s.glyphs, 4);
    for (int i = 0; i < c.count; ++i) {
        MapRect& r = c.rects[static_cast<size_t>(i)];
        r.x0 = (kScreenWidth - width) / 2;
        r.x1 = r.x0 + width;
        r.y0 = (firstRow + i) * s.definition.tx2PitchY + s.definition.tx2OfsY;
        r.y1 = r.y0 + height / 2;
        if (haveButton) DrawMaskedStacked(sf.FrameSurface, button, r.x0, r.y0);
        if (haveLit) DrawMaskedStacked(sf.ChoiceSurface, lit, r.x0, r.y0);
        const int cx = (r.x0 + r.x1) / 2;
        drawCentred(e, sf.FrameSurface, cx, r.y0 + 5, optionText(c, i), kListTextHeight, normal);
        drawCentred(e, sf.ChoiceSurface, cx, r.y0 + 5, optionText(c, i), kListTextHeight, highlight);
    }
    presentWhole(e, sf.FrameSurface);
}

// Replays the next recorded pick when a script asked for it (S151 = 2). Returns true
// when the list was answered.
bool replayPick(Engine& e)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    int32_t* S = s.vars.S.data();
    if (S[kSRecording] != 2) return false;
    if (S[kSReplayIndex] < 0 || S[kSReplayIndex] >= S[kSRecordedPicks] || S[kSReplayIndex] >= kChoiceRecordSize) {
        // Nothing (more) to replay: recording goes on from here.
        scriptTrace(e, "select: no recorded pick left to replay; recording resumes");
        S[kSRecording] = 1;
        S[kSRecordedPicks] = std::max(0, std::min(S[kSReplayIndex], kChoiceRecordSize));
        return false;
    }
    const int pick = c.record[static_cast<size_t>(S[kSReplayIndex])];
    ++S[kSReplayIndex];
    if (S[kSReplayIndex] >= S[kSRecordedPicks]) {
        S[kSRecording] = 1;
        S[kSRecordedPicks] = S[kSReplayIndex];
    }
    if (pick < 1 || pick > c.count) {
        scriptTrace(e, "select: recorded pick " + std::to_string(pick) + " is not an option of this list");
        return false;
    }
    // Lit and chosen at once. A replayed pick is already in the record: it is not
    // appended a second time when recording resumes with it.
    choice_detail::listHover(e, c.listLeft + c.listWidth - 7, c.listTop + 31 + kRowHeight * (pick - 1));
    c.highlighted = pick;
    const std::string_view hoverSound = getString(s.vars, 7);
    playByName(s.audio, audioContext(e), hoverSound.empty() ? std::string_view("SSE01") : getString(s.vars, 8));
    if (choice_detail::chooseInList(e, true)) choice_detail::enterOption(e, pick);
    return true;
}

}  // namespace

void noteAbsentChoiceButtons(const Engine& engine)
{
    for (const char* name : kButtonPictures)
        if (!PictureExists(engine.state.archives, name)) traceAbsentFile(name);
}

namespace choice_detail {

void listHover(Engine& e, int x, int y)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    Surfaces& sf = s.surfaces;
    int option = 0;
    if (s.choiceMode == kChoiceWindowList) {
        if (x > 195 && x < 604 && y > c.listTop && y < c.listTop + c.count * kRowHeight)
            option = (y - c.listTop) / kRowHeight + 1;
    } else {
        for (int k = 0; k < c.count; ++k) {
            const MapRect& r = c.rects[static_cast<size_t>(k)];
            if (x > r.x0 && x < r.x1 && y > r.y0 && y < r.y1) {
                option = k + 1;
                break;
            }
        }
    }
    if (option == c.highlighted) return;
    c.highlighted = option;
    if (option > 0) readAloudHighlight(e, optionText(e, option));
    for (int k = 0; k < c.count; ++k) {
        const Surface& from = k + 1 == option ? sf.ChoiceSurface : sf.FrameSurface;
        if (s.choiceMode == kChoiceWindowList) {
            presentBand(e, from, rowBand(c, k));
        } else {
            const MapRect& r = c.rects[static_cast<size_t>(k)];
            presentRect(e, from, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        }
    }
}

bool chooseInList(Engine& e, bool replaying)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    Surfaces& sf = s.surfaces;
    if (s.choiceMode == kChoiceWindowList) {
        s.modalBusy = true;
        FramePacer pacer;
        pacer.start(e.platform);
        const Rect band = rowBand(c, c.highlighted - 1);
        const int frames = replaying ? 14 : 4;
        for (int f = 0; f < frames; ++f) {
            presentBand(e, f % 2 == 0 ? sf.FrameSurface : sf.ChoiceSurface, band);
            pacer.wait(e.platform, 100);
            // The blink lets window events through; one of them may have left the story.
            if (s.choiceMode != kChoiceWindowList) {
                s.modalBusy = false;
                return false;
            }
        }
        s.modalBusy = false;
    }
    s.vars.S[kSSecondPartsSheet] = 0;
    const bool windowList = s.choiceMode == kChoiceWindowList;
    s.choiceMode = kChoiceNone;
    if (!windowList) {
        // The full-screen page is built anew by the new page, from the frame as it
        // stands (its fade starts from the list).
        newPage(e);
        return true;
    }
    // The window layout keeps its scene: the picture from before the list comes back.
    CopyRect(sf.FrameSurface, 0, 0, sf.PreviousFrameSurface, kWholeScreen);
    presentWhole(e, sf.FrameSurface);
    if (s.messageWindow.open) newPage(e);
    return true;
}

}  // namespace choice_detail

int choiceKeyRow(int k, int n, bool down)
{
    if (n <= 0) return 0;
    if (down) return k <= 0 || k >= n ? n - 1 : k;
    return k < 2 || k > n ? 0 : k - 2;
}

void onChoiceKey(Engine& e, Key key)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    if (s.choiceMode != kChoiceWindowList || (key != Key::Up && key != Key::Down)) return;
    const int row = choiceKeyRow(c.highlighted < 0 ? 0 : c.highlighted, c.count, key == Key::Down);
    const int x = c.listLeft + c.listWidth - 7;
    const int y = c.listTop + 31 + kRowHeight * row;
    e.platform.setPointerPosition(x, y);
    s.mouse = {x, y};
    choice_detail::listHover(e, x, y);
}

void startChoiceList(Engine& e)
{
    EngineState& s = e.state;
    ChoiceState& c = s.script.choice;
    Surfaces& sf = s.surfaces;
    playByName(s.audio, audioContext(e), "SSE02");
    s.modalBusy = true;
    const bool fullScreen = s.vars.S[kSTextLayout] == 1;
    const int firstRow = s.messageWindow.row;
    resetChoice(c);
    choice_detail::readOptionBlocks(e, false);
    if (c.count == 0) {
        // A list nobody can answer would hold the story for good: the reading goes
        // on after its "}" instead.
        s.modalBusy = false;
        scriptTrace(e, "select: no option to show; the reading goes on after the list");
        return;
    }
    s.choiceMode = fullScreen ? kChoiceFullScreenList : kChoiceWindowList;
    CopyRect(sf.PreviousFrameSurface, 0, 0, sf.FrameSurface, kWholeScreen);
    if (fullScreen)
        drawFullScreenList(e, firstRow);
    else
        drawWindowList(e);
    c.highlighted = -1;
    choice_detail::listHover(e, s.mouse[0], s.mouse[1]);
    s.modalBusy = false;
    if (!fullScreen) replayPick(e);
}

}  // namespace varnel
