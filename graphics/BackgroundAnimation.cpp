/*
 * Runs the "bg_anim" command and the background animation it starts. BackgroundAnimationCommand
 * splits and upper-cases the fields, then does one of four things: loads picture frames, builds
 * shifted and blended copies of the frame surface (OFS), keeps the current frame as the background
 * (END), or stops (RELEASE). Each frame keeps an 800 x 600 picture plus its own copy of the
 * message window area, and a sequence of frame indices with a position says what is shown. Looping
 * play is driven from outside by StepBackgroundAnimation, while the played-once form runs to its
 * end inside the command. A non-zero runningFrameCount marks an animation as running.
 */
#include "graphics/BackgroundAnimation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/Archive.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "graphics/Canvas.h"
#include "graphics/Effects.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "script/Script.h"
#include "text/MessageWindow.h"
#include "text/MessageWindowState.h"

namespace varnel {

namespace {

// Always returns at least one field, since an empty argument gives one empty string; this lets the
// command read f[0] without a check.
std::vector<std::string> upperFields(std::string_view text)
{
    std::vector<std::string> out;
    for (;;) {
        const size_t comma = text.find(',');
        std::string f(text.substr(0, comma));
        while (!f.empty() && (f.back() == ' ' || f.back() == '\r')) f.pop_back();
        size_t lead = 0;
        while (lead < f.size() && f[lead] == ' ') ++lead;
        f.erase(0, lead);
        out.push_back(upperSjis(f));
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
    }
    return out;
}

std::string fieldAt(const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : std::string(); }

// No blanks are skipped, because fields arrive trimmed, and digits saturate at 2^30. Example:
// "12X" gives 12 and "" gives 0.
int leadingInt(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min(v * 10 + (text[i] - '0'), 1LL << 30);
    return static_cast<int>(negative ? -v : v);
}

Rect windowArea(const EngineState& s)
{
    return Rect{s.definition.txwOfsX, s.definition.txwOfsY, s.definition.txwSizeX, s.definition.txwSizeY};
}

// Raises allocated to cover index i, and resizes the picture only when it is not already 800 x
// 600.
BackgroundFrame& frameEntry(BackgroundAnimation& a, int i)
{
    BackgroundFrame& f = a.frames[static_cast<size_t>(i)];
    if (i >= a.allocated) a.allocated = i + 1;
    if (f.picture.width != 800 || f.picture.height != 600) f.picture.resize(800, 600);
    return f;
}

// Keeps the frame's own pixels under the message window, so the window can later be blended over
// them or shown bare.
void keepWindowArea(const EngineState& s, BackgroundFrame& f)
{
    const Rect area = windowArea(s);
    if (f.windowBackground.width != std::max(0, area.width) || f.windowBackground.height != std::max(0, area.height))
        f.windowBackground.resize(area.width, area.height);
    CopyRect(f.windowBackground, 0, 0, f.picture, area);
}

// The identity sequence is filled in so that a start with no sequence can play the frames in
// order.
void resetSequence(BackgroundAnimation& a)
{
    a.runningFrameCount = 0;
    for (int k = 0; k < kBackgroundSequence; ++k) a.sequence[static_cast<size_t>(k)] = k;
    a.sequenceLength = 0;
    a.position = 0;
}

// Frame indices from the characters after the marker, up to the first other character.
int readSequence(BackgroundAnimation& a, std::string_view chars, bool lettersToo)
{
    // Example: "0123A" reads 0, 1, 2, 3, 10 when letters are allowed, and stops before the A when
    // they are not. At most kBackgroundSequence entries are read.
    int n = 0;
    for (char c : chars) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (lettersToo && c >= 'A' && c <= 'Z')
            v = c - 'A' + 10;
        else
            break;
        if (n >= kBackgroundSequence) break;
        a.sequence[static_cast<size_t>(n++)] = v;
    }
    return n;
}

// Sequence entries naming frames that were not set up would show stale or empty
// pictures: they are left out.
void dropMissingFrames(Engine& e, BackgroundAnimation& a, int frames)
{
    // Compacts in place, keeping order: 0, 5, 1 with three frames becomes 0, 1.
    int kept = 0;
    for (int k = 0; k < a.sequenceLength; ++k) {
        const int v = a.sequence[static_cast<size_t>(k)];
        if (v < frames)
            a.sequence[static_cast<size_t>(kept++)] = v;
        else
            scriptTrace(e, "bg_anim: sequence names frame " + std::to_string(v) + " of " + std::to_string(frames));
    }
    a.sequenceLength = kept;
}

void startLooping(Engine& e, int frames)
{
    EngineState& s = e.state;
    BackgroundAnimation& a = s.backgroundAnimation;
    // With no sequence, or one whose entries were all dropped, every frame plays in order.
    if (a.sequenceLength == 0) a.sequenceLength = frames;
    // With nothing to show, the animation stays stopped and its mode is cleared.
    if (frames == 0 || a.sequenceLength == 0) {
        a.mode.clear();
        return;
    }
    a.position = 0;
    a.currentFrame = a.sequence[0];
    // A non-zero count is what makes StepBackgroundAnimation and END treat the animation as
    // running.
    a.runningFrameCount = frames;
    e.refreshMenus();
    buildFrameWithWindow(e);
}

// After a stop: the window over the scene again, its page cleared.
void redrawAfterStop(Engine& e)
{
    EngineState& s = e.state;
    invalidateWindowLayer(e);
    clearTextState(e);
    buildFrameWithWindow(e);
    e.platform.present(s.surfaces.FrameSurface, kWholeScreen);
    e.refreshMenus();
}

// Sets modalBusy for its lifetime and puts the earlier value back afterwards, which also works
// when nested.
struct ModalRun {
    EngineState& s;
    bool was;
    explicit ModalRun(EngineState& state) : s(state), was(state.modalBusy) { s.modalBusy = true; }
    ~ModalRun() { s.modalBusy = was; }
};

void normalStart(Engine& e, const std::vector<std::string>& f)
{
    EngineState& s = e.state;
    BackgroundAnimation& a = s.backgroundAnimation;
    // Fields: the period, then up to kBackgroundFrames picture names, optionally ended by a
    // sequence field. Without a first picture nothing changes, and a running animation keeps
    // running.
    if (fieldAt(f, 1).empty()) return;
    resetSequence(a);
    // A period below 1 becomes 1.
    const int period = std::max(1, leadingInt(f[0]));
    bool once = false;
    int i = 0;
    for (; i < kBackgroundFrames; ++i) {
        const std::string name = fieldAt(f, static_cast<size_t>(i) + 1);
        if (name.empty()) break;
        if (name[0] == '#' || name[0] == '>') {
            a.sequenceLength = readSequence(a, std::string_view(name).substr(1), true);
            once = name[0] == '>';
            break;
        }
        BackgroundFrame& frame = frameEntry(a, i);
        Surface loaded;
        // A picture that cannot be loaded still takes its frame slot, holding whatever that
        // picture held before, but the slot's name is not updated.
        if (LoadPicture(s.archives, name, loaded)) {
            FillRect(frame.picture, kWholeScreen, 0);
            DrawSurface(frame.picture, loaded, 0, 0);
            frame.name = name;
        } else {
            scriptTrace(e, "bg_anim: picture '" + name + "' not found");
        }
        keepWindowArea(s, frame);
    }
    dropMissingFrames(e, a, i);
    // A step waits a minute at most: played once a period counts 30 ms, looping one idle pass.
    a.period = clampedEffectTime(period, once ? kLongestEffectWait / 30 : kLongestEffectWait / 20, "bg_anim period");
    // The played-once form runs here, inside the command, presenting bare frames without the
    // window. It has no default sequence, so a '>' field with no valid indices plays nothing.
    if (once) {
        a.mode = "once";
        {
            ModalRun modal(s);
            // Effect-busy, so that closing the window ends the play.
            const bool effect = s.effectBusy;
            s.effectBusy = true;
            FramePacer pacer;
            pacer.start(e.platform);
            for (int k = 0; k < a.sequenceLength;) {
                a.currentFrame = a.sequence[static_cast<size_t>(k)];
                e.platform.present(a.frames[static_cast<size_t>(a.currentFrame)].picture, kWholeScreen);
                // The count of elapsed steps from pacedWait advances k, so a late step skips
                // sequence entries; zero ends the play.
                const int passed = pacedWait(e, pacer, a.period * 30);
                if (passed == 0) break;
                k += passed;
            }
            s.effectBusy = effect;
            if (s.interruptRequest == 1) s.interruptRequest = 0;
        }
        // Afterwards the animation is stopped and the message window closed, with its layer marked
        // invalid.
        a.runningFrameCount = 0;
        s.messageWindow.open = false;
        s.messageWindow.layerValid = false;
        askQuitAfterClose(e);
        return;
    }
    a.mode = "loop";
    startLooping(e, i);
}

// Fields: "OFS", the period, then triples of weight, x and y; a field starting with '#' gives the
// sequence, in digits only. Every frame is built from the current frame surface, and nothing is
// built when that surface is not 800 x 600.
void offsetStart(Engine& e, const std::vector<std::string>& f)
{
    EngineState& s = e.state;
    BackgroundAnimation& a = s.backgroundAnimation;
    resetSequence(a);
    a.period = clampedEffectTime(std::max(1, leadingInt(fieldAt(f, 1))), kLongestEffectWait / 20, "bg_anim period");
    const Surface& source = s.surfaces.FrameSurface;
    if (source.width != 800 || source.height != 600) return;
    int i = 0;
    for (; i < kBackgroundFrames; ++i) {
        const std::string weightField = fieldAt(f, static_cast<size_t>(3 * i + 2));
        if (weightField.empty()) break;
        if (weightField[0] == '#') {
            a.sequenceLength = readSequence(a, std::string_view(weightField).substr(1), false);
            break;
        }
        const int w = leadingInt(weightField);
        const int x = std::clamp(leadingInt(fieldAt(f, static_cast<size_t>(3 * i + 3))), -800, 800);
        const int y = std::clamp(leadingInt(fieldAt(f, static_cast<size_t>(3 * i + 4))), -600, 600);
        BackgroundFrame& frame = frameEntry(a, i);
        // The frame has no picture name, so ending on it leaves an empty background name.
        frame.name.clear();
        DrawSurface(frame.picture, source, 0, 0);
        // The whole source is copied in again at (x, y), over the plain copy drawn just before.
        CopyRect(frame.picture, x, y, source, kWholeScreen);
        if (w != 0) {
            // The picture blended with itself moved down by y rows, placed x pixels
            // across; a negative x reads from x pixels in and writes from the left edge.
            const int width = 800 - (x < 0 ? -x : x);
            // Counts 8-byte groups in the row's width * 3 bytes. Example: x = 16 gives 784 pixels,
            // 2352 bytes and 294 groups.
            const int groups = width * 3 / 8;
            const int from = x < 0 ? -x : 0;
            const int to = x < 0 ? 0 : x;
            for (int r = 0; r < 600; ++r) {
                // Rows whose partner row r + y is off the screen keep the shifted copy.
                if (r + y < 0 || r + y >= 600) continue;
                CrossFadeRow(source.row(r) + from * 3, source.row(r + y) + from * 3, w, groups,
                             frame.picture.row(r) + to * 3);
            }
        }
        keepWindowArea(s, frame);
    }
    dropMissingFrames(e, a, i);
    a.mode = "offset";
    startLooping(e, i);
}

void endKeepingFrame(Engine& e)
{
    EngineState& s = e.state;
    BackgroundAnimation& a = s.backgroundAnimation;
    if (a.runningFrameCount == 0) {
        scriptTrace(e, "bg_anim END: no animation runs");
        return;
    }
    // The frame at the current position is the one kept.
    const int f = a.sequence[static_cast<size_t>(a.position)];
    const BackgroundFrame& frame = a.frames[static_cast<size_t>(f)];
    Surfaces& sf = s.surfaces;
    // The frame's picture name becomes the background's, so a game saved now
    // shows the same picture again when loaded.
    std::fill(s.scene.backgroundName.begin(), s.scene.backgroundName.end(), '\0');
    // The copy stops one byte short of the field, so the last byte stays NUL.
    std::copy_n(frame.name.begin(), std::min(frame.name.size(), s.scene.backgroundName.size() - 1),
                s.scene.backgroundName.begin());
    if (sf.BackgroundSurface.width != 800 || sf.BackgroundSurface.height != 600) sf.BackgroundSurface.resize(800, 600);
    DrawSurface(sf.BackgroundSurface, frame.picture, 0, 0);
    const Rect area = windowArea(s);
    // The saved window area goes back over its place in the background.
    DrawSurface(sf.BackgroundSurface, frame.windowBackground, area.x, area.y);
    if (sf.SceneSurface.width != 800 || sf.SceneSurface.height != 600) sf.SceneSurface.resize(800, 600);
    // The scene surface gets the same picture.
    DrawSurface(sf.SceneSurface, sf.BackgroundSurface, 0, 0);
    a.runningFrameCount = 0;
    a.mode.clear();
    redrawAfterStop(e);
}

void release(Engine& e)
{
    EngineState& s = e.state;
    BackgroundAnimation& a = s.backgroundAnimation;
    a.runningFrameCount = 0;
    a.mode.clear();
    // Frame pictures are freed only in memory-save mode; otherwise they stay allocated for the
    // next start.
    if (s.settings.memorySaveMode != 0) {
        for (BackgroundFrame& f : a.frames) f = BackgroundFrame{};
        a.allocated = 0;
    }
    redrawAfterStop(e);
}

// The message window over one frame: the window picture blended over the frame's own
// window area, then whatever FrameSurface holds over the plain window layer (the text,
// the name plate, the click-wait icon) copied on top. Without a window layer of the
// window's size, FrameSurface's window area is shown as it is.
void drawWindowOver(const EngineState& s, const BackgroundFrame& frame, Surface& shown)
{
    const Rect area = windowArea(s);
    const MessageWindowState& w = s.messageWindow;
    const Surface& current = s.surfaces.FrameSurface;
    // All sizes must match and the area must lie inside FrameSurface, so every row and column read
    // below stays in bounds.
    const bool layered = area.width > 0 && area.height > 0 && w.layer.width == area.width &&
                         w.layer.height == area.height && frame.windowBackground.width == area.width &&
                         frame.windowBackground.height == area.height && area.x >= 0 && area.y >= 0 &&
                         area.x + area.width <= current.width && area.y + area.height <= current.height;
    if (!layered) {
        CopyRect(shown, area.x, area.y, current, area);
        return;
    }
    // The window image holds two stacked halves of the area's height; rows r and area.height + r
    // go to MaskBlendRow as its two inputs.
    const bool haveImage = w.windowImage.width >= area.width && w.windowImage.height >= 2 * area.height;
    const int groups = (area.width * 3) / 8;
    const size_t bytes = static_cast<size_t>(area.width) * 3;
    std::vector<uint8_t> row(bytes);
    for (int r = 0; r < area.height; ++r) {
        std::copy_n(frame.windowBackground.row(r), bytes, row.data());
        if (haveImage) MaskBlendRow(row.data(), w.windowImage.row(r), w.windowImage.row(area.height + r), row.data(), groups);
        const uint8_t* plain = w.layer.row(r);
        const uint8_t* drawn = current.row(area.y + r) + area.x * 3;
        // A pixel counts as drawn when any of its three bytes differs from the plain window layer.
        for (size_t k = 0; k < bytes; k += 3)
            if (plain[k] != drawn[k] || plain[k + 1] != drawn[k + 1] || plain[k + 2] != drawn[k + 2]) {
                row[k] = drawn[k];
                row[k + 1] = drawn[k + 1];
                row[k + 2] = drawn[k + 2];
            }
        std::copy_n(row.data(), bytes, shown.row(area.y + r) + area.x * 3);
    }
}

}  // namespace

void BackgroundAnimationCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    const auto f = upperFields(argument);
    ModalRun modal(s);
    // The first field selects the form; a leading digit or sign means it is the period of a
    // picture animation.
    const std::string& what = f[0];
    if (what == "END") {
        endKeepingFrame(e);
    } else if (what == "RELEASE") {
        release(e);
    } else if (what == "OFS") {
        offsetStart(e, f);
    } else if (!what.empty() && ((what[0] >= '0' && what[0] <= '9') || what[0] == '-' || what[0] == '+')) {
        normalStart(e, f);
    } else {
        scriptTrace(e, "bg_anim: unknown form '" + what + "'");
    }
}

void StepBackgroundAnimation(Engine& e, int passCount)
{
    EngineState& s = e.state;
    BackgroundAnimation& a = s.backgroundAnimation;
    // Returns at once when stopped or when the sequence is empty, so the modulo below never
    // divides by zero.
    if (a.runningFrameCount == 0 || a.sequenceLength == 0) return;
    // A screen that took over the picture is not painted over; the animation goes on
    // when it closes.
    if (pictureTakenOver(s)) return;
    // One step per period passes. Example: with period 3, passes 3, 6 and 9 advance the frame.
    if (passCount % std::max(1, a.period) != 0) return;
    a.position = (a.position + 1) % a.sequenceLength;
    a.currentFrame = a.sequence[static_cast<size_t>(a.position)];
    const BackgroundFrame& frame = a.frames[static_cast<size_t>(a.currentFrame)];
    const Rect area = windowArea(s);
    // The frames are put together apart from FrameSurface, which keeps the window and
    // its text: every frame takes them from there, so the hidden window's bare frames
    // must not land in it.
    Surface& shown = a.composed;
    if (shown.width != 800 || shown.height != 600) shown.resize(800, 600);
    if (s.runMode == RunMode::Story) {
        DrawSurface(shown, frame.picture, 0, 0);
        // The window is drawn over the frame only while it is open and S[150] is 0.
        if (s.messageWindow.open && s.vars.S[150] == 0) drawWindowOver(s, frame, shown);
        e.platform.present(shown, kWholeScreen);
    } else if (s.runMode == RunMode::WindowHidden) {
        DrawSurface(shown, frame.picture, 0, 0);
        DrawSurface(shown, frame.windowBackground, area.x, area.y);
        e.platform.present(shown, kWholeScreen);
    }
}

// Only marks the animation stopped: nothing is redrawn and the frames stay allocated.
void StopBackgroundAnimation(Engine& e)
{
    BackgroundAnimation& a = e.state.backgroundAnimation;
    a.runningFrameCount = 0;
    a.mode.clear();
}

}  // namespace varnel
