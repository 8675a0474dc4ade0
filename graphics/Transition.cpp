/*
 * Dispatches a pattern number to a TransitionRun, which sizes the working surfaces, copies the
 * displayed picture and drives one step function per shown frame. A pattern either draws pieces of
 * FrameSurface onto that copy or blends PreviousFrameSurface and FrameSurface into WorkSurface.
 * Each shown step checks interruptRequest. Patterns 4 to 22 end by presenting FrameSurface whether
 * they finish or are cut short. RunTransition brackets the run with modalBusy and effectBusy, and
 * CrossFade serves patterns 1 to 3 and presents the new frame itself.
 */
#include "graphics/Transition.h"

#include <array>
#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/FramePacer.h"
#include "graphics/Canvas.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "graphics/TransitionSteps.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"

namespace varnel {

namespace {

// Indexed by the speed variable through TransitionSpeedFor; each entry is amount, interval, delay
// in TransitionSpeed's field order, and entry 0 repeats entry 8, the struct's defaults.
constexpr std::array<TransitionSpeed, 17> kSpeedTable = {{
    {4, 8, 20},
    {32, 4, 1},
    {32, 8, 2},
    {32, 12, 3},
    {16, 8, 5},
    {16, 12, 8},
    {8, 8, 12},
    {8, 12, 16},
    {4, 8, 20},
    {4, 10, 30},
    {4, 12, 40},
    {2, 8, 60},
    {2, 12, 70},
    {1, 8, 80},
    {1, 12, 100},
    {1, 16, 120},
    {1, 20, 140},
}};

void copyWhole(Surface& destination, const Surface& source)
{
    ensureScreenSized(destination);
    DrawSurface(destination, source, 0, 0);
}

// One run of a pattern: the surfaces it works on, the pacing, and the skip check that
// every displayed step goes through.
class TransitionRun {
public:
    // Every surface a pattern reads or writes is made screen-sized before any step runs, since the
    // step functions address them in 800 x 600 coordinates.
    TransitionRun(Engine& engine, TransitionSpeed speed)
        : e_(engine), s_(engine.state), sf_(engine.state.surfaces), speed_(speed)
    {
        ensureScreenSized(sf_.FrameSurface);
        ensureScreenSized(sf_.PreviousFrameSurface);
        ensureScreenSized(sf_.WorkSurface);
        ensureScreenSized(sf_.WipeMaskSurface);
        // Patterns that draw rectangles of the new frame over the screen start from
        // what the screen shows.
        ReadScreen(e_, screen_);
        ensureScreenSized(screen_);
    }

    // Patterns 1 to 3 return directly because CrossFade presents the new frame itself; pattern 4
    // runs no steps and falls through to showNew, showing the new frame at once.
    void run(int pattern)
    {
        switch (pattern) {
            case 1:
                CrossFade(e_, 16, 10);
                return;
            case 2:
                CrossFade(e_, 8, 15);
                return;
            case 3:
                CrossFade(e_, speed_.amount, speed_.interval);
                return;
            case 4:
                break;
            case 5:
                maskWipe();
                break;
            case 6:
                deadlineSteps(kGrowingStripsSteps, speed_.delay, [&](int s) { GrowingStripsStep(next(), s, screen_); });
                break;
            case 7:
                iris();
                break;
            case 8:
                tileDissolve();
                break;
            case 9:
                deadlineSteps(kInterlacedRowSteps, speed_.delay / 2,
                              [&](int s) { InterlacedRowsStep(next(), s, screen_); });
                break;
            case 10:
                deadlineSteps(kInterlacedColumnSteps, speed_.delay / 3,
                              [&](int s) { InterlacedColumnsStep(next(), s, screen_); });
                break;
            case 11:
                deadlineSteps(kDiagonalSquaresSteps, speed_.delay,
                              [&](int s) { DiagonalSquaresStep(next(), s, screen_); });
                break;
            case 12:
                mosaic();
                break;
            case 13:
                softEdge();
                break;
            case 14:
                halfLines();
                break;
            case 15:
                steppingBand();
                break;
            case 16:
                slantedStrips();
                break;
            case 17:
                fourPhase();
                break;
            case 18:
                halvesSlide();
                break;
            case 19:
                pushRight();
                break;
            case 20:
                // Weights run from 8 toward 256; the last one drawn stays below 256, and showNew
                // then puts up the exact new frame.
                pacedWork(8, 8, 256, speed_.delay, [&](int a) { ZoomFadeStep(old(), next(), a, sf_.WorkSurface); });
                break;
            case 21:
                pacedWork(8, 8, 256, speed_.delay,
                          [&](int a) { SlideFadeStep(old(), next(), a, false, sf_.WorkSurface); });
                break;
            case 22:
                pacedWork(8, 8, 256, speed_.delay,
                          [&](int a) { SlideFadeStep(old(), next(), a, true, sf_.WorkSurface); });
                break;
            default:
                return;  // 0 and numbers above 22 show nothing
        }
        // Every pattern ends on the new frame, also when late frames were dropped on
        // the way (pattern 8 near its end, pattern 13 beyond four dropped frames).
        showNew();
    }

private:
    const Surface& next() const { return sf_.FrameSurface; }
    Surface& old() { return sf_.PreviousFrameSurface; }

    void present(const Surface& s) { e_.platform.present(s, kWholeScreen); }
    void showNew() { present(next()); }

    // After each displayed step: a click or a close request ends the pattern with
    // the new frame shown and S019 set.
    bool interrupted(bool marksS019 = true)
    {
        if (s_.interruptRequest == 0) return false;
        showNew();
        if (marksS019) s_.vars.S[kSClickInterrupted] = 1;
        return true;
    }

    // A negative delay counts as 0, making the deadline the current tick count.
    uint32_t deadlineFrom(int delay) { return e_.platform.tickCount() + static_cast<uint32_t>(delay > 0 ? delay : 0); }

    // Steps 0 .. count-1, each drawn onto the screen picture and shown, then the rest
    // of its `delay` slept: late steps are drawn all the same.
    void deadlineSteps(int count, int delay, const std::function<void(int)>& step)
    {
        for (int s = 0; s < count; ++s) {
            // The deadline is taken before drawing, so drawing time is part of the delay: a step
            // that draws for 15 ms of a 20 ms delay leaves 5 ms to wait.
            const uint32_t deadline = deadlineFrom(delay);
            step(s);
            present(screen_);
            if (interrupted()) return;
            waitUntil(e_.platform, deadline);
        }
    }

    // A weight or position from `first` growing by `amount` per elapsed `interval` while
    // below `end`, each value drawn into WorkSurface and shown.
    void pacedWork(int first, int amount, int end, int interval, const std::function<void(int)>& step)
    {
        FramePacer pacer;
        pacer.start(e_.platform);
        int v = first;
        do {
            step(v);
            present(sf_.WorkSurface);
            if (interrupted()) return;
            // If the wait reports two elapsed intervals, amount 8 moves v by 16 and the value
            // between is never drawn.
            v += amount * pacer.wait(e_.platform, interval);
        } while (v < end);
    }

    void maskWipe()
    {
        FramePacer pacer;
        pacer.start(e_.platform);
        const int a = speed_.amount;
        // The dark phase runs v from 256 - amount down while above 0, then the bright phase from 0
        // up while below 256: with amount 4 and no late frames, 252, 248 ... 4, then 0, 4 ... 252.
        for (int v = 256 - a; v > 0; v -= a * pacer.wait(e_.platform, speed_.interval)) {
            MaskWipeDarkStep(old(), next(), sf_.WipeMaskSurface, v, sf_.WorkSurface);
            present(sf_.WorkSurface);
            if (interrupted()) return;
        }
        int v = 0;
        do {
            MaskWipeBrightStep(old(), next(), sf_.WipeMaskSurface, v, sf_.WorkSurface);
            present(sf_.WorkSurface);
            if (interrupted()) return;
            v += a * pacer.wait(e_.platform, speed_.interval);
        } while (v < 256);
    }

    void iris()
    {
        // Radii run 5, 15, 25 ... while below the limit taken from two clamped S values.
        const int limit = IrisRadiusLimit(kPositionRange.clamp(s_.vars.S[kSOverlayOrder]),
                                          kPositionRange.clamp(s_.vars.S[kSOverlayX]));
        for (int r = 5; r < limit; r += 10) {
            const uint32_t deadline = deadlineFrom(speed_.delay);
            IrisStep(next(), r, screen_);
            present(screen_);
            if (interrupted()) return;
            waitUntil(e_.platform, deadline);
        }
    }

    void tileDissolve()
    {
        copyWhole(sf_.WorkSurface, old());
        // The tile order is drawn from the engine state's random sequence once, before the first
        // step.
        const TileSchedule schedule = TileDissolveSchedule([&] { return static_cast<int>(nextRandom(s_)); });
        FramePacer pacer;
        pacer.start(e_.platform);
        // t advances by what the pacer's wait returns for the step delay, so late frames skip
        // schedule positions.
        for (int t = 0; t < kTileDissolveEnd; t += pacer.wait(e_.platform, speed_.delay)) {
            TileDissolveStep(old(), next(), schedule, t, sf_.WorkSurface, screen_);
            present(screen_);
            if (interrupted()) return;
        }
    }

    void mosaic()
    {
        FramePacer pacer;
        pacer.start(e_.platform);
        // Block sizes 0 to 9 are applied to the old frame, then 9 back to 0 to the new one, each
        // index held for three step delays; the second phase always restarts at 9 whatever the
        // first overshot to.
        const int interval = 3 * speed_.delay;
        int i = 0;
        do {
            Mosaic(old(), kMosaicBlockSizes[static_cast<size_t>(i)], sf_.WorkSurface);
            present(sf_.WorkSurface);
            if (interrupted()) return;
            i += pacer.wait(e_.platform, interval);
        } while (i < 10);
        i = 9;
        do {
            Mosaic(next(), kMosaicBlockSizes[static_cast<size_t>(i)], sf_.WorkSurface);
            present(sf_.WorkSurface);
            if (interrupted()) return;
            i -= pacer.wait(e_.platform, interval);
        } while (i >= 0);
    }

    void softEdge()
    {
        copyWhole(sf_.WorkSurface, old());
        // The edge starts 280 pixels left of the screen and moves right until 800.
        pacedWork(-280, 8, 800, speed_.delay, [&](int p) { SoftEdgeStep(old(), next(), p, sf_.WorkSurface); });
    }

    void halfLines()
    {
        const HalfLineSchedule schedule = HalfLinesSchedule([&] { return static_cast<int>(nextRandom(s_)); });
        // Fifty steps of 24 schedule entries cover all 1200 half lines; the sleep is the whole
        // delay regardless of drawing time, and events are pumped explicitly after it.
        for (int t = 0; t < 1200; t += 24) {
            HalfLinesStep(next(), schedule, t, screen_);
            present(screen_);
            if (interrupted()) return;
            e_.platform.sleep(speed_.delay);
            e_.platform.pumpEvents();
        }
    }

    void steppingBand()
    {
        // s is the top of a 128-row band moving down 8 rows a step, from -124 while below 664; the
        // step rewrites PreviousFrameSurface in place, so the old frame does not survive this
        // pattern.
        int s = -124;
        do {
            const uint32_t deadline = deadlineFrom(speed_.delay);
            SteppingBandStep(old(), next(), s, screen_);
            present(screen_);
            if (interrupted()) return;
            waitUntil(e_.platform, deadline);
            s += 8;
        } while (s < 664);
    }

    void slantedStrips()
    {
        for (int s = 0; s < kSlantedStripsSteps; ++s) {
            const uint32_t deadline = deadlineFrom(speed_.delay);
            SlantedStripsStep(old(), next(), s);
            // Strips are drawn straight into PreviousFrameSurface, which is what gets shown; only
            // every second step is presented and waited for, so each displayed frame advances two
            // steps.
            if (s % 2 == 1) present(old());
            if (interrupted()) return;
            if (s % 2 == 1) waitUntil(e_.platform, deadline);
        }
    }

    void fourPhase()
    {
        copyWhole(sf_.WorkSurface, old());
        // Levels come from the raw speed variable, not the clamped speed index: 1 to 128 as given,
        // anything else 16. Each level is shown in four quarter-pixel phases at twice the step
        // delay, so there are levels x 4 frames.
        const int levels = FourPhaseLevels(s_.vars.S[kSTransitionSpeed]);
        for (int level = 1; level <= levels; ++level) {
            const std::vector<uint8_t> table = FourPhaseTable(levels, level);
            for (int phase = 0; phase < 4; ++phase) {
                const uint32_t deadline = deadlineFrom(2 * speed_.delay);
                FourPhaseStep(old(), next(), table, phase, sf_.WorkSurface);
                present(sf_.WorkSurface);
                // This pattern's skip shows the new frame but leaves S019 alone.
                if (interrupted(false)) return;
                waitUntil(e_.platform, deadline);
            }
        }
    }

    void halvesSlide()
    {
        FramePacer pacer;
        pacer.start(e_.platform);
        // w is how much of each half has slid in, up to and including 400, where the halves meet
        // in the middle.
        int w = 32;
        do {
            HalvesSlideStep(next(), w, screen_);
            present(screen_);
            if (interrupted()) return;
            w += 32 * pacer.wait(e_.platform, 2 * speed_.delay);
        } while (w <= 400);
    }

    void pushRight()
    {
        FramePacer pacer;
        pacer.start(e_.platform);
        int w = 0;
        do {
            PushRightStep(old(), next(), w, screen_);
            present(screen_);
            if (interrupted()) return;
            w += 20 * pacer.wait(e_.platform, speed_.delay);
        } while (w < 800);
    }

    Engine& e_;
    EngineState& s_;
    Surfaces& sf_;
    TransitionSpeed speed_;
    // Patterns that draw pieces of the new frame draw onto this copy of the displayed picture, so
    // the untouched parts keep showing what was there.
    Surface screen_;
};

}  // namespace

TransitionSpeed TransitionSpeedFor(int speedIndex)
{
    // Any index out of range, negative ones included, selects entry 0.
    if (speedIndex < 0 || speedIndex >= static_cast<int>(kSpeedTable.size())) speedIndex = 0;
    return kSpeedTable[static_cast<size_t>(speedIndex)];
}

void ReadScreen(Engine& engine, Surface& out)
{
    // The platform's copy is kept only at exactly the screen size; otherwise FrameSurface is
    // copied over it.
    if (engine.platform.readScreen(out) && out.width == kScreenWidth && out.height == kScreenHeight) return;
    out = engine.state.surfaces.FrameSurface;
}

void RunTransition(Engine& engine, int pattern)
{
    EngineState& s = engine.state;
    s.modalBusy = true;
    s.effectBusy = true;
    s.interruptRequest = 0;
    s.vars.S[kSClickInterrupted] = 0;

    if (pattern < 0) pattern = 1;
    // Pattern 4 draws no steps, so GMode and skip mode show the new frame at once.
    if (s.settings.gMode != 0 || s.skipActive) pattern = 4;

    {
        TransitionRun run(engine, TransitionSpeedFor(s.vars.S[kSTransitionSpeed]));
        run.run(pattern);
    }

    // A later transition uses entry 0 unless a script sets the speed again.
    s.vars.S[kSTransitionSpeed] = 0;
    // With the text layout on, the frame just shown becomes the previous frame, so the next change
    // starts from it.
    if (s.vars.S[kSTextLayout] != 0) copyWhole(s.surfaces.PreviousFrameSurface, s.surfaces.FrameSurface);
    s.modalBusy = false;
    s.effectBusy = false;
}

void CrossFade(Engine& engine, int step, int interval)
{
    EngineState& s = engine.state;
    Surfaces& sf = s.surfaces;
    ensureScreenSized(sf.WorkSurface);
    FramePacer pacer;
    pacer.start(engine.platform);
    s.modalBusy = true;
    s.effectBusy = true;
    s.interruptRequest = 0;
    // A step of 0 or less would never reach the end; such a fade shows the new frame.
    // A platform that blends as it shows spares the frames the display never shows;
    // the work surface is left holding the last step's blend either way.
    int blendedByPlatform = -1;
    // Steps shown against steps meant: a step is left out when the one before took
    // longer than its interval, which is how a picture too slow to draw shows.
    int stepsShown = 0;
    const uint32_t began = engine.platform.tickCount();
    // a stops once it passes 256. A step that divides 256 ends exactly there: step 16 shows 0, 16
    // ... 256, the 17 steps that (256 + step) / step counts for the trace.
    for (int a = 0; a < 257 && step > 0; a += step * pacer.wait(engine.platform, interval)) {
        ++stepsShown;
        // A true result means the platform blended and showed the frame itself, so only the weight
        // is recorded and the CPU blend is skipped.
        if (engine.platform.presentCrossFade(sf.FrameSurface, sf.PreviousFrameSurface, a)) {
            blendedByPlatform = a;
        } else {
            CrossFadeScreen(sf.FrameSurface, sf.PreviousFrameSurface, a, sf.WorkSurface);
            engine.platform.present(sf.WorkSurface, kWholeScreen);
            blendedByPlatform = -1;
        }
        // An interrupt stops the fade without setting S019; the new frame is still presented
        // below.
        if (s.interruptRequest != 0) break;
    }
    if (g_traceEnabled && step > 0)
        traceLog("cross-fade: " + std::to_string(stepsShown) + " of " + std::to_string((256 + step) / step) +
                 " steps shown in " + std::to_string(engine.platform.tickCount() - began) + " ms");
    if (blendedByPlatform >= 0)
        CrossFadeScreen(sf.FrameSurface, sf.PreviousFrameSurface, blendedByPlatform, sf.WorkSurface);
    // The flags are cleared before the final present, also when RunTransition is the caller; it
    // clears them again afterwards.
    s.modalBusy = false;
    s.effectBusy = false;
    engine.platform.present(sf.FrameSurface, kWholeScreen);
}

}  // namespace varnel
