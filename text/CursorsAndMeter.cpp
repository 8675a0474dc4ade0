/*
 * Loads the game's animated pointer shapes and the status meter's level pictures at start-up, then
 * draws the meter and blinks its changes. loadCursorsAndMeter runs both loaders; a missing,
 * unreadable or damaged piece is skipped, and meterAvailable gates every later meter draw.
 * drawMeter records the level it put on screen in meterShown, and changeMeter compares that with
 * the level the variables now hold. changeMeter shows each blink level by writing it into the
 * meter's variable and redrawing, then writes the current level back.
 */
#include "text/CursorsAndMeter.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "data/AniCursor.h"
#include "data/AtomicFile.h"
#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

constexpr int kMeterX = 670;
constexpr int kMeterY = 10;
constexpr int kMeterWidth = 120;
constexpr int kMeterHeight = 95;
constexpr int kMeterLevels = 11;
constexpr int kMeterVariable = 800;
constexpr int kBlinkMs = 100;
constexpr int kBlinks = 5;
constexpr size_t kCursorFileLimit = 1u << 20;

// Cursor k of 1-12 is defined as shape 29 + k, so MSCUR01 becomes shape 30 and MSCUR12 becomes
// shape 41; a file that is absent, unreadable or damaged leaves its shape undefined and the loop
// goes on.
void loadCursors(Engine& e)
{
    const std::filesystem::path dir =
        std::filesystem::path(e.options.gameDir.empty() ? "." : e.options.gameDir) / "icon";
    for (int k = 1; k <= kGameCursorCount; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "MSCUR%02d.ani", k);
        const std::filesystem::path path = dir / name;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            if (!traceAbsentFile(std::string("icon/") + name))
                traceLog(std::string("cursor: icon/") + name + " is missing; its shape stays the arrow");
            continue;
        }
        const auto bytes = readWholeFile(path.string(), kCursorFileLimit);
        if (!bytes) {
            std::cerr << "varnel: icon/" << name << " cannot be read; the cursor is left out\n";
            continue;
        }
        AniReadResult r = readAniCursor(*bytes);
        if (!r.ok()) {
            std::cerr << "varnel: icon/" << name << " is damaged (" << r.error << "); the cursor is left out\n";
            continue;
        }
        e.platform.defineCursor(kFirstGameCursor - 1 + k, r.cursor);
    }
}

void loadMeter(Engine& e)
{
    EngineState& s = e.state;
    ReadingAidState& a = s.aids;
    Surface sheet;
    // The sheet must be at least 240 wide and 11 x 95 = 1045 tall; level i is the 240 x 95 strip
    // starting at row 95 i, later drawn with DrawMaskedSideBySide onto a 120-wide area.
    a.meterAvailable = LoadPicture(s.archives, "sys_meter", sheet) && sheet.width >= 2 * kMeterWidth &&
                       sheet.height >= kMeterLevels * kMeterHeight;
    if (!a.meterAvailable) {
        if (PictureExists(s.archives, "sys_meter"))
            traceLog("status meter: \"sys_meter\" is smaller than 240 x 1045; the meter is left out");
        return;
    }
    for (int i = 0; i < kMeterLevels; ++i) {
        Surface& level = a.meterLevels[static_cast<size_t>(i)];
        level.resize(2 * kMeterWidth, kMeterHeight);
        CopyRect(level, 0, 0, sheet, Rect{0, i * kMeterHeight, 2 * kMeterWidth, kMeterHeight});
    }
}

}  // namespace

void loadCursorsAndMeter(Engine& e)
{
    loadCursors(e);
    loadMeter(e);
}

bool meterOn(const EngineState& s) { return s.vars.S[4] != 0 && s.vars.V[kMeterVariable] != 0; }

int meterLevel(const EngineState& s)
{
    // The level is read indirectly: with V800 = 5 it comes from V[805]. An index outside V, or a
    // value outside 0-10, gives level 0.
    const int64_t index = int64_t{kMeterVariable} + s.vars.V[kMeterVariable];
    if (index < 0 || index >= static_cast<int64_t>(s.vars.V.size())) return 0;
    const int v = s.vars.V[static_cast<size_t>(index)];
    return v >= 0 && v <= 10 ? v : 0;
}

void drawMeter(Engine& e, bool show)
{
    EngineState& s = e.state;
    ReadingAidState& a = s.aids;
    // Cleared first, so with the meter off or its sheet unavailable meterShown reads 0, and a
    // later changeMeter compares against that.
    a.meterShown = 0;
    if (!meterOn(s) || !a.meterAvailable) return;
    const int level = meterLevel(s);
    a.meterShown = level;
    // The level is composed over the scene's pixels rather than the frame's, so the previously
    // drawn level cannot show through it.
    Surface work(kMeterWidth, kMeterHeight);
    CopyRect(work, 0, 0, s.surfaces.SceneSurface, Rect{kMeterX, kMeterY, kMeterWidth, kMeterHeight});
    DrawMaskedSideBySide(work, a.meterLevels[static_cast<size_t>(level)], 0, 0);
    Surface& frame = s.surfaces.FrameSurface;
    CopyRect(frame, kMeterX, kMeterY, work, Rect{0, 0, kMeterWidth, kMeterHeight});
    if (show) presentRect(e, frame, kMeterX, kMeterY, kMeterWidth, kMeterHeight);
}

void changeMeter(Engine& e)
{
    EngineState& s = e.state;
    const int now = meterLevel(s);
    const int old = s.aids.meterShown;
    if (now == old) return;
    const int64_t index = int64_t{kMeterVariable} + s.vars.V[kMeterVariable];
    const bool writable = index >= 0 && index < static_cast<int64_t>(s.vars.V.size());
    auto show = [&](int level) {
        if (writable) s.vars.V[static_cast<size_t>(index)] = level;
        drawMeter(e, true);
    };
    // The blink takes about a second: it waits through the frame pacer, which lets the
    // window answer meanwhile, and catches up when it falls behind. Like a fade it
    // holds the engine busy, so a click meanwhile only asks to interrupt.
    const bool wasModal = s.modalBusy;
    const bool wasEffect = s.effectBusy;
    s.modalBusy = true;
    s.effectBusy = true;
    FramePacer pacer;
    pacer.start(e.platform);
    int shown = -1;
    // Ten steps of 100 ms alternate old and new, starting with old; step advances by what
    // pacer.wait returns, so a late wait skips steps instead of stretching the blink.
    for (int step = 0; step < 2 * kBlinks;) {
        shown = step % 2 == 0 ? old : now;
        show(shown);
        step += pacer.wait(e.platform, kBlinkMs);
    }
    // Steps skipped at the end must not leave the old level on show.
    if (shown != now) show(now);
    // show left the last blink level in the variable; the real level goes back in.
    if (writable) s.vars.V[static_cast<size_t>(index)] = now;
    if (s.interruptRequest == 1) s.interruptRequest = 0;
    // Restoring the saved flags rather than clearing them leaves a caller that was already busy
    // still marked busy.
    s.effectBusy = wasEffect;
    s.modalBusy = wasModal;
}

}  // namespace varnel
