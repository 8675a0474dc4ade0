#include "graphics/TransitionSteps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "SurfaceTestUtil.h"
#include "graphics/PixelOps.h"
#include "graphics/PngFile.h"

namespace varnel {
namespace {

using test::randomSurface;

uint64_t fnv1a(const Surface& s)
{
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < s.height; ++y)
        for (int i = 0; i < s.width * 3; ++i) {
            h ^= s.row(y)[i];
            h *= 1099511628211ull;
        }
    return h;
}

// A fixed stand-in for the engine's random generator: values 0-32767.
std::function<int()> fixedRandom()
{
    auto state = std::make_shared<uint32_t>(12345);
    return [state] {
        *state = *state * 1103515245u + 12345u;
        return static_cast<int>((*state >> 16) & 0x7FFF);
    };
}

// Frames shared by the tests: OLD and NEW random, the wipe mask a diagonal ramp.
struct Frames {
    Surface oldFrame = randomSurface(800, 600, 1);
    Surface newFrame = randomSurface(800, 600, 2);
    Surface mask{800, 600};
    Frames()
    {
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                for (int c = 0; c < 3; ++c)
                    mask.at(x, y)[c] = static_cast<uint8_t>((x + y + 40 * c) * 255 / 1480);
    }
};

const Frames& frames()
{
    static const Frames f;
    return f;
}

bool sameAsNew(const Surface& s)
{
    for (int y = 0; y < 600; ++y)
        if (!std::equal(s.row(y), s.row(y) + 2400, frames().newFrame.row(y)))
            return false;
    return true;
}

// Runs a pattern's steps on a screen that starts as OLD and returns the screen.
Surface runOnScreen(const std::function<void(Surface& screen)>& steps)
{
    Surface screen = frames().oldFrame;
    steps(screen);
    return screen;
}

TEST(TransitionSteps, CopyPatternsEndAtTheNewFrame)
{
    const Frames& f = frames();
    EXPECT_TRUE(sameAsNew(runOnScreen([&](Surface& s) {
        for (int step = 0; step < kGrowingStripsSteps; ++step)
            GrowingStripsStep(f.newFrame, step, s);
    })));
    // With the overlay settings at their start-up values (250, 550) the iris runs to
    // radius 745 and covers everything.
    const int limit = IrisRadiusLimit(250, 550);
    EXPECT_EQ(limit, 750);
    EXPECT_TRUE(sameAsNew(runOnScreen([&](Surface& s) {
        for (int r = 5; r < limit; r += 10)
            IrisStep(f.newFrame, r, s);
    })));
    // Centred settings stop at radius 495, short of the corners (500 away): the caller's
    // final copy of the new frame finishes those.
    const Surface centred = runOnScreen([&](Surface& s) {
        for (int r = 5; r < IrisRadiusLimit(400, 300); r += 10)
            IrisStep(f.newFrame, r, s);
    });
    EXPECT_EQ(centred.at(0, 0)[0], f.oldFrame.at(0, 0)[0]);
    EXPECT_EQ(centred.at(400, 0)[0], f.newFrame.at(400, 0)[0]);
    EXPECT_TRUE(sameAsNew(runOnScreen([&](Surface& s) {
        for (int step = 0; step < kInterlacedRowSteps; ++step)
            InterlacedRowsStep(f.newFrame, step, s);
    })));
    EXPECT_TRUE(sameAsNew(runOnScreen([&](Surface& s) {
        for (int step = 0; step < kInterlacedColumnSteps; ++step)
            InterlacedColumnsStep(f.newFrame, step, s);
    })));
    EXPECT_TRUE(sameAsNew(runOnScreen([&](Surface& s) {
        for (int step = 0; step < kDiagonalSquaresSteps; ++step)
            DiagonalSquaresStep(f.newFrame, step, s);
    })));
    const HalfLineSchedule lines = HalfLinesSchedule(fixedRandom());
    EXPECT_TRUE(sameAsNew(runOnScreen([&](Surface& s) {
        for (int t = 0; t < 1200; t += 24)
            HalfLinesStep(f.newFrame, lines, t, s);
    })));
    // The tile dissolve without skipped frames: every tile finishes at weight 0.
    const TileSchedule tiles = TileDissolveSchedule(fixedRandom());
    Surface work = f.oldFrame;
    EXPECT_TRUE(sameAsNew(runOnScreen([&](Surface& s) {
        for (int t = 0; t < kTileDissolveEnd; ++t)
            TileDissolveStep(f.oldFrame, f.newFrame, tiles, t, work, s);
    })));
}

TEST(TransitionSteps, InPlacePatternsEndAtTheNewFrame)
{
    const Frames& f = frames();
    Surface old15 = f.oldFrame;
    Surface screen(800, 600);
    for (int s = -124; s < 664; s += 8)
        SteppingBandStep(old15, f.newFrame, s, screen);
    EXPECT_TRUE(sameAsNew(old15));
    EXPECT_TRUE(sameAsNew(screen));

    Surface old16 = f.oldFrame;
    for (int step = 0; step < kSlantedStripsSteps; ++step)
        SlantedStripsStep(old16, f.newFrame, step);
    EXPECT_TRUE(sameAsNew(old16));

    Surface work13 = f.oldFrame;
    for (int p = -280; p < 800; p += 8)
        SoftEdgeStep(f.oldFrame, f.newFrame, p, work13);
    EXPECT_TRUE(sameAsNew(work13));

    Surface work17 = f.oldFrame;
    const int levels = FourPhaseLevels(0);
    EXPECT_EQ(levels, 16);
    for (int i = 1; i <= levels; ++i) {
        const auto table = FourPhaseTable(levels, i);
        for (int q = 0; q < 4; ++q)
            FourPhaseStep(f.oldFrame, f.newFrame, table, q, work17);
    }
    EXPECT_TRUE(sameAsNew(work17));
}

TEST(TransitionSteps, HandComputedPixels)
{
    const Frames& f = frames();
    const auto& o = f.oldFrame;
    const auto& n = f.newFrame;

    // Pattern 6, step 0: only column 0, one pixel wide.
    Surface s6 = o;
    GrowingStripsStep(n, 0, s6);
    EXPECT_EQ(s6.at(0, 300)[0], n.at(0, 300)[0]);
    EXPECT_EQ(s6.at(1, 300)[0], o.at(1, 300)[0]);

    // Pattern 13 at p = 0: pixel 100 has ramp value 68 in a blended group.
    Surface w13 = o;
    SoftEdgeStep(o, n, 0, w13);
    EXPECT_EQ(w13.at(100, 7)[1], static_cast<uint8_t>((n.at(100, 7)[1] * (255 - 68) + o.at(100, 7)[1] * 68) >> 8));
    EXPECT_EQ(w13.at(5, 7)[1], n.at(5, 7)[1]);    // first 32 pixels: zero groups keep NEW exactly
    EXPECT_EQ(w13.at(300, 7)[1], o.at(300, 7)[1]);  // past the range: untouched

    // Pattern 17, level 4 of 16, phase 1: odd rows, odd pixels.
    const auto table = FourPhaseTable(16, 4);
    Surface w17(800, 600);
    FourPhaseStep(o, n, table, 1, w17);
    EXPECT_EQ(w17.at(3, 5)[2], static_cast<uint8_t>((o.at(3, 5)[2] * 12 + n.at(3, 5)[2] * 4) / 16));
    EXPECT_EQ(w17.at(2, 5)[2], 0);  // even pixel of that row: other phases
    EXPECT_EQ(w17.at(3, 4)[2], 0);  // even row

    // Pattern 20 at a = 8: the centre pixel comes from the centre of OLD.
    Surface w20(800, 600);
    ZoomFadeStep(o, n, 8, w20);
    EXPECT_EQ(w20.at(400, 300)[0], static_cast<uint8_t>((n.at(400, 300)[0] * 8 + o.at(400, 300)[0] * 248) >> 8));
    // x = 0: sx = 400 + T(T(76800 * -400 / 308) / 256) = 400 + T(-99740 / 256) = 400 - 389 = 11.
    EXPECT_EQ(w20.at(0, 300)[0], static_cast<uint8_t>((n.at(0, 300)[0] * 8 + o.at(11, 300)[0] * 248) >> 8));

    // Pattern 21 at a = 8: left edge shows OLD pixel 8 fading against black; right edge NEW
    // pixel 551 fading in from black.
    Surface w21(800, 600);
    SlideFadeStep(o, n, 8, false, w21);
    EXPECT_EQ(w21.at(0, 9)[0], static_cast<uint8_t>((o.at(8, 9)[0] * 248) >> 8));
    EXPECT_EQ(w21.at(799, 9)[0], static_cast<uint8_t>((n.at(551, 9)[0] * 8) >> 8));
    // Pattern 22 at a = 8: WORK x uses buffer x + 248: OLD sits at 256.., NEW at 0..799.
    Surface w22(800, 600);
    SlideFadeStep(o, n, 8, true, w22);
    EXPECT_EQ(w22.at(0, 9)[0], static_cast<uint8_t>((n.at(248, 9)[0] * 8) >> 8));
    EXPECT_EQ(w22.at(10, 9)[0], static_cast<uint8_t>((n.at(258, 9)[0] * 8 + o.at(2, 9)[0] * 248) >> 8));

    // Pattern 19 at w = 20: NEW's last 20 columns (plus one past the edge) on the left.
    Surface s19(800, 600);
    PushRightStep(o, n, 20, s19);
    EXPECT_EQ(s19.at(0, 0)[0], n.at(780, 0)[0]);
    EXPECT_EQ(s19.at(20, 0)[0], o.at(0, 0)[0]);

    // Pattern 18 at w = 32.
    Surface s18 = o;
    HalvesSlideStep(n, 32, s18);
    EXPECT_EQ(s18.at(0, 0)[1], n.at(368, 0)[1]);
    EXPECT_EQ(s18.at(799, 0)[1], n.at(431, 0)[1]);
    EXPECT_EQ(s18.at(32, 0)[1], o.at(32, 0)[1]);

    // Pattern 5, first half at v = 252 on a 0/255 mask: only fully bright mask bytes reach 3.
    Surface w5(800, 600);
    MaskWipeDarkStep(o, n, f.mask, 252, w5);
    const uint8_t m = static_cast<uint8_t>(std::max(0, f.mask.at(799, 599)[0] - 252));
    EXPECT_EQ(w5.at(799, 599)[0], static_cast<uint8_t>((o.at(799, 599)[0] * (255 - m) + n.at(799, 599)[0] * m) >> 8));
}

TEST(TransitionSteps, SchedulesFromTheRandomGenerator)
{
    const TileSchedule tiles = TileDissolveSchedule(fixedRandom());
    std::array<int, 100> seen{};
    for (int k = 0; k < 132; ++k) {
        if (k < 16 || k >= 116) {
            EXPECT_EQ(tiles[static_cast<size_t>(k)], -1);
        } else {
            ASSERT_GE(tiles[static_cast<size_t>(k)], 0);
            ++seen[static_cast<size_t>(tiles[static_cast<size_t>(k)])];
        }
    }
    for (int c : seen)
        EXPECT_EQ(c, 1);  // a permutation of the 100 tiles
    const HalfLineSchedule lines = HalfLinesSchedule(fixedRandom());
    for (int w : lines.width) {
        EXPECT_GE(w, 20);
        EXPECT_LT(w, 620);
    }
    std::array<int, 1200> count{};
    for (int l : lines.order)
        ++count[static_cast<size_t>(l)];
    for (int c : count)
        EXPECT_EQ(c, 1);
}

// Golden frames: (pattern, step, hash of the frame after that step, each pattern run from
// its start without skipped frames). A mismatch writes the frame as a PNG for inspection.
struct Golden {
    int pattern;
    int step;
    uint64_t hash;
};

Surface frameAfter(int pattern, int step)
{
    const Frames& f = frames();
    Surface screen = f.oldFrame;
    Surface work = f.oldFrame;
    Surface oldCopy = f.oldFrame;
    switch (pattern) {
    case 1: CrossFadeScreen(f.newFrame, f.oldFrame, 16 * (step + 1), work); return work;
    case 5:
        if (256 - 4 * (step + 1) > 0)
            MaskWipeDarkStep(f.oldFrame, f.newFrame, f.mask, 256 - 4 * (step + 1), work);
        else
            MaskWipeBrightStep(f.oldFrame, f.newFrame, f.mask, 4 * (step - 63), work);
        return work;
    case 6: for (int s = 0; s <= step; ++s) GrowingStripsStep(f.newFrame, s, screen); return screen;
    case 7: for (int s = 0; s <= step; ++s) IrisStep(f.newFrame, 5 + 10 * s, screen); return screen;
    case 8: {
        const TileSchedule t = TileDissolveSchedule(fixedRandom());
        for (int s = 0; s <= step; ++s) TileDissolveStep(f.oldFrame, f.newFrame, t, s, work, screen);
        return screen;
    }
    case 9: for (int s = 0; s <= step; ++s) InterlacedRowsStep(f.newFrame, s, screen); return screen;
    case 10: for (int s = 0; s <= step; ++s) InterlacedColumnsStep(f.newFrame, s, screen); return screen;
    case 11: for (int s = 0; s <= step; ++s) DiagonalSquaresStep(f.newFrame, s, screen); return screen;
    case 12: Mosaic(f.oldFrame, kMosaicBlockSizes[static_cast<size_t>(step)], work); return work;
    case 13: for (int s = 0; s <= step; ++s) SoftEdgeStep(f.oldFrame, f.newFrame, -280 + 8 * s, work); return work;
    case 14: {
        const HalfLineSchedule l = HalfLinesSchedule(fixedRandom());
        for (int s = 0; s <= step; ++s) HalfLinesStep(f.newFrame, l, 24 * s, screen);
        return screen;
    }
    case 15: for (int s = 0; s <= step; ++s) SteppingBandStep(oldCopy, f.newFrame, -124 + 8 * s, screen); return screen;
    case 16: for (int s = 0; s <= step; ++s) SlantedStripsStep(oldCopy, f.newFrame, s); return oldCopy;
    case 17: {
        for (int i = 1; i <= 1 + step / 4; ++i) {
            const auto table = FourPhaseTable(16, i);
            for (int q = 0; q < (i == 1 + step / 4 ? step % 4 + 1 : 4); ++q)
                FourPhaseStep(f.oldFrame, f.newFrame, table, q, work);
        }
        return work;
    }
    case 18: HalvesSlideStep(f.newFrame, 32 * (step + 1), screen); return screen;
    case 19: PushRightStep(f.oldFrame, f.newFrame, 20 * step, screen); return screen;
    case 20: ZoomFadeStep(f.oldFrame, f.newFrame, 8 * (step + 1), work); return work;
    case 21: SlideFadeStep(f.oldFrame, f.newFrame, 8 * (step + 1), false, work); return work;
    case 22: SlideFadeStep(f.oldFrame, f.newFrame, 8 * (step + 1), true, work); return work;
    default: return screen;
    }
}

const Golden kGolden[] = {
#include "TransitionGolden.inc"
};

TEST(TransitionSteps, GoldenFrames)
{
    const bool print = std::getenv("VARNEL_PRINT_GOLDEN") != nullptr;
    for (const Golden& g : kGolden) {
        const Surface frame = frameAfter(g.pattern, g.step);
        const uint64_t hash = fnv1a(frame);
        if (print)
            std::printf("    {%d, %d, 0x%016llxull},\n", g.pattern, g.step, static_cast<unsigned long long>(hash));
        if (!print && hash != g.hash) {
            const auto path = std::filesystem::temp_directory_path() /
                              ("transition-" + std::to_string(g.pattern) + "-" + std::to_string(g.step) + ".png");
            writePng(frame, path.string());
            ADD_FAILURE() << "pattern " << g.pattern << " step " << g.step << ": frame written to " << path;
        }
    }
}

}  // namespace
}  // namespace varnel
