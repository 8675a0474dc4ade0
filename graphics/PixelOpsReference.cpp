// Frozen scalar versions of the pixel operations. Do not optimise these: their only job
// is to be obviously right, so the fast versions can be checked against them.

#include "graphics/PixelOpsReference.h"

#include <algorithm>
#include <string>

#include "common/Trace.h"

namespace varnel::reference {

namespace {

// Returns the smallest width among the given surfaces, so a loop bounded by it stays inside every
// one of them. Starting at INT32_MAX lets the first surface's width replace it.
int commonWidth(std::initializer_list<const Surface*> surfaces)
{
    int w = INT32_MAX;
    for (const Surface* s : surfaces)
        w = std::min(w, s->width);
    return w;
}

// Gives the smallest height in the same way that commonWidth gives the smallest width.
int commonHeight(std::initializer_list<const Surface*> surfaces)
{
    int h = INT32_MAX;
    for (const Surface* s : surfaces)
        h = std::min(h, s->height);
    return h;
}

// The shift divides by 256, not 255, so neither end of the mask is exact. With d = 0, s = 255 and
// m = 255 the result is 65025 >> 8 = 254. With m = 0 and d = 255 it is also 254, and with d = 1 it
// is 0, so only the all-zero shortcut in MaskBlendRow leaves such bytes unchanged.
uint8_t blend(unsigned d, unsigned s, unsigned m)
{
    return static_cast<uint8_t>((d * (255u - m) + s * m) >> 8);
}

}  // namespace

void MaskBlendRow(const uint8_t* d, const uint8_t* s, const uint8_t* m, uint8_t* o, int groups)
{
    for (int g = 0; g < groups; ++g) {
        const size_t base = static_cast<size_t>(g) * 8;
        // The whole group is tested before any byte is written. If one of the 8 mask bytes is
        // nonzero, all 8 bytes go through blend, even those whose own mask is 0.
        bool allZero = true;
        for (size_t i = 0; i < 8; ++i)
            if (m[base + i] != 0)
                allZero = false;
        for (size_t i = 0; i < 8; ++i)
            o[base + i] = allZero ? d[base + i] : blend(d[base + i], s[base + i], m[base + i]);
    }
}

void CrossFadeRow(const uint8_t* p, const uint8_t* q, int weight, int groups, uint8_t* o)
{
    // A weight of 256 gives q exactly and a weight of 0 gives p exactly, because (x * 256) >> 8 =
    // x.
    const unsigned a = static_cast<unsigned>(std::clamp(weight, 0, 256));
    for (size_t i = 0; i < static_cast<size_t>(groups) * 8; ++i)
        o[i] = static_cast<uint8_t>((q[i] * a + p[i] * (256u - a)) >> 8);
}

void CrossFadeScreen(const Surface& a, const Surface& b, int weight, Surface& out)
{
    const unsigned w = static_cast<unsigned>(std::clamp(weight, 0, 256));
    // Each row covers width * 3 bytes, one per channel, within the area that all three surfaces
    // share.
    const int width = commonWidth({&a, &b, &out});
    const int height = commonHeight({&a, &b, &out});
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            out.row(y)[i] = static_cast<uint8_t>((a.row(y)[i] * w + b.row(y)[i] * (256u - w)) >> 8);
}

void CrossFadeBlock(const Surface& previous, const Surface& frame, Surface& work, int x, int y, int weight)
{
    const unsigned w = static_cast<unsigned>(std::clamp(weight, 0, 256));
    const int width = commonWidth({&previous, &frame, &work});
    const int height = commonHeight({&previous, &frame, &work});
    // The full 80 x 60 tile is walked, and each row or pixel outside the common area is skipped. A
    // tile partly off the surface therefore still updates its visible part: x = -40 updates
    // columns 0 to 39.
    for (int row = y; row < y + 60; ++row) {
        if (row < 0 || row >= height)
            continue;
        for (int px = x; px < x + 80; ++px) {
            if (px < 0 || px >= width)
                continue;
            for (int c = 0; c < 3; ++c)
                work.at(px, row)[c] = static_cast<uint8_t>(
                    (previous.at(px, row)[c] * w + frame.at(px, row)[c] * (256u - w)) >> 8);
        }
    }
}

void MaskBlendScreen(const Surface& a, const Surface& b, const Surface& mask, Surface& out)
{
    const int width = commonWidth({&a, &b, &mask, &out});
    const int height = commonHeight({&a, &b, &mask, &out});
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            out.row(y)[i] = blend(a.row(y)[i], b.row(y)[i], mask.row(y)[i]);
}

void ScaleScreen(const Surface& source, Surface& destination, int factor)
{
    // A factor of 256 copies the source unchanged, and a factor of 128 halves each byte: 201
    // becomes 100.
    const unsigned v = static_cast<unsigned>(std::clamp(factor, 0, 256));
    const int width = commonWidth({&source, &destination});
    const int height = commonHeight({&source, &destination});
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            destination.row(y)[i] = static_cast<uint8_t>((source.row(y)[i] * v) >> 8);
}

void AddSurfaces(const Surface& a, const Surface& b, Surface& out)
{
    const int width = commonWidth({&a, &b, &out});
    const int height = commonHeight({&a, &b, &out});
    // The bytes are promoted to int before adding, so 200 + 100 = 300 is clamped to 255 instead of
    // wrapping to 44.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            out.row(y)[i] = static_cast<uint8_t>(std::min(255, a.row(y)[i] + b.row(y)[i]));
}

void AddConstant(const Surface& source, Surface& destination, int v)
{
    const int c = std::clamp(v, 0, 255);
    const int width = commonWidth({&source, &destination});
    const int height = commonHeight({&source, &destination});
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            destination.row(y)[i] = static_cast<uint8_t>(std::min(255, source.row(y)[i] + c));
}

void SubtractConstant(const Surface& source, Surface& destination, int v)
{
    // The subtraction is done in int, so 10 - 30 = -20 becomes 0 rather than wrapping.
    const int c = std::clamp(v, 0, 255);
    const int width = commonWidth({&source, &destination});
    const int height = commonHeight({&source, &destination});
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            destination.row(y)[i] = static_cast<uint8_t>(std::max(0, source.row(y)[i] - c));
}

namespace {

// The clipped masked draw shared by DrawMasked and DrawMaskedSideBySide. The mask of
// image pixel (px, py) is mask pixel (px + maskDx, py).
void drawMaskedClipped(Surface& dst, const Surface& image, int w, int h, const Surface& mask, int maskDx, int x,
                       int y)
{
    // Clipping at the left or top shrinks w or h and moves the read start (sx, sy) into the image
    // by the same amount. For example, x = -5 with w = 20 draws image columns 5 to 19 at
    // destination columns 0 to 14.
    int sx = 0;
    int sy = 0;
    if (x < 0) {
        w += x;
        sx = -x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        sy = -y;
        y = 0;
    }
    if (x >= dst.width || y > dst.height || h <= 0 || w <= 0)
        return;
    // Clipping at the right or bottom only shortens the run; the read start stays where it is.
    if (x + w > dst.width)
        w = dst.width - x;
    if (y + h > dst.height)
        h = dst.height - y;
    for (int i = 0; i < h; ++i) {
        uint8_t* d = dst.at(x, y + i);
        const uint8_t* s = image.at(sx, sy + i);
        const uint8_t* m = mask.at(sx + maskDx, sy + i);
        // Each whole 8-pixel unit is 24 bytes, or three 8-byte groups, hence (w >> 3) * 3 groups.
        // For w = 21 that is 6 groups, covering 48 bytes or 16 pixels, and the loop below blends
        // bytes 48 to 62 one at a time. The destination row serves as both input and output.
        MaskBlendRow(d, s, m, d, (w >> 3) * 3);
        for (int b = (w & ~7) * 3; b < w * 3; ++b)
            d[b] = blend(d[b], s[b], m[b]);
    }
}

}  // namespace

void DrawMasked(Surface& destination, const Surface& image, const Surface& mask, int x, int y)
{
    drawMaskedClipped(destination, image, std::min(image.width, mask.width), std::min(image.height, mask.height),
                      mask, 0, x, y);
}

void DrawMaskedSideBySide(Surface& destination, const Surface& sprite, int x, int y)
{
    // An odd width drops its last column. For width 33, w = 16, the mask starts at column 16 and
    // column 32 is ignored.
    const int w = sprite.width / 2;
    drawMaskedClipped(destination, sprite, w, sprite.height, sprite, w, x, y);
}

bool DrawMaskedStacked(Surface& destination, const Surface& sprite, int x, int y, std::string_view scriptName)
{
    const int w = sprite.width;
    const int h = sprite.height / 2;
    // The check comes before any write, so a refused sprite leaves the destination untouched.
    if (x < 0 || y < 0 || x + w > destination.width || y + h > destination.height) {
        traceLog("ILLEGAL BMP @ " + std::string(scriptName));
        return false;
    }
    // Row i of the top half is blended through row h + i of the bottom half. Only (3 * w) / 8
    // groups are drawn: for w = 10 the 30 bytes give 3 groups, so the last 6 bytes of each row
    // stay as they were. An odd sprite height leaves the last row unused.
    for (int i = 0; i < h; ++i)
        MaskBlendRow(destination.at(x, y + i), sprite.row(i), sprite.row(h + i), destination.at(x, y + i),
                     (3 * w) / 8);
    return true;
}

void Mosaic(const Surface& source, int n, Surface& work)
{
    n = std::max(n, 1);
    const int width = commonWidth({&source, &work});
    const int height = commonHeight({&source, &work});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // x - x % n is the left edge of the block: with n = 4, x = 6 reads column 4. Blocks
            // start at 0, so the last block of a row or column may be smaller than n.
            const uint8_t* s = source.at(x - x % n, y - y % n);
            std::copy(s, s + 3, work.at(x, y));
        }
}

void DarkenFilter(Surface& surface, int k)
{
    for (int y = 0; y < surface.height; ++y)
        for (int i = 0; i < surface.width * 3; ++i) {
            // The long long keeps k * b from overflowing for large k. The clamp then maps the
            // result into 0-255: k = 20 with b = 200 gives 4000 >> 4 = 250, and with b = 255 gives
            // 318, which is stored as 255.
            const long long v = (static_cast<long long>(k) * surface.row(y)[i]) >> 4;
            surface.row(y)[i] = static_cast<uint8_t>(std::clamp<long long>(v, 0, 255));
        }
}

void SepiaFilter(Surface& surface)
{
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            uint8_t* p = surface.at(x, y);
            // The sum is at most 765 and the division truncates. For example, B = 30, G = 60, R =
            // 90 gives g = 60, which becomes B = 15, G = 45, R = 60.
            const unsigned g = (p[0] + p[1] + p[2]) / 3u;
            p[0] = static_cast<uint8_t>(g >> 2);
            p[1] = static_cast<uint8_t>((3 * g) >> 2);
            p[2] = static_cast<uint8_t>(g);
        }
}

void GreyFilter(Surface& surface)
{
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            uint8_t* p = surface.at(x, y);
            const auto g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3u);
            p[0] = p[1] = p[2] = g;
        }
}

void Rotate180Filter(Surface& surface)
{
    const long long count = static_cast<long long>(surface.width) * surface.height;
    // Pixel i swaps with its mirror, count - 1 - i, and stopping at count / 2 swaps each pair
    // once. When the count is odd, the middle pixel keeps its place, such as index 4 of a 3 x 3
    // surface.
    for (long long i = 0; i < count / 2; ++i) {
        const long long j = count - 1 - i;
        // The linear index is split back into (x, y) using the width, and swap_ranges exchanges
        // the 3 channel bytes.
        uint8_t* a = surface.at(static_cast<int>(i % surface.width), static_cast<int>(i / surface.width));
        uint8_t* b = surface.at(static_cast<int>(j % surface.width), static_cast<int>(j / surface.width));
        std::swap_ranges(a, a + 3, b);
    }
}

}  // namespace varnel::reference
