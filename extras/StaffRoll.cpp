#include "extras/StaffRoll.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "engine/SoundLink.h"
#include "extras/RollScript.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "graphics/Surfaces.h"
#include "common/Trace.h"
#include "script/Script.h"
#include "text/FreeTypeGlyphSource.h"

namespace varnel {

namespace {

constexpr uint32_t kRollWhite = packColour(255, 255, 255);
constexpr uint32_t kRollBlack = packColour(0, 0, 0);
// The message loop is looked at this often while a roll waits or stands paused.
constexpr int kPumpSlice = 100;
// A fade step: the fade level rises by its amount for every 30 ms that have passed.
constexpr int kFadeInterval = 30;

constexpr int kRollLineHeight = 32;
constexpr int kRollFontHeight = 32;
constexpr int kCreditsWidth = 420;
constexpr int kCreditsLineHeight = 24;
constexpr int kCreditsFontHeight = 20;
constexpr Rect kCreditsWindow{270, 20, 420, 560};
constexpr int kEndingWidth = 320;
constexpr int kEndingLineHeight = 32;
constexpr int kEndingFontHeight = 30;
constexpr int kEndingFirstRow = 600;
constexpr int kStripColumn = 64;
constexpr Rect kStrip{544, 0, 256, 600};
constexpr int kBackgroundSteps = 65;

bool stopped(const EngineState& s)
{
    return s.roll.stopRequest || s.quitRequested;
}

// Milliseconds since the roll began, in 64 bits: a long WAIT outlasts the 32-bit tick
// counter's wrap.
struct RollClock {
    Platform& platform;
    uint32_t last;
    uint64_t elapsed = 0;
    explicit RollClock(Platform& p) : platform(p), last(p.tickCount()) {}
    uint64_t now()
    {
        const uint32_t t = platform.tickCount();
        elapsed += static_cast<uint32_t>(t - last);
        last = t;
        return elapsed;
    }
};

// Sleeps until `deadline` on the roll's clock in slices, pumping the window's events
// after each, and gives up as soon as the roll is asked to stop. False when it stopped.
bool waitUntilOrStop(Engine& e, RollClock& clock, uint64_t deadline)
{
    for (;;) {
        if (stopped(e.state)) return false;
        const uint64_t now = clock.now();
        if (now >= deadline) return true;
        e.platform.sleep(static_cast<int>(std::min<uint64_t>(deadline - now, kPumpSlice)));
        e.platform.pumpEvents();
    }
}

void waitWhilePaused(Engine& e)
{
    while (e.state.roll.pauseRequest && !stopped(e.state)) {
        e.platform.sleep(kPumpSlice);
        e.platform.pumpEvents();
    }
}

// Marks a roll as running for its whole run: the run mode, the state file's record, and
// the menus, which stay shut so no save, load or settings screen opens under a roll.
class RollRun {
public:
    // `mode` nullopt: the roll keeps the run mode it was started in.
    RollRun(Engine& e, RollKind kind, std::optional<RunMode> mode)
        : e_(e), s_(e.state), mode_(s_.runMode), lock_(s_.menuLock), runMode_(mode)
    {
        s_.roll.kind = kind;
        s_.roll.running = true;
        s_.roll.line = 0;
        s_.roll.stopRequest = false;
        s_.roll.pauseRequest = false;
        if (mode) s_.runMode = *mode;
        s_.menuLock = true;
        e_.refreshMenus();
    }
    ~RollRun()
    {
        s_.roll.running = false;
        s_.roll.stopRequest = false;
        s_.roll.pauseRequest = false;
        if (runMode_ && s_.runMode == *runMode_) s_.runMode = mode_ == *runMode_ ? RunMode::Story : mode_;
        s_.menuLock = lock_;
        e_.refreshMenus();
    }
    RollRun(const RollRun&) = delete;
    RollRun& operator=(const RollRun&) = delete;

private:
    Engine& e_;
    EngineState& s_;
    RunMode mode_;
    bool lock_;
    std::optional<RunMode> runMode_;
};

std::string rollFace(const char* utf8)
{
    return utf8ToSjisLossy(utf8);
}

std::string_view auxText(const EngineState& s)
{
    return std::string_view(reinterpret_cast<const char*>(s.auxImage.bytes.data()),
                            static_cast<size_t>(s.auxImage.size));
}

// ---------------------------------------------------------------------------------
// The scripted staff roll.

class StaffRoll {
public:
    StaffRoll(Engine& e, std::string_view name)
        : e_(e), s_(e.state), sf_(e.state.surfaces), clock_(e.platform), name_(sjisToUtf8(name))
    {
        font_.setFont(rollFace("ＭＳ 明朝"), kRollFontHeight, false);
        ensureScreenSized(sf_.FrameSurface);
        ensureScreenSized(sf_.SceneSurface);
        fade_.resize(kScreenWidth, kScreenHeight);
        textPicture_.resize(area_.width(), area_.height());
    }

    void run(const std::vector<RollLine>& lines)
    {
        // Trace lines of the roll's commands (a missing picture or music among them) name
        // the roll script's line, not the "roll " line that started it.
        const TraceScope place(
            [](const void* user) {
                const auto* roll = static_cast<const StaffRoll*>(user);
                return roll->name_ + ":" + std::to_string(roll->s_.roll.line) + ": ";
            },
            this);
        bool afterCommand = true;
        for (const RollLine& line : lines) {
            s_.roll.line = line.number;
            if (line.command) {
                command(line);
                afterCommand = true;
            } else {
                // The first text line after a command begins a new block.
                if (afterCommand) block_ = Block{&line, 0};
                ++block_.count;
                afterCommand = false;
            }
            waitWhilePaused(e_);
            if (stopped(s_)) return;
        }
    }

private:
    void command(const RollLine& line)
    {
        switch (line.keyword) {
            case RollKeyword::Music:
                musicForScript(e_, rollNumber(line.text));
                break;
            case RollKeyword::Gra:
                picture(rollPictureArgument(line.text));
                break;
            case RollKeyword::Win: {
                bool clamped = false;
                area_ = rollAreaArgument(line.text, clamped);
                if (clamped)
                    traceHere("roll: WIN " + sjisToUtf8(line.text) + " kept inside the screen as " +
                              std::to_string(area_.left) + "," + std::to_string(area_.top) + "," +
                              std::to_string(area_.right) + "," + std::to_string(area_.bottom));
                textPicture_.resize(area_.width(), area_.height());
                break;
            }
            case RollKeyword::Put:
                put(rollNumber(line.text));
                break;
            case RollKeyword::Era:
                erase(rollNumber(line.text));
                break;
            case RollKeyword::Reset:
            case RollKeyword::Hook:
                reference_ = clock_.now();
                haveReference_ = true;
                break;
            case RollKeyword::Wait:
                wait(rollNumber(line.text));
                break;
            case RollKeyword::Center:
                alignment_ = rollAlignmentArgument(line.text);
                break;
            case RollKeyword::None:
                break;
        }
    }

    Rect areaRect() const { return Rect{area_.left, area_.top, area_.width(), area_.height()}; }
    void showFrame() { e_.platform.present(sf_.FrameSurface, kWholeScreen); }

    void picture(const RollPicture& p)
    {
        Surface loaded;
        if (p.name.empty()) {
            traceHere("roll: GRA names no picture");
            return;
        }
        // A missing picture has its trace line from the lookup.
        if (!LoadPicture(s_.archives, p.name, loaded)) return;
        // A picture of another size than the screen sits at the top left on black.
        if (loaded.width == kScreenWidth && loaded.height == kScreenHeight) {
            sf_.SceneSurface = std::move(loaded);
        } else {
            sf_.SceneSurface.resize(kScreenWidth, kScreenHeight);
            DrawSurface(sf_.SceneSurface, loaded, 0, 0);
        }
        if (p.mode == 1 || p.mode == 2) {
            const int step = p.mode == 1 ? 16 : 8;
            FramePacer pacer;
            pacer.start(e_.platform);
            for (int level = 0;;) {
                const int passed = pacer.wait(e_.platform, kFadeInterval);
                if (stopped(s_)) break;
                level += step * passed;
                if (level >= 256) break;
                CrossFadeScreen(sf_.SceneSurface, sf_.FrameSurface, level, fade_);
                e_.platform.present(fade_, kWholeScreen);
            }
        }
        DrawSurface(sf_.FrameSurface, sf_.SceneSurface, 0, 0);
        showFrame();
    }

    void drawTextPicture()
    {
        const int w = area_.width(), h = area_.height();
        CopyRect(textPicture_, 0, 0, sf_.SceneSurface, areaRect());
        const int lines = static_cast<int>(block_.count);
        const int y0 = alignment_.vertical ? (h - lines * kRollLineHeight) / 2 : 0;
        for (int i = 0; i < lines; ++i) {
            const std::string& text = block_.first[i].text;
            const int tw = font_.textWidth(text, kRollFontHeight);
            const int x = alignment_.horizontal == 0 ? 0 : alignment_.horizontal == 1 ? (w - tw) / 2 : w - tw;
            const int y = y0 + kRollLineHeight * i;
            font_.drawText(textPicture_, x + 2, y + 2, text, kRollFontHeight, kRollBlack);
            font_.drawText(textPicture_, x, y, text, kRollFontHeight, kRollWhite);
        }
    }

    // Fades the area of the screen from FrameSurface to `to` (the area's size), row by row,
    // then puts `to` into FrameSurface.
    void fadeArea(const Surface& to)
    {
        const int w = area_.width(), h = area_.height();
        // The row blend works in 8-byte groups: rows go through buffers padded to whole
        // groups, so an area of any width is blended to its last byte and no further.
        const size_t bytes = static_cast<size_t>(w) * 3;
        const int groups = static_cast<int>((bytes + 7) / 8);
        std::vector<uint8_t> from(static_cast<size_t>(groups) * 8), into(from.size()), out(from.size());
        FramePacer pacer;
        pacer.start(e_.platform);
        for (int level = 0;;) {
            const int passed = pacer.wait(e_.platform, kFadeInterval);
            if (stopped(s_)) break;
            level += 8 * passed;
            if (level >= 256) break;
            for (int y = 0; y < h; ++y) {
                std::memcpy(from.data(), sf_.FrameSurface.at(area_.left, area_.top + y), bytes);
                std::memcpy(into.data(), to.row(y), bytes);
                CrossFadeRow(from.data(), into.data(), level, groups, out.data());
                std::memcpy(fade_.at(area_.left, area_.top + y), out.data(), bytes);
            }
            e_.platform.present(fade_, areaRect());
        }
        CopyRect(sf_.FrameSurface, area_.left, area_.top, to, Rect{0, 0, w, h});
    }

    void put(int n)
    {
        if (n == 0 || n == 1) {
            drawTextPicture();
            if (n == 0)
                CopyRect(sf_.FrameSurface, area_.left, area_.top, textPicture_,
                         Rect{0, 0, area_.width(), area_.height()});
            else
                fadeArea(textPicture_);
        }
        showFrame();
    }

    void erase(int n)
    {
        if (n == 0) {
            DrawSurface(sf_.FrameSurface, sf_.SceneSurface, 0, 0);
        } else if (n == 1) {
            Surface scene(area_.width(), area_.height());
            CopyRect(scene, 0, 0, sf_.SceneSurface, areaRect());
            fadeArea(scene);
        }
        showFrame();
    }

    void wait(int tenths)
    {
        // Before the first RESET the reference is the clock's zero, long past: no wait.
        if (haveReference_) {
            const int64_t deadline = static_cast<int64_t>(reference_) + int64_t{tenths} * 100;
            if (deadline > 0) waitUntilOrStop(e_, clock_, static_cast<uint64_t>(deadline));
        }
        reference_ = clock_.now();
        haveReference_ = true;
    }

    Engine& e_;
    EngineState& s_;
    Surfaces& sf_;
    RollClock clock_;
    std::string name_;  // UTF-8, for the trace
    FreeTypeGlyphSource font_;
    RollArea area_;
    RollAlignment alignment_;
    Surface textPicture_;
    Surface fade_;
    // The text lines collected for the next PUT: always a run of consecutive script lines,
    // so the block is where that run starts and how long it is.
    struct Block {
        const RollLine* first = nullptr;
        size_t count = 0;
    };
    Block block_;
    uint64_t reference_ = 0;
    bool haveReference_ = false;
};

// The scrolling credits' picture (420 pixels wide, 24 rows a line, white text on black),
// drawn a band at a time: only the rows the window shows and some below it exist, so a
// roll of any length needs no more than a band's memory.
class CreditsBand {
public:
    explicit CreditsBand(const std::vector<std::string>& lines)
        : lines_(lines), height_(kCreditsLineHeight * static_cast<int>(lines.size()))
    {
        font_.setFont(rollFace("ＭＳ ゴシック"), kCreditsFontHeight, false);
    }

    // The rows [y, y + count) of the picture into `target` at (x, ty); rows the picture
    // does not have come out black. `count` is at most the window's height.
    void show(Surface& target, int x, int ty, int y, int count)
    {
        if (!drawn_ || y < top_ || y + count > top_ + kBandRows) draw(y);
        for (int r = 0; r < count; ++r)
            std::memcpy(target.at(x, ty + r), band_.row(y - top_ + r), static_cast<size_t>(kCreditsWidth) * 3);
    }

private:
    // A band holds the window and 20 lines more, so it is drawn again every 480 rows.
    static constexpr int kBandRows = kCreditsWindow.height + 20 * kCreditsLineHeight;
    // A glyph may reach above its line's top or below its line's bottom: the lines this far
    // beyond the band are drawn as well, so the band holds every pixel of the whole picture.
    static constexpr int kReach = 4 * kCreditsLineHeight;

    void draw(int top)
    {
        top_ = top;
        drawn_ = true;
        band_.resize(kCreditsWidth, kBandRows);
        const int count = static_cast<int>(lines_.size());
        const int first = std::max(0, (top - kReach) / kCreditsLineHeight);
        for (int i = first; i < count; ++i) {
            const int lineTop = kCreditsLineHeight * i;
            if (lineTop >= top + kBandRows + kReach) break;
            font_.drawText(band_, 0, lineTop - top, lines_[static_cast<size_t>(i)], kCreditsFontHeight, kRollWhite);
        }
        // Ink that fell outside the picture's rows is not part of it.
        for (int r = 0; r < kBandRows; ++r)
            if (top + r < 0 || top + r >= height_) std::memset(band_.row(r), 0, static_cast<size_t>(band_.stride));
    }

    const std::vector<std::string>& lines_;
    const int height_;
    FreeTypeGlyphSource font_;
    Surface band_;
    int top_ = 0;
    bool drawn_ = false;
};

// The ending roll's credits picture: one bit a pixel, 320 wide, 600 dark rows and then
// 32 rows a credit line. Lines are drawn as the strip reaches them and forgotten once it
// has passed, so only the lines the strip can show are held.
class EndingCredits {
public:
    explicit EndingCredits(const std::vector<std::string>& credits)
        : credits_(credits), height_(kEndingLineHeight * static_cast<int>(credits.size()) + kEndingFirstRow)
    {
        font_.setFont(rollFace("ＭＳ 明朝"), kEndingFontHeight, false);
        slotLine_.fill(-1);
    }

    // WORKAROUND: the picture is tall enough for every line whole; rows the scroll
    // reaches below it read as black. A picture cut 20 rows short of its last line would
    // show only the top of that line's characters.
    int height() const { return height_; }

    // Row `row` of the picture, kEndingWidth bytes of 1 (lit) or 0; nullptr for a row
    // with nothing lit (above the first line, below the picture).
    const uint8_t* row(int row)
    {
        if (row < kEndingFirstRow || row >= height_) return nullptr;
        const int line = (row - kEndingFirstRow) / kEndingLineHeight;
        const size_t slot = static_cast<size_t>(line) % kSlots;
        if (slotLine_[slot] != line) draw(line, slot);
        const int y = (row - kEndingFirstRow) % kEndingLineHeight;
        return lit_.data() + (slot * kEndingLineHeight + static_cast<size_t>(y)) * kEndingWidth;
    }

private:
    // The strip is 600 rows high: it never shows more than 20 lines at once.
    static constexpr size_t kSlots = kScreenHeight / kEndingLineHeight + 4;

    void draw(int line, size_t slot)
    {
        FillRect(scratch_, Rect{0, 0, scratch_.width, scratch_.height}, kRollBlack);
        font_.drawPlainText(scratch_, 0, 0, credits_[static_cast<size_t>(line)], kEndingFontHeight, kRollWhite, true);
        uint8_t* out = lit_.data() + slot * kEndingLineHeight * kEndingWidth;
        for (int y = 0; y < kEndingLineHeight; ++y)
            for (int x = 0; x < kEndingWidth; ++x) *out++ = scratch_.at(x, y)[0] != 0 ? 1 : 0;
        slotLine_[slot] = line;
    }

    const std::vector<std::string>& credits_;
    const int height_;
    FreeTypeGlyphSource font_;
    Surface scratch_{kEndingWidth, kEndingLineHeight};
    std::vector<uint8_t> lit_ = std::vector<uint8_t>(kSlots * kEndingLineHeight * kEndingWidth, 0);
    std::array<int, kSlots> slotLine_{};
};

// The grey a lit pixel of the ending roll's strip takes on strip row `row`: the top 128
// rows fade in from black, rows 352 to 479 fade out, the rest are white.
uint8_t endingGrey(int row)
{
    if (row < 128) return static_cast<uint8_t>(2 * row);
    if (row >= 352 && row < 480) return static_cast<uint8_t>(2 * (479 - row));
    return 255;
}

}  // namespace

bool rollRunning(const EngineState& s)
{
    return s.roll.running;
}

void requestRollStop(EngineState& s)
{
    if (s.roll.running) s.roll.stopRequest = true;
}

void pauseRoll(EngineState& s)
{
    if (s.roll.running) s.roll.pauseRequest = true;
}

void resumeRoll(EngineState& s)
{
    s.roll.pauseRequest = false;
}

void rollClick(Engine& e)
{
    EngineState& s = e.state;
    if (!s.roll.running) return;
    if (s.roll.kind == RollKind::ScrollingCredits && testFlag(s.vars.E, 999)) s.roll.stopRequest = true;
}

void runStaffRoll(Engine& e, std::string_view name)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.remove_suffix(1);
    if (!loadScript(e, name, ScriptTarget::Aux)) return;
    const std::vector<RollLine> lines = readRollScript(auxText(e.state));
    RollRun run(e, RollKind::Roll, RunMode::StaffRoll);
    StaffRoll roll(e, name);
    roll.run(lines);
}

void runScrollingCredits(Engine& e)
{
    EngineState& s = e.state;
    if (!loadScript(e, "sroll", ScriptTarget::Aux)) return;
    const ScrollingCreditsText text = readScrollingCredits(auxText(s));
    RollRun run(e, RollKind::ScrollingCredits, RunMode::ScrollingRoll);
    const int lines = static_cast<int>(text.lines.size());
    CreditsBand picture(text.lines);
    Surface& frame = s.surfaces.FrameSurface;
    ensureScreenSized(frame);
    FillRect(frame, kWholeScreen, kRollBlack);
    e.platform.present(frame, kWholeScreen);
    auto show = [&](int y) {
        s.roll.line = std::max(0, y / kCreditsLineHeight);
        picture.show(frame, kCreditsWindow.x, kCreditsWindow.y, y, kCreditsWindow.height);
        e.platform.present(frame, kCreditsWindow);
    };
    const int last = kCreditsLineHeight * lines - 240;
    FramePacer pacer;
    pacer.start(e.platform);
    for (int y = 0; y < last;) {
        show(y);
        e.platform.pumpEvents();
        if (stopped(s)) break;
        y += pacer.wait(e.platform, kFadeInterval);
    }
    show(last);
    musicForScript(e, 0);
}

void runEndingRoll(Engine& e)
{
    EngineState& s = e.state;
    if (!loadScript(e, "endroll", ScriptTarget::Aux)) return;
    const EndingRollText text = readEndingRoll(auxText(s));
    if (!text.started) {
        traceHere("special: \"endroll\" has no \"*\" line before its credits; nothing is shown");
        return;
    }
    RollRun run(e, RollKind::Ending, std::nullopt);
    EndingCredits credits(text.credits);
    Surfaces& sf = s.surfaces;
    ensureScreenSized(sf.FrameSurface);
    // A step of 0 ms still takes a millisecond: the roll then runs as fast as the clock
    // lets it, and the clock (with the timer's music and the quit question) moves on.
    const int stepMs = std::max(1, text.stepMs);
    RollClock clock(e.platform);
    const int end = credits.height();
    for (int y = 0, step = 0; y < end; y += 2, ++step) {
        const uint64_t began = clock.now();
        s.roll.line = std::max(0, (y - kEndingFirstRow) / kEndingLineHeight);
        for (int r = 0; r < kStrip.height; ++r) {
            const uint8_t* lit = credits.row(y + r);
            const uint8_t grey = endingGrey(r);
            uint8_t* d = sf.FrameSurface.at(kStrip.x, r);
            for (int c = 0; c < kStrip.width; ++c) {
                const uint8_t v = lit != nullptr && lit[kStripColumn + c] != 0 ? grey : 0;
                d[3 * c] = d[3 * c + 1] = d[3 * c + 2] = v;
            }
        }
        if (step < kBackgroundSteps) {
            CopyRect(sf.FrameSurface, 0, 0, sf.BackgroundSurface, Rect{0, 0, kStrip.x, kScreenHeight});
            e.platform.present(sf.FrameSurface, kWholeScreen);
        } else {
            e.platform.present(sf.FrameSurface, kStrip);
        }
        e.platform.pumpEvents();
        if (!waitUntilOrStop(e, clock, began + static_cast<uint64_t>(stepMs))) break;
    }
}

}  // namespace varnel
