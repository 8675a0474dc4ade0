#pragma once
// The pixel work of the transition patterns, one step at a time. Each function draws
// what one displayed step of its pattern draws, from the old frame (the frame shown
// before the change), the new frame and the work surface, onto `screen` (the surface the
// platform presents) or into `work`. The loops that call them (pacing, skipping late
// frames, presenting, the click check) live with the engine; everything here is a pure
// function of its arguments and the surfaces, so every frame is reproducible.
//
// All surfaces are 800 x 600. Steps that copy "to the screen" copy from the new frame
// to the same place unless another source is named.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/Surface.h"

namespace varnel {

// Pattern 5, mask wipe, first half: work = MaskBlendScreen(old, new, SubtractConstant(mask, v)).
void MaskWipeDarkStep(const Surface& oldFrame, const Surface& newFrame, const Surface& mask, int v, Surface& work);
// Second half: work = MaskBlendScreen(old, new, AddConstant(mask, v)).
void MaskWipeBrightStep(const Surface& oldFrame, const Surface& newFrame, const Surface& mask, int v, Surface& work);

// Pattern 6, growing strips: steps 0 .. 69.
constexpr int kGrowingStripsSteps = 70;
void GrowingStripsStep(const Surface& newFrame, int step, Surface& screen);

// Pattern 7, iris: radii 5, 15, 25, ... while below IrisRadiusLimit(S020, S021).
int IrisRadiusLimit(int overlayX, int overlayY);
void IrisStep(const Surface& newFrame, int radius, Surface& screen);

// Pattern 8, random tile dissolve. The tile schedule P (132 entries, -1 for none) from the
// engine's random generator (values 0-32767), drawn 100 times.
using TileSchedule = std::array<int, 132>;
TileSchedule TileDissolveSchedule(const std::function<int()>& random);
constexpr int kTileDissolveEnd = 116;
// The step at time t: crossfades the tiles in flight into `work` (old side
// `previousFrame`, new side `newFrame`) and copies them to the screen.
void TileDissolveStep(const Surface& previousFrame, const Surface& newFrame, const TileSchedule& schedule, int t,
                      Surface& work, Surface& screen);

// Pattern 9, interlaced rows: steps 0 .. 59. Pattern 10, interlaced columns: steps 0 .. 79.
constexpr int kInterlacedRowSteps = 60;
constexpr int kInterlacedColumnSteps = 80;
void InterlacedRowsStep(const Surface& newFrame, int step, Surface& screen);
void InterlacedColumnsStep(const Surface& newFrame, int step, Surface& screen);

// Pattern 11, diagonal growing squares: steps 0 .. 56.
constexpr int kDiagonalSquaresSteps = 57;
void DiagonalSquaresStep(const Surface& newFrame, int step, Surface& screen);

// Pattern 12 uses Mosaic (PixelOps.h) with these block sizes.
constexpr std::array<int, 10> kMosaicBlockSizes = {2, 3, 4, 6, 8, 12, 16, 20, 28, 40};

// Pattern 13, soft edge wipe: positions p = -280, -272, ... below 800, `work` starting as
// a copy of the old frame.
void SoftEdgeStep(const Surface& oldFrame, const Surface& newFrame, int p, Surface& work);

// Pattern 14, random half lines. The widths W and the line order L from the random
// generator (600 draws for W, then 1200 for L).
struct HalfLineSchedule {
    std::array<int, 600> width{};
    std::array<int, 1200> order{};
};
HalfLineSchedule HalfLinesSchedule(const std::function<int()>& random);
// Steps t = 0, 24, 48, ... below 1200.
void HalfLinesStep(const Surface& newFrame, const HalfLineSchedule& schedule, int t, Surface& screen);

// Pattern 15, stepping band: s = -124, -116, ... below 664. Moves the band of the old
// frame (changed in place) toward the new frame, then shows it.
void SteppingBandStep(Surface& oldFrame, const Surface& newFrame, int s, Surface& screen);

// Pattern 16, slanted strips: steps 0 .. 94, copying the new frame into the old one in
// place; the caller shows the old frame after odd steps.
constexpr int kSlantedStripsSteps = 95;
void SlantedStripsStep(Surface& oldFrame, const Surface& newFrame, int step);

// Pattern 17, ordered four-phase fade with N levels (N = S016 when 1-128, else 16): for
// level i = 1 .. N the table, then phases q = 0 .. 3 into `work`.
int FourPhaseLevels(int speedIndex);
std::vector<uint8_t> FourPhaseTable(int levels, int level);
void FourPhaseStep(const Surface& oldFrame, const Surface& newFrame, const std::vector<uint8_t>& table, int phase,
                   Surface& work);

// Pattern 18, halves slide in: w = 32, 64, ... up to 400.
void HalvesSlideStep(const Surface& newFrame, int w, Surface& screen);

// Pattern 19, push right: w = 0, 20, ... below 800.
void PushRightStep(const Surface& oldFrame, const Surface& newFrame, int w, Surface& screen);

// Pattern 20, zoom with fade: a = 8, 16, ... below 256, into `work`.
void ZoomFadeStep(const Surface& oldFrame, const Surface& newFrame, int a, Surface& work);

// Patterns 21 and 22, slide left or right with fade: a = 8, 16, ... below 256, into `work`.
void SlideFadeStep(const Surface& oldFrame, const Surface& newFrame, int a, bool toRight, Surface& work);

}  // namespace varnel
