/*
 * Runs the script's timed screen effects: flash and shake sequences read from sections of the
 * "effect" entry, window shakes, picture scrolls, emotion marks, sprite moves, overlay animations
 * and a sepia turn. Most of them run a blocking loop paced by a FramePacer. BusyRun raises the
 * busy flags and ActiveEffect names the effect in the state while it runs. A close request makes
 * pacedWait return 0 and the loop ends early; askQuitAfterClose then asks whether to quit once the
 * busy flags are lowered. FrameSurface holds the current frame and is shown again at the end,
 * while WorkSurface and PreviousFrameSurface serve as scratch.
 */
#include "graphics/Effects.h"

#include <algorithm>
#include <cstdio>

#include "data/Archive.h"
#include "data/Saturating.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "extras/Extras.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "graphics/Surfaces.h"
#include "common/Trace.h"
#include "graphics/Transition.h"
#include "script/Expression.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

// Presents the whole of the surface.
void show(Engine& e, const Surface& s) { e.platform.present(s, Rect{0, 0, s.width, s.height}); }

// The effect is named in the state file while it runs.
struct ActiveEffect {
    Engine& e;
    ActiveEffect(Engine& engine, std::string name) : e(engine) { e.state.effects.active = std::move(name); }
    // The name is cleared on every way out of the command, early returns included.
    ~ActiveEffect() { e.state.effects.active.clear(); }
};

// Raises modalBusy and effectBusy for a run, so clicks only ask it to stop.
struct BusyRun {
    EngineState& s;
    bool modal;
    bool effect;
    // The previous flags are saved so that a nested run puts back what it found. Clearing
    // interruptRequest stops a click made before the run from ending it at once.
    explicit BusyRun(EngineState& state) : s(state), modal(state.modalBusy), effect(state.effectBusy)
    {
        s.modalBusy = true;
        s.effectBusy = true;
        s.interruptRequest = 0;
    }
    ~BusyRun() { end(); }
    // end() may run more than once: commands call it before askQuitAfterClose so the question box
    // is not shown while busy, and the destructor's later call then does nothing.
    void end()
    {
        if (ended) return;
        ended = true;
        s.modalBusy = modal;
        s.effectBusy = effect;
    }
    bool ended = false;
};

// Puts the window at its resting place plus (dx, dy) and remembers the offset.
void placeWindow(Engine& e, int dx, int dy)
{
    EngineState& s = e.state;
    s.effects.shakeX = dx;
    s.effects.shakeY = dy;
    // At most 1000 offsets are recorded per run.
    if (s.effects.lastOffsets.size() < 1000) s.effects.lastOffsets.push_back({dx, dy});
    // Offsets from a definition may be anything; the window goes no further than
    // positions can reach.
    e.platform.moveWindow(kPositionRange.clamp(int64_t{s.settings.left} + dx), kPositionRange.clamp(int64_t{s.settings.top} + dy));
}

// Reads optional blanks, a sign and digits, stopping at the first other character. "-7x" gives -7
// and "" gives 0; the magnitude stops growing at INT32_MAX, so "99999999999" gives 2147483647.
int32_t leading(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -v : v);
}

// Only checks that a digit follows optional spaces and a sign, so "12abc" passes. Tabs are not
// skipped here, although leading skips them.
bool isNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// Always yields at least one field: "a,,b" gives "a", "" and "b", and a trailing comma gives an
// empty last field.
std::vector<std::string_view> commaFields(std::string_view line)
{
    std::vector<std::string_view> out;
    for (;;) {
        size_t comma = line.find(',');
        out.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) break;
        line = line.substr(comma + 1);
    }
    return out;
}

// A colour digit: "0"-"9", "A"-"F" times 16, "G" 255; -1 for anything else.
int colourDigit(char c)
{
    if (c >= '0' && c <= '9') return (c - '0') * 16;
    if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
    if (c == 'G') return 255;
    return -1;
}

// ASCII letters only. Trailing CR and spaces are dropped, so CRLF lines still equal their section
// headers.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

// Adds the steps of one definition line; false with `problem` set on a malformed line.
bool parseEffectLine(const std::string& line, std::vector<EffectStep>& steps, std::string& problem)
{
    // The first character picks the line's kind. F lines hold colour and duration pairs: "F" alone
    // shows the frame, F and three digits a solid colour, and F and four digits a tint whose
    // fourth digit is the weight. For example "FG00,10" is solid red (255, 0, 0) for 10 ms. N
    // lines alternate negative and normal frames, and S lines hold one duration followed by window
    // offset pairs.
    const auto f = commaFields(line);
    auto fieldAt = [&](size_t i) { return i < f.size() ? f[i] : std::string_view(); };
    auto add = [&](const EffectStep& step) {
        if (static_cast<int>(steps.size()) >= kMaxEffectSteps) {
            problem = "more than " + std::to_string(kMaxEffectSteps) + " steps";
            return false;
        }
        steps.push_back(step);
        return true;
    };
    // The caller skips empty lines, so `line[0]` exists. Lines of any other kind add nothing and
    // are not errors.
    switch (line[0]) {
        case 'F':
            // Field 0 is the line's own leading colour field. At most 100 pairs are read, stopping
            // at the first field that does not start with F.
            for (size_t i = 0; i < 200; i += 2) {
                std::string_view colour = fieldAt(i);
                if (colour.empty() || colour[0] != 'F') break;
                EffectStep step;
                if (colour.size() == 1) {
                    step.kind = EffectStep::Normal;
                } else if (colour.size() == 4 || colour.size() == 5) {
                    int d[4] = {0, 0, 0, 0};
                    for (size_t k = 1; k < colour.size(); ++k) {
                        d[k - 1] = colourDigit(colour[k]);
                        if (d[k - 1] < 0) {
                            problem = "bad colour digit in '" + std::string(colour) + "'";
                            return false;
                        }
                    }
                    step.kind = colour.size() == 4 ? EffectStep::Solid : EffectStep::Tint;
                    step.a = static_cast<int>(packColour(static_cast<uint8_t>(d[0]), static_cast<uint8_t>(d[1]),
                                                         static_cast<uint8_t>(d[2])));
                    step.b = d[3];
                } else {
                    problem = "colour step '" + std::string(colour) + "' is neither F, F+3 nor F+4 digits";
                    return false;
                }
                if (!isNumber(fieldAt(i + 1))) {
                    problem = "colour step '" + std::string(colour) + "' without a duration";
                    return false;
                }
                // A duration must start like a number; a negative one becomes 0.
                step.duration = std::max(0, leading(fieldAt(i + 1)));
                if (!add(step)) return false;
            }
            return true;
        case 'N':
            // Field 1 is a negative frame, field 2 a normal one, and so on; up to 99 durations,
            // ending at the first empty field.
            for (size_t i = 1; i < 100; ++i) {
                std::string_view d = fieldAt(i);
                if (d.empty()) break;
                if (!isNumber(d)) {
                    problem = "negative flash duration '" + std::string(d) + "' is not a number";
                    return false;
                }
                EffectStep step;
                step.kind = (i & 1) ? EffectStep::Negative : EffectStep::Normal;
                step.duration = std::max(0, leading(d));
                if (!add(step)) return false;
            }
            return true;
        case 'S': {
            if (!isNumber(fieldAt(1))) {
                problem = "shake line without a duration";
                return false;
            }
            // Every offset pair on the line shares this one duration, and each pair becomes its
            // own window move.
            const int duration = std::max(0, leading(fieldAt(1)));
            for (size_t i = 2; i < 200; i += 2) {
                std::string_view dx = fieldAt(i);
                if (dx.empty()) break;
                if (!isNumber(dx) || !isNumber(fieldAt(i + 1))) {
                    problem = "shake offset pair at field " + std::to_string(i) + " is not two numbers";
                    return false;
                }
                EffectStep step;
                step.kind = EffectStep::MoveWindow;
                step.duration = duration;
                step.a = leading(dx);
                step.b = leading(fieldAt(i + 1));
                if (!add(step)) return false;
            }
            return true;
        }
        default:
            return true;
    }
}

}  // namespace

// True while interruptRequest is 2 or a quit is already requested; both end every paced effect
// loop.
bool closeAsked(const Engine& e)
{
    return e.state.interruptRequest == 2 || e.state.quitRequested;
}

namespace {
constexpr int kListenSlice = 100;
}

// Waits for an interval measured from pacer.mark. Intervals longer than one slice are slept in 100
// ms pieces, pumping events between, until at most one slice remains, so a close request is
// noticed within about 100 ms. The pacer then does the last part. The result is the pacer's value,
// which callers add to their step counters, or 0 when closing.
int pacedWait(Engine& e, FramePacer& pacer, int interval)
{
    Platform& platform = e.platform;
    if (closeAsked(e)) return 0;
    while (interval > kListenSlice) {
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
        const uint32_t elapsed = platform.tickCount() - pacer.mark;
        if (elapsed >= static_cast<uint32_t>(interval - kListenSlice)) break;
        platform.sleep(kListenSlice);
        platform.pumpEvents();
        if (closeAsked(e)) return 0;
    }
    const int n = pacer.wait(platform, interval);
    return closeAsked(e) ? 0 : n;
}

// Sleeps in slices of at most 100 ms, pumping events between them: 250 ms sleeps 100, 100 and 50
// with two pumps. Returns false once a close is asked.
bool sleepListening(Engine& e, int64_t milliseconds)
{
    while (milliseconds > 0) {
        if (closeAsked(e)) return false;
        const int piece = static_cast<int>(std::min<int64_t>(milliseconds, kListenSlice));
        e.platform.sleep(piece);
        milliseconds -= piece;
        if (milliseconds > 0) e.platform.pumpEvents();
    }
    return !closeAsked(e);
}

// Acts only on a close request (interruptRequest 2), which it consumes. Unless a quit is already
// set, it asks a yes/no question titled with the game's title, converted from Shift JIS. The
// interpreter is disabled while the box is up and its flag is restored afterwards.
void askQuitAfterClose(Engine& e)
{
    EngineState& s = e.state;
    if (s.interruptRequest != 2) return;
    s.interruptRequest = 0;
    if (s.quitRequested) return;
    const bool enabled = s.interpreterEnabled;
    s.interpreterEnabled = false;
    if (e.showMessage("ゲームを終了しますか？", sjisToUtf8(s.definition.title), MessageIcon::Question, true))
        s.quitRequested = true;
    s.interpreterEnabled = enabled;
}

// Keeps a time within 0 to `limit` and traces any change: -5 becomes 0 and is reported.
int clampedEffectTime(int64_t value, int limit, const std::string& what)
{
    const int kept = static_cast<int>(std::clamp<int64_t>(value, 0, limit));
    if (kept != value) traceHere(what + " " + std::to_string(value) + " clamped to " + std::to_string(kept));
    return kept;
}

// Inverts every byte, up to the shorter of the two pixel buffers.
void NegativeFrame(const Surface& frame, Surface& out)
{
    const size_t n = std::min(frame.pixels.size(), out.pixels.size());
    const uint8_t* in = frame.pixels.data();
    uint8_t* o = out.pixels.data();
    for (size_t k = 0; k < n; ++k) o[k] = static_cast<uint8_t>(~in[k]);
}

// `scratch` is overwritten with the solid colour, then cross-faded with the frame at `weight` into
// `out`.
void TintFrame(const Surface& frame, uint32_t colour, int weight, Surface& scratch, Surface& out)
{
    FillRect(scratch, kWholeScreen, colour);
    CrossFadeScreen(scratch, frame, weight, out);
}

// `sideBySide` holds two screen-wide halves in each row, and MaskBlendRow is given the left half
// and the right half. A source narrower than two screens, or a frame or output narrower than one,
// leaves `out` untouched.
void BlendOverlayFrame(const Surface& frame, const Surface& sideBySide, Surface& out)
{
    const int rows = std::min({frame.height, out.height, sideBySide.height});
    if (sideBySide.width < 2 * kScreenWidth || frame.width < kScreenWidth || out.width < kScreenWidth) return;
    for (int y = 0; y < rows; ++y)
        MaskBlendRow(frame.row(y), sideBySide.row(y), sideBySide.row(y) + kScreenWidth * 3, out.row(y),
                     kScreenWidth * 3 / 8);
}

// Splits the text at NUL or LF, upper-cases and trims each line, and looks for a line exactly
// equal to ":" plus the name. Lines after it are read up to the next line starting with ":". With
// name "flash", the text ":FLASH\nN,50,50" gives a 50 ms negative step and a 50 ms normal step.
// nullopt with an empty `problem` means no such section; with `problem` set, it means a malformed
// line.
std::optional<std::vector<EffectStep>> ParseEffectSection(std::string_view text, std::string_view name,
                                                          std::string& problem)
{
    problem.clear();
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(std::string_view("\0\n", 2), pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(upper(text.substr(pos, end - pos)));
        pos = end + 1;
    }
    const std::string header = ":" + upper(name);
    size_t i = 0;
    while (i < lines.size() && lines[i] != header) ++i;
    if (i == lines.size()) return std::nullopt;
    std::vector<EffectStep> steps;
    for (++i; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        if (line[0] == ':') break;
        if (!parseEffectLine(line, steps, problem)) return std::nullopt;
    }
    return steps;
}

void EffectCommand(Engine& e, std::string_view name)
{
    EngineState& s = e.state;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // The definitions come from the "effect" entry, loaded into the auxiliary script image.
    if (!loadScript(e, "effect", ScriptTarget::Aux)) {
        scriptTrace(e, "effect: no \"effect\" entry");
        return;
    }
    const ScriptImage& img = s.auxImage;
    std::string problem;
    const auto steps = ParseEffectSection(
        std::string_view(reinterpret_cast<const char*>(img.bytes.data()), static_cast<size_t>(img.size)), name, problem);
    if (!steps) {
        scriptTrace(e, problem.empty() ? "effect: no section '" + std::string(name) + "'"
                                       : "effect '" + std::string(name) + "': " + problem);
        return;
    }
    Surfaces& sf = s.surfaces;
    ensureScreenSized(sf.FrameSurface);
    ensureScreenSized(sf.WorkSurface);
    ensureScreenSized(sf.PreviousFrameSurface);
    ActiveEffect active(e, std::string(name));
    BusyRun busy(s);
    // The offset record is cleared only when this effect moves the window, so a flash-only effect
    // keeps a previous shake's offsets.
    if (std::any_of(steps->begin(), steps->end(), [](const EffectStep& st) { return st.kind == EffectStep::MoveWindow; }))
        s.effects.lastOffsets.clear();
    Surface solid;
    bool negativeReady = false;
    FramePacer pacer;
    pacer.start(e.platform);
    bool clampTraced = false;
    for (const EffectStep& step : *steps) {
        switch (step.kind) {
            case EffectStep::MoveWindow:
                placeWindow(e, step.a, step.b);
                break;
            case EffectStep::Normal:
                show(e, sf.FrameSurface);
                break;
            case EffectStep::Solid:
                ensureScreenSized(solid);
                FillRect(solid, kWholeScreen, static_cast<uint32_t>(step.a));
                show(e, solid);
                break;
            case EffectStep::Tint:
                TintFrame(sf.FrameSurface, static_cast<uint32_t>(step.a), step.b, sf.PreviousFrameSurface,
                          sf.WorkSurface);
                show(e, sf.WorkSurface);
                // A tint overwrites WorkSurface, so the negative picture must be computed again
                // before it is shown next.
                negativeReady = false;
                break;
            case EffectStep::Negative:
                // Consecutive negative steps reuse the inverted frame instead of inverting it
                // again.
                if (!negativeReady) {
                    NegativeFrame(sf.FrameSurface, sf.WorkSurface);
                    negativeReady = true;
                }
                show(e, sf.WorkSurface);
                break;
            default:
                break;
        }
        // Each step is capped at kLongestEffectWait. Only the first capped step is traced; later
        // ones are capped silently.
        int duration = std::min(step.duration, kLongestEffectWait);
        if (duration != step.duration && !clampTraced) {
            clampTraced = true;
            duration = clampedEffectTime(step.duration, kLongestEffectWait, "effect step time");
        }
        if (pacedWait(e, pacer, duration) == 0) break;
    }
    // Whether the steps finished or a close stopped them, the frame is shown again and the window
    // returns to rest.
    show(e, sf.FrameSurface);
    placeWindow(e, 0, 0);
    busy.end();
    askQuitAfterClose(e);
}

// The argument is "mode,amplitude,interval", with an amplitude of 20 and an interval of 50 by
// default. Mode 0 moves the window vertically, 1 horizontally and 2 in one of eight random
// directions. Any other mode still waits out the swings without moving the window.
void ShakeCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    const int mode = leading(argument);
    int amplitude = 20;
    int interval = 50;
    size_t comma = argument.find(',');
    if (comma != std::string_view::npos) {
        argument = argument.substr(comma + 1);
        amplitude = leading(argument);
        comma = argument.find(',');
        if (comma != std::string_view::npos) interval = leading(argument.substr(comma + 1));
    }
    // A shake that would never end (no time between moves) moves once per frame; one
    // that would last for days is kept to a swing the screen can show and a minute a move.
    if (interval <= 0) interval = 1;
    interval = clampedEffectTime(interval, kLongestEffectWait, "shake interval");
    int screenW = 0, screenH = 0;
    e.platform.screenSize(screenW, screenH);
    if (amplitude > std::max({screenW, screenH, 1}))
        amplitude = clampedEffectTime(amplitude, std::max({screenW, screenH, 1}), "shake amplitude");
    ActiveEffect active(e, "shake");
    BusyRun busy(s);
    s.effects.lastOffsets.clear();
    FramePacer pacer;
    pacer.start(e.platform);
    int64_t swing = amplitude;
    // The swing drops by 2 for each step passed. With an even amplitude and no dropped frames the
    // sign alternates, so 20 gives -20, +18, -16 and so on down to 2, which is ten moves.
    while (swing >= 1) {
        // The offset is capped at 10000, so the direction table's products stay small.
        const int v = static_cast<int>(std::min<int64_t>(swing, 10000));
        const int signed_ = (v & 2) ? v : -v;
        switch (mode) {
            case 0: placeWindow(e, 0, signed_); break;
            case 1: placeWindow(e, signed_, 0); break;
            case 2: {
                static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
                static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
                const int r = static_cast<int>(nextRandom(s) & 7);
                placeWindow(e, kDx[r] * v, kDy[r] * v);
                break;
            }
            default: break;
        }
        const int passed = pacedWait(e, pacer, interval);
        if (passed == 0) break;
        swing -= 2 * static_cast<int64_t>(passed);
    }
    placeWindow(e, 0, 0);
    busy.end();
    askQuitAfterClose(e);
}

// The argument is "name,direction,interval,transition". Direction 0 starts at the picture's bottom
// and moves up, 1 starts at the left and moves right, 2 starts at the top and moves down, and 3
// starts at the right and moves left. The distance is the picture's overhang in pixels; any other
// direction, or a picture no larger than the screen, does not scroll.
void ScrollCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    const size_t comma = argument.find(',');
    const std::string_view name = argument.substr(0, comma);
    std::string_view rest = comma == std::string_view::npos ? std::string_view() : argument.substr(comma + 1);
    int values[3] = {0, 0, 0};
    for (int& v : values) {
        v = leading(rest);
        const size_t c = rest.find(',');
        rest = c == std::string_view::npos ? std::string_view() : rest.substr(c + 1);
    }
    const int direction = values[0];
    const int interval = clampedEffectTime(std::max(1, values[1]), kLongestEffectWait, "scroll interval");
    const int transition = values[2];

    // The menu lock is held for the whole command and restored on both returns.
    const bool lock = s.menuLock;
    s.menuLock = true;
    // Upper-cased like the names the other picture commands mark, so a scrolled
    // gallery picture counts however its name is written.
    MarkPictureSeen(s, upperSjis(name));
    Surface picture;
    if (!LoadPicture(s.archives, name, picture)) {
        scriptTrace(e, "scroll: picture '" + std::string(name) + "' not found");
        s.menuLock = lock;
        return;
    }
    const RunMode mode = s.runMode;
    s.runMode = RunMode::PictureScroll;
    const int w = picture.width;
    const int h = picture.height;
    int sx = 0, sy = 0, dx = 0, dy = 0, distance = 0;
    switch (direction) {
        case 0: sy = h - kScreenHeight; dy = -1; distance = h - kScreenHeight; break;
        case 1: dx = 1; distance = w - kScreenWidth; break;
        case 2: dy = 1; distance = h - kScreenHeight; break;
        case 3: sx = w - kScreenWidth; dx = -1; distance = w - kScreenWidth; break;
        default: break;
    }
    distance = std::max(0, distance);
    Surfaces& sf = s.surfaces;
    ensureScreenSized(sf.FrameSurface);
    ensureScreenSized(sf.PreviousFrameSurface);
    Surface view(kScreenWidth, kScreenHeight);
    auto viewAt = [&](int t) {
        CopyRect(view, 0, 0, picture, Rect{sx + t * dx, sy + t * dy, kScreenWidth, kScreenHeight});
    };
    ActiveEffect active(e, "scroll");
    // The old frame is kept in PreviousFrameSurface before FrameSurface receives the first view,
    // and only then does the transition run.
    DrawSurface(sf.PreviousFrameSurface, sf.FrameSurface, 0, 0);
    viewAt(0);
    DrawSurface(sf.FrameSurface, view, 0, 0);
    RunTransition(e, transition);
    {
        BusyRun busy(s);
        FramePacer pacer;
        pacer.start(e.platform);
        // The view advances one pixel for each step passed, so slow frames skip pixels rather than
        // stretch the time. Any interrupt request ends the scroll early.
        for (int t = 0; t < distance;) {
            viewAt(t);
            show(e, view);
            e.platform.pumpEvents();
            if (s.interruptRequest != 0) break;
            const int passed = pacedWait(e, pacer, interval);
            if (passed == 0) break;
            t += passed;
        }
        // A plain click request (1) is consumed here; a close request (2) is left for
        // askQuitAfterClose.
        if (s.interruptRequest == 1) s.interruptRequest = 0;
    }
    // The earlier run mode comes back, except that an earlier PictureScroll becomes Story.
    s.runMode = mode == RunMode::PictureScroll ? RunMode::Story : mode;
    // The picture always ends at its final position, even when the scroll was cut short.
    viewAt(distance);
    DrawSurface(sf.FrameSurface, view, 0, 0);
    show(e, sf.FrameSurface);
    s.menuLock = lock;
    askQuitAfterClose(e);
}

// The arguments are name, mode, x and y. The picture holds the mark side by side, which is why the
// mark is half the picture's width. The scene under the mark's place is saved twice and combined
// with the mark. Mode 1 also writes the mark into FrameSurface, and mode 2 makes EmotionMarkTick
// blink it.
void EmotionMarkCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    EmotionMark& mark = s.effects.mark;
    SplitArguments a;
    const int n = splitArguments(argument, a);
    if (n < 1) return;
    const std::string name(a.text[0].data());
    if (!LoadPicture(s.archives, name, mark.picture)) {
        scriptTrace(e, "manpu: picture '" + name + "' not found");
        return;
    }
    const int w = mark.picture.width / 2;
    const int h = mark.picture.height;
    for (Surface* surface : {&mark.under, &mark.withMark, &mark.underCopy})
        if (surface->width != w || surface->height != h) surface->resize(w, h);
    if (n >= 2) mark.mode = a.value[1];
    if (n >= 3) {
        s.vars.S[kSEffectMarkX] = a.value[2];
        s.vars.S[kSEffectMarkY] = a.value[3];
    }
    // Without new coordinates the mark goes where the previous one was.
    const int x = s.vars.S[kSEffectMarkX];
    const int y = s.vars.S[kSEffectMarkY];
    mark.shown = true;
    Surfaces& sf = s.surfaces;
    CopyRect(mark.under, 0, 0, sf.SceneSurface, Rect{x, y, w, h});
    mark.underCopy = mark.under;
    mark.withMark = mark.under;
    DrawMaskedSideBySide(mark.withMark, mark.picture, 0, 0);
    // The mark goes on the screen at its place (the scratch surface carries it there).
    Surface& scratch = sf.WorkSurface;
    ensureScreenSized(scratch);
    DrawSurface(scratch, mark.withMark, x, y);
    presentRect(e, scratch, x, y, w, h);
    if (mark.mode == 1) DrawSurface(sf.FrameSurface, mark.withMark, x, y);
}

void EmotionMarkTick(Engine& e)
{
    EngineState& s = e.state;
    EmotionMark& mark = s.effects.mark;
    // Blinks only in story mode, while nothing modal runs and no other picture owns the screen.
    if (!mark.shown || mark.mode != 2 || s.runMode != RunMode::Story || s.modalBusy || pictureTakenOver(s)) return;
    if (s.tickCount % 4 != 0) return;
    const int x = s.vars.S[kSEffectMarkX];
    const int y = s.vars.S[kSEffectMarkY];
    Surface& scratch = s.surfaces.WorkSurface;
    ensureScreenSized(scratch);
    // The picture changes every 4 ticks: tick 0 shows the saved background, tick 4 the mark, tick
    // 8 the background again.
    DrawSurface(scratch, (s.tickCount & 4) ? mark.withMark : mark.underCopy, x, y);
    presentRect(e, scratch, x, y, mark.under.width, mark.under.height);
}

void EndEmotionMark(Engine& e)
{
    EngineState& s = e.state;
    EmotionMark& mark = s.effects.mark;
    // Puts the saved background back on the screen only; FrameSurface is not written here.
    if (!mark.shown) return;
    mark.shown = false;
    const int x = s.vars.S[kSEffectMarkX];
    const int y = s.vars.S[kSEffectMarkY];
    Surface& scratch = s.surfaces.WorkSurface;
    ensureScreenSized(scratch);
    DrawSurface(scratch, mark.under, x, y);
    presentRect(e, scratch, x, y, mark.under.width, mark.under.height);
}

// "INIT" alone installs the sprite layout. Otherwise fields come in groups of four: name, target
// x, target y and duration, for up to four sprites. Positions are interpolated from their layout
// values and written back each pass, and the scene is recomposed and shown until every sprite
// arrives.
void SpriteMoveCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    SplitArguments a;
    const int n = splitArguments(argument, a);
    if (n == 0) return;
    if (n == 1) {
        if (upper(a.text[0].data()) == "INIT") InstallSpriteLayout(s);
        return;
    }
    if (n % 4 != 0) {
        scriptTrace(e, "sprmv: " + std::to_string(n) + " fields, not groups of four");
        return;
    }
    const int count = n / 4;
    if (count > 4) {
        scriptTrace(e, "sprmv: more than four sprites");
        return;
    }
    // Each sprite count has its own run of layout slots: one sprite uses slot 0, two use 1 and 2,
    // three use 3 to 5, and four use 6 to 9.
    static constexpr int kBase[5] = {0, 0, 1, 3, 6};
    const int base = kBase[count];
    struct Move {
        int sx, sy, tx, ty, d;
    };
    std::vector<Move> moves;
    std::string names;
    for (int i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(4 * i);
        Move m{s.vars.S[static_cast<size_t>(kSLayoutX + base + i)], s.vars.S[static_cast<size_t>(kSLayoutY + base + i)],
               a.value[k + 1], a.value[k + 2], std::max(0, a.value[k + 3])};
        moves.push_back(m);
        if (i > 0) names += ',';
        names += a.text[k].data();
    }
    closeWindow(e);
    SpriteCommand(e, names);
    ActiveEffect active(e, "sprmv");
    {
        BusyRun busy(s);
        FramePacer pacer;
        pacer.start(e.platform);
        const int interval = s.skipActive ? 5 : 30;
        int64_t t = 0;
        for (;;) {
            bool moving = false;
            for (int i = 0; i < count; ++i) {
                const Move& m = moves[static_cast<size_t>(i)];
                int x = m.tx, y = m.ty;
                // A duration of 0 keeps the sprite at its start position.
                if (m.d == 0) {
                    x = m.sx;
                    y = m.sy;
                } else if (t < m.d) {
                    // Between start and target, so the result fits although the distance may not.
                    x = static_cast<int>(((int64_t{m.tx} - m.sx) * t) / m.d + m.sx);
                    // Linear in time: from x 100 to 300 over 10 steps, step 5 gives 200.
                    y = static_cast<int>(((int64_t{m.ty} - m.sy) * t) / m.d + m.sy);
                    moving = true;
                }
                s.vars.S[static_cast<size_t>(kSLayoutX + base + i)] = x;
                s.vars.S[static_cast<size_t>(kSLayoutY + base + i)] = y;
            }
            if (s.interruptRequest != 0) {
                if (moving) {
                    // Jump to the end without drawing the steps between.
                    int64_t longest = 0;
                    for (const Move& m : moves) longest = std::max<int64_t>(longest, m.d);
                    // A click during the move pushes time past the longest duration, so the next
                    // pass puts every sprite at its target and draws once.
                    t = std::max(t + 1, longest);
                    continue;
                }
                // A click after the sprites have stopped is recorded for the script instead.
                s.vars.S[kSClickInterrupted] = 1;
            }
            ComposeScene(e);
            show(e, s.surfaces.SceneSurface);
            if (!moving) break;
            // Steps are 5 when skipping and 30 otherwise, and time advances by however many of
            // them passed.
            t += pacer.wait(e.platform, interval);
        }
        if (s.interruptRequest == 1) s.interruptRequest = 0;
    }
    buildFrameWithWindow(e);
    askQuitAfterClose(e);
}

// The argument is "name,interval,n1,n2,...". Frames are named name_NNN, with the name cut to 40
// characters and the number zero-padded to three digits. Each frame is twice the screen width and
// is blended over the current frame. When pacing falls behind, the frames in between are skipped.
void EffectAnimationCommand(Engine& e, std::string_view argument)
{
    EngineState& s = e.state;
    const auto f = commaFields(argument);
    std::string name(f[0]);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const int interval = f.size() > 1 && !f[1].empty()
                             ? clampedEffectTime(std::max(1, leading(f[1])), kLongestEffectWait, "efxanim interval")
                             : 50;
    std::vector<int> numbers;
    for (size_t i = 2; i < f.size() && numbers.size() < 100 && !f[i].empty(); ++i) numbers.push_back(leading(f[i]));
    // Without a list the frames run until the first number that has no picture: that
    // picture ends the sequence as designed and is not missing, so it leaves no trace line.
    const bool untilMissing = numbers.empty();
    if (untilMissing)
        for (int k = 0; k < 100; ++k) numbers.push_back(k);
    Surfaces& sf = s.surfaces;
    ensureScreenSized(sf.FrameSurface);
    ensureScreenSized(sf.WorkSurface);
    ActiveEffect active(e, "efxanim");
    BusyRun busy(s);
    Surface frame;
    FramePacer pacer;
    pacer.start(e.platform);
    for (size_t k = 0; k < numbers.size();) {
        char frameName[64];
        std::snprintf(frameName, sizeof frameName, "%.40s_%03d", name.c_str(), numbers[k]);
        if (untilMissing && !PictureExists(s.archives, frameName)) break;
        if (!LoadPicture(s.archives, frameName, frame)) break;
        // A frame narrower than two screens or shorter than the screen ends the animation.
        if (frame.width < 2 * kScreenWidth || frame.height < kScreenHeight) {
            scriptTrace(e, std::string("efxanim: frame '") + frameName + "' is not 1600 x 600");
            break;
        }
        BlendOverlayFrame(sf.FrameSurface, frame, sf.WorkSurface);
        show(e, sf.WorkSurface);
        const int passed = pacedWait(e, pacer, interval);
        if (passed == 0) break;
        k += static_cast<size_t>(passed);
    }
    show(e, sf.FrameSurface);
    busy.end();
    askQuitAfterClose(e);
}

// Applies the sepia filter to the scene, rebuilds the frame with the message window, then
// cross-fades between FrameSurface and PreviousFrameSurface. The weight starts at 48 and rises by
// 8 for each 20 ms step that passes, so 26 steps reach 256 when no frames are dropped. Only
// modalBusy is raised, and close requests do not cut the fade short.
void SepiaTurn(Engine& e)
{
    EngineState& s = e.state;
    Surfaces& sf = s.surfaces;
    ensureScreenSized(sf.SceneSurface);
    ensureScreenSized(sf.FrameSurface);
    ensureScreenSized(sf.PreviousFrameSurface);
    ensureScreenSized(sf.WorkSurface);
    const bool modal = s.modalBusy;
    s.modalBusy = true;
    ActiveEffect active(e, "sepia");
    SepiaFilter(sf.SceneSurface);
    invalidateWindowLayer(e);
    buildFrameWithWindow(e);
    FramePacer pacer;
    pacer.start(e.platform);
    for (int a = 48; a < 256;) {
        CrossFadeScreen(sf.FrameSurface, sf.PreviousFrameSurface, a, sf.WorkSurface);
        show(e, sf.WorkSurface);
        a += 8 * pacer.wait(e.platform, 20);
    }
    show(e, sf.FrameSurface);
    s.modalBusy = modal;
}

}  // namespace varnel
