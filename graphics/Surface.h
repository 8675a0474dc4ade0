#pragma once
// A 24-bit off-screen picture: blue, green, red bytes, rows top down, each row
// padded to a multiple of 4 bytes. Every picture the engine composes, and every
// frame it presents, lives in one of these.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnel {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Surface {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row, a multiple of 4
    std::vector<uint8_t> pixels;

    Surface() = default;
    Surface(int w, int h) { resize(w, h); }

    static int strideFor(int w) { return (w * 3 + 3) & ~3; }

    // Reallocates to w x h and clears to black.
    void resize(int w, int h)
    {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        stride = strideFor(width);
        pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    }

    bool empty() const { return width == 0 || height == 0; }
    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    uint8_t* at(int x, int y) { return row(y) + x * 3; }
    const uint8_t* at(int x, int y) const { return row(y) + x * 3; }
};

}  // namespace varnel
