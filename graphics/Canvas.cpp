#include "graphics/Canvas.h"
#include "graphics/PixelStorage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace varnel {

namespace {

// From this size on a block copy is made page by page, writing only the pages that change.
constexpr size_t kChangedPagesFrom = 64 * 1024;

// Clips a copy of `from` (in source coordinates) to (x, y) in the destination against
// both surfaces. Returns false when nothing remains. Works in 64 bits so that extreme
// coordinates from scripts cannot overflow.
bool clipCopy(const Surface& dst, int& x, int& y, const Surface& src, Rect& from)
{
    long long sx = from.x, sy = from.y, w = from.width, h = from.height, dx = x, dy = y;
    if (sx < 0) { w += sx; dx -= sx; sx = 0; }
    if (sy < 0) { h += sy; dy -= sy; sy = 0; }
    if (dx < 0) { w += dx; sx -= dx; dx = 0; }
    if (dy < 0) { h += dy; sy -= dy; dy = 0; }
    w = std::min({w, static_cast<long long>(src.width) - sx, static_cast<long long>(dst.width) - dx});
    h = std::min({h, static_cast<long long>(src.height) - sy, static_cast<long long>(dst.height) - dy});
    if (w <= 0 || h <= 0)
        return false;
    x = static_cast<int>(dx);
    y = static_cast<int>(dy);
    from = Rect{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h)};
    return true;
}

}  // namespace

void CopyRect(Surface& destination, int x, int y, const Surface& source, Rect from)
{
    if (!clipCopy(destination, x, y, source, from))
        return;
    const size_t bytes = static_cast<size_t>(from.width) * 3;
    if (&destination == &source) {
        // Overlapping copy within one surface: go through a temporary so the result does
        // not depend on the direction of the copy.
        std::vector<uint8_t> temp(bytes * static_cast<size_t>(from.height));
        for (int i = 0; i < from.height; ++i)
            std::memcpy(temp.data() + bytes * static_cast<size_t>(i), source.at(from.x, from.y + i), bytes);
        for (int i = 0; i < from.height; ++i)
            std::memcpy(destination.at(x, y + i), temp.data() + bytes * static_cast<size_t>(i), bytes);
        return;
    }
    // Whole rows of two surfaces laid out alike are one block. A large one (the screen
    // saved or put back around a choice list, mostly the same picture) is written only
    // where it changes, which keeps a forked copy of the engine sharing the rest.
    if (x == 0 && from.x == 0 && from.width == destination.width && from.width == source.width &&
        destination.stride == source.stride && static_cast<size_t>(source.stride) == bytes &&
        bytes * static_cast<size_t>(from.height) >= kChangedPagesFrom) {
        pixel_storage::copyChangedPages(destination.at(0, y), source.at(0, from.y),
                                        bytes * static_cast<size_t>(from.height));
        return;
    }
    // Row pointers stepped by the strides: strip transitions copy thousands of short
    // rows a frame, where working out each address afresh costs more than the copy.
    uint8_t* to = destination.at(x, y);
    const uint8_t* at = source.at(from.x, from.y);
    const size_t toStride = static_cast<size_t>(destination.stride), atStride = static_cast<size_t>(source.stride);
    for (int i = 0; i < from.height; ++i, to += toStride, at += atStride) std::memcpy(to, at, bytes);
}

void DrawSurface(Surface& destination, const Surface& source, int x, int y)
{
    CopyRect(destination, x, y, source, Rect{0, 0, source.width, source.height});
}

void FillRect(Surface& destination, Rect area, uint32_t colour)
{
    long long x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    long long x1 = std::min<long long>(static_cast<long long>(area.x) + area.width, destination.width);
    long long y1 = std::min<long long>(static_cast<long long>(area.y) + area.height, destination.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint8_t bgr[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour)};
    // The first row pixel by pixel, the others copied from it: full-screen flashes fill
    // a frame per step.
    uint8_t* first = destination.at(static_cast<int>(x0), static_cast<int>(y0));
    uint8_t* p = first;
    for (long long x = x0; x < x1; ++x, p += 3) {
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
    }
    const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
    for (long long y = y0 + 1; y < y1; ++y)
        std::memcpy(destination.at(static_cast<int>(x0), static_cast<int>(y)), first, bytes);
}

void DrawColourKeyed(Surface& destination, int x, int y, const Surface& source, Rect from)
{
    if (&destination == &source || !clipCopy(destination, x, y, source, from))
        return;
    for (int i = 0; i < from.height; ++i) {
        const uint8_t* s = source.at(from.x, from.y + i);
        uint8_t* d = destination.at(x, y + i);
        for (int k = 0; k < from.width; ++k, s += 3, d += 3) {
            // Stored blue, green, red: cyan is 255, 255, 0.
            if (s[0] == 255 && s[1] == 255 && s[2] == 0)
                continue;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

void DrawColourKeyed(Surface& destination, const Surface& source, int x, int y)
{
    DrawColourKeyed(destination, x, y, source, Rect{0, 0, source.width, source.height});
}

}  // namespace varnel
