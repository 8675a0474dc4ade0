/*
 * Draws single frames of the transition patterns from a step index, time or weight. Each step
 * either copies pieces of the new frame onto a screen copy or blends old and new frames into a
 * work picture. The shuffled orders for the tile and half-line patterns are built once from a
 * caller's random source and then read by every step.
 */
#include "graphics/TransitionSteps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics/Canvas.h"
#include "graphics/PixelOps.h"

namespace varnel {

namespace {

constexpr int W = 800;
constexpr int H = 600;

void copyNew(const Surface& newFrame, Surface& screen, int x, int y, int w, int h)
{
    CopyRect(screen, x, y, newFrame, Rect{x, y, w, h});
}

// A random draw reduced to 0 .. n-1 even if a generator ever hands out a negative value.
int draw(const std::function<int()>& random, int n)
{
    // The remainder takes the sign of the dividend, so -7 % 100 is -7, moved here to 93.
    const int r = random() % n;
    return r < 0 ? r + n : r;
}

}  // namespace

// work first holds the mask shifted by v, then serves as both the mask and the output of the
// blend.
void MaskWipeDarkStep(const Surface& oldFrame, const Surface& newFrame, const Surface& mask, int v, Surface& work)
{
    SubtractConstant(mask, work, v);
    MaskBlendScreen(oldFrame, newFrame, work, work);
}

void MaskWipeBrightStep(const Surface& oldFrame, const Surface& newFrame, const Surface& mask, int v, Surface& work)
{
    AddConstant(mask, work, v);
    MaskBlendScreen(oldFrame, newFrame, work, work);
}

// Column c of the 80 sixteen-pixel columns appears 1 pixel wide at step c (j = 15) and widens by
// one a step to 16 at step c + 15.
void GrowingStripsStep(const Surface& newFrame, int step, Surface& screen)
{
    for (int j = 0; j < 16; ++j) {
        const int c = step + j - 15;
        if (c >= 0 && c < 80)
            copyNew(newFrame, screen, 16 * c, 0, 16 - j, H);
    }
}

int IrisRadiusLimit(int overlayX, int overlayY)
{
    return std::max(std::abs(overlayX - 400), std::abs(overlayY - 300)) + 500;
}

// Each octant point (x, y) fills rows 300 ± y across ±x and rows 300 ± x across ±y, so the spans
// fill the disc; rows beyond 300 from the centre are skipped.
void IrisStep(const Surface& newFrame, int radius, Surface& screen)
{
    // Midpoint circle; each point pair fills a horizontal span of the disc.
    int x = radius;
    int y = 0;
    int d = radius;
    while (x >= y) {
        const int w = std::min(x, 400);
        if (y <= 300) {
            copyNew(newFrame, screen, 400 - w, 300 - y, 2 * w + 1, 1);
            copyNew(newFrame, screen, 400 - w, 300 + y, 2 * w + 1, 1);
        }
        const int w2 = std::min(y, 400);
        if (x <= 300) {
            copyNew(newFrame, screen, 400 - w2, 300 - x, 2 * w2 + 1, 1);
            copyNew(newFrame, screen, 400 - w2, 300 + x, 2 * w2 + 1, 1);
        }
        d -= 2 * y - 1;
        y += 1;
        if (d < 0) {
            d += 2 * (x - 1);
            x -= 1;
        }
    }
}

// Tiles 0 to 99 are shuffled into entries 16 to 115; all other entries are -1 and draw nothing.
TileSchedule TileDissolveSchedule(const std::function<int()>& random)
{
    std::array<int, 100> order{};
    for (int i = 0; i < 100; ++i)
        order[static_cast<size_t>(i)] = i;
    for (size_t i = 0; i < 100; ++i)
        std::swap(order[i], order[static_cast<size_t>(draw(random, 100))]);
    TileSchedule schedule{};
    for (int k = 0; k < static_cast<int>(schedule.size()); ++k)
        schedule[static_cast<size_t>(k)] = (k >= 16 && k < 116) ? order[static_cast<size_t>(k - 16)] : -1;
    return schedule;
}

// An entry at index i is drawn with weight 16 k where k = i - t: 256 at t = i - 16, falling 16 a
// step to 0 at t = i. Tile n covers column n % 10 and row n / 10 of 80 x 60 cells.
void TileDissolveStep(const Surface& previousFrame, const Surface& newFrame, const TileSchedule& schedule, int t,
                      Surface& work, Surface& screen)
{
    const auto tile = [&](int k, int weight) {
        const int index = t + k;
        if (index < 0 || index >= static_cast<int>(schedule.size()))
            return;
        const int n = schedule[static_cast<size_t>(index)];
        if (n < 0)
            return;
        const int x = (n % 10) * 80;
        const int y = (n / 10) * 60;
        CrossFadeBlock(previousFrame, newFrame, work, x, y, weight);
        CopyRect(screen, x, y, work, Rect{x, y, 80, 60});
    };
    // Redrawing the three tiles that finished last covers up to three skipped frames.
    if (t >= 4)
        for (int k = -3; k <= 0; ++k)
            tile(k, 0);
    for (int k = 0; k <= 16; ++k)
        tile(k, 16 * k);
}

// Step s copies rows 10s, 10s+2 ... 10s+8 and their mirrors 599 - row, even rows from the top and
// odd from the bottom, so 60 steps cover all 600 rows.
void InterlacedRowsStep(const Surface& newFrame, int step, Surface& screen)
{
    for (int i = 0; i < 5; ++i) {
        const int row = 10 * step + 2 * i;
        copyNew(newFrame, screen, 0, row, W, 1);
        copyNew(newFrame, screen, 0, H - 1 - row, W, 1);
    }
}

void InterlacedColumnsStep(const Surface& newFrame, int step, Surface& screen)
{
    for (int i = 0; i < 5; ++i) {
        const int col = 10 * step + 2 * i;
        copyNew(newFrame, screen, col, 0, 1, H);
        copyNew(newFrame, screen, W - 1 - col, 0, 1, H);
    }
}

// Cells of a 25 x 10 grid of 64-pixel squares open along diagonals c + r = d: a centred square
// starts 2 pixels wide at step d + 1 and grows to 64 at step d + 32.
void DiagonalSquaresStep(const Surface& newFrame, int step, Surface& screen)
{
    for (int j = 0; j < 32; ++j) {
        const int h = 32 - j;
        const int d = step + j - 32;
        for (int r = 0; r < 10; ++r) {
            const int c = d - r;
            if (c >= 0 && c < 25)
                copyNew(newFrame, screen, 64 * c + 32 - h, 64 * r + 32 - h, 2 * h, 2 * h);
        }
    }
}

// The mask spans pixels from startX to at most p + 288, 0 for 32 pixels past p, then rising to
// 255; pixels left of startX keep earlier steps' output. p = -280 gives 3 groups: 8 pixels, mask
// 248 to 255.
void SoftEdgeStep(const Surface& oldFrame, const Surface& newFrame, int p, Surface& work)
{
    // Ramp G: 0 for the first 32 pixels, then rising by one per pixel.
    const auto ramp = [](int k) { return k < 32 ? 0 : k - 32; };
    int startX = 0;
    int groups = 0;
    if (p < 0) {
        groups = (3 * p + 864) / 8;
    } else if (p <= 512) {
        startX = p;
        groups = 108;
    } else {
        startX = p;
        groups = (W - p) * 3 / 8;
    }
    if (groups <= 0 || startX >= W)
        return;
    std::array<uint8_t, 864> mask{};
    for (int b = 0; b < groups * 8; ++b)
        mask[static_cast<size_t>(b)] = static_cast<uint8_t>(ramp(startX + b / 3 - p));
    const size_t offset = static_cast<size_t>(startX) * 3;
    const int rows = std::min({oldFrame.height, newFrame.height, work.height});
    for (int y = 0; y < rows; ++y)
        MaskBlendRow(newFrame.row(y) + offset, oldFrame.row(y) + offset, mask.data(), work.row(y) + offset, groups);
}

// Widths run 20 to 619; before shuffling, entry y is the left half of row y and 600 + y its right
// half.
HalfLineSchedule HalfLinesSchedule(const std::function<int()>& random)
{
    HalfLineSchedule s;
    for (size_t y = 0; y < 600; ++y)
        s.width[y] = 20 + draw(random, 600);
    for (int y = 0; y < 600; ++y) {
        s.order[static_cast<size_t>(2 * y)] = y;
        s.order[static_cast<size_t>(2 * y + 1)] = 600 + y;
    }
    for (size_t i = 0; i < 1200; ++i)
        std::swap(s.order[i], s.order[static_cast<size_t>(2 * draw(random, 600))]);
    return s;
}

// A left half copies pixels 0 to width - 1 of its row and a right half the rest from width on, so
// a row's two entries cover it exactly once.
void HalfLinesStep(const Surface& newFrame, const HalfLineSchedule& schedule, int t, Surface& screen)
{
    for (int k = t; k < t + 24 && k < 1200; ++k) {
        if (k < 0)
            continue;
        const int line = schedule.order[static_cast<size_t>(k)];
        if (line < 600) {
            copyNew(newFrame, screen, 0, line, schedule.width[static_cast<size_t>(line)], 1);
        } else {
            const int y = line - 600;
            const int from = schedule.width[static_cast<size_t>(y)];
            copyNew(newFrame, screen, from, y, W - from, 1);
        }
    }
}

// Each byte moves 16 toward the new frame without overshooting. With the caller's s stepping 8
// from -124, every row spends 16 steps in the band, enough for a gap of 255.
void SteppingBandStep(Surface& oldFrame, const Surface& newFrame, int s, Surface& screen)
{
    const int rows = std::min(oldFrame.height, newFrame.height);
    const size_t bytes = static_cast<size_t>(std::min(oldFrame.width, newFrame.width)) * 3;
    for (int y = std::max(s, 0); y < s + 128 && y < rows; ++y) {
        uint8_t* a = oldFrame.row(y);
        const uint8_t* b = newFrame.row(y);
        for (size_t i = 0; i < bytes; ++i) {
            if (a[i] < b[i])
                a[i] = static_cast<uint8_t>(std::min(a[i] + 16, static_cast<int>(b[i])));
            else if (a[i] > b[i])
                a[i] = static_cast<uint8_t>(std::max(a[i] - 16, static_cast<int>(b[i])));
        }
    }
    DrawSurface(screen, oldFrame, 0, 0);
}

// Strip k's left edge on row y is 20k - y; it appears 1 pixel wide at step k and reaches 20 at
// step k + 19, drawn into oldFrame itself.
void SlantedStripsStep(Surface& oldFrame, const Surface& newFrame, int step)
{
    for (int j = 0; j < 20; ++j) {
        const int w = 20 - j;
        const int k = step + j - 19;
        for (int y = 0; y < H; ++y) {
            const int x = 20 * k - y;
            if (x + w >= 0 && x < W) {
                const int from = std::max(x, 0);
                CopyRect(oldFrame, from, y, newFrame, Rect{from, y, std::min(x + w, W) - from, 1});
            }
        }
    }
}

int FourPhaseLevels(int speedIndex) { return speedIndex >= 1 && speedIndex <= 128 ? speedIndex : 16; }

// Entry o + 256 n mixes old o and new n in the ratio (levels - level) : level, floored: levels 16,
// level 4, o 0, n 200 gives 50; the last level gives n.
std::vector<uint8_t> FourPhaseTable(int levels, int level)
{
    std::vector<uint8_t> table(65536);
    for (int n = 0; n < 256; ++n)
        for (int o = 0; o < 256; ++o)
            table[static_cast<size_t>(o + 256 * n)] =
                static_cast<uint8_t>((o * (levels - level) + n * level) / levels);
    return table;
}

// Phases 0 to 3 take even rows and even pixels, odd and odd, even and odd, odd and even, so the
// four blend every pixel once per level.
void FourPhaseStep(const Surface& oldFrame, const Surface& newFrame, const std::vector<uint8_t>& table, int phase,
                   Surface& work)
{
    const int rows = std::min({oldFrame.height, newFrame.height, work.height});
    const int cols = std::min({oldFrame.width, newFrame.width, work.width});
    const int firstPixel = (phase == 0 || phase == 3) ? 0 : 1;
    for (int y = phase % 2; y < rows; y += 2) {
        const uint8_t* o = oldFrame.row(y);
        const uint8_t* n = newFrame.row(y);
        uint8_t* out = work.row(y);
        for (int x = firstPixel; x < cols; x += 2)
            for (int c = 0; c < 3; ++c) {
                const size_t i = static_cast<size_t>(x) * 3 + static_cast<size_t>(c);
                out[i] = table[o[i] + 256u * n[i]];
            }
    }
}

// The inner w columns of each half enter from the outer edges: columns 400 - w to 399 at the left,
// 400 to 399 + w at the right.
void HalvesSlideStep(const Surface& newFrame, int w, Surface& screen)
{
    w = std::clamp(w, 0, 400);
    CopyRect(screen, 0, 0, newFrame, Rect{400 - w, 0, w, H});
    CopyRect(screen, W - w, 0, newFrame, Rect{400, 0, w, H});
}

void PushRightStep(const Surface& oldFrame, const Surface& newFrame, int w, Surface& screen)
{
    CopyRect(screen, 0, 0, newFrame, Rect{W - w, 0, w + 1, H});
    CopyRect(screen, w, 0, oldFrame, Rect{0, 0, W - w, H});
}

// 76800 / 256 is 300, so the source is the centre plus the offset times 300 / (a + 300); at a =
// 300, x = 0 reads from 200, doubling the old frame.
void ZoomFadeStep(const Surface& oldFrame, const Surface& newFrame, int a, Surface& work)
{
    // Division truncates toward zero in C++, as the zoom's coordinates require.
    std::array<int, W> sourceX{};
    for (int x = 0; x < W; ++x)
        sourceX[static_cast<size_t>(x)] = 400 + (76800 * (x - 400) / (a + 300)) / 256;
    std::array<uint8_t, W * 3> zoomed{};
    for (int y = 0; y < H; ++y) {
        const int sy = 300 + (76800 * (y - 300) / (a + 300)) / 256;
        const uint8_t* src = oldFrame.row(std::clamp(sy, 0, H - 1));
        for (int x = 0; x < W; ++x) {
            const int sx = std::clamp(sourceX[static_cast<size_t>(x)], 0, W - 1);
            std::memcpy(zoomed.data() + 3 * x, src + 3 * sx, 3);
        }
        CrossFadeRow(zoomed.data(), newFrame.row(y), a, 300, work.row(y));
    }
}

// Old and new sit 256 pixels apart and the 800-pixel window starts at shift. Leftward, a = 0 shows
// old whole; a = 256 shows new whole, with old moved 256 left.
void SlideFadeStep(const Surface& oldFrame, const Surface& newFrame, int a, bool toRight, Surface& work)
{
    // Two 1056-pixel rows, black outside the copied pictures.
    std::array<uint8_t, 1056 * 3> u{}, v{};
    const size_t oldAt = toRight ? 256 * 3 : 0;
    const size_t newAt = toRight ? 0 : 256 * 3;
    const size_t shift = static_cast<size_t>(std::clamp(toRight ? 256 - a : a, 0, 256)) * 3;
    for (int y = 0; y < H; ++y) {
        std::memcpy(u.data() + oldAt, oldFrame.row(y), W * 3);
        std::memcpy(v.data() + newAt, newFrame.row(y), W * 3);
        CrossFadeRow(u.data() + shift, v.data() + shift, a, 300, work.row(y));
    }
}

}  // namespace varnel
