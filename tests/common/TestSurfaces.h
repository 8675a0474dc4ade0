#pragma once
// Pictures for pixel tests: bytes with no pattern a kernel could get right by luck,
// the same for the same seed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/Surface.h"

namespace varnel::test {

// A small linear congruential generator: the same seed always gives the same bytes.
struct TestRandom {
    uint32_t state = 1;
    explicit TestRandom(uint32_t seed) : state(seed * 2654435761u + 1) {}
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
};

// Every byte random, the row padding included, so a write into the padding shows up.
inline Surface randomSurface(int w, int h, uint32_t seed)
{
    Surface s(w, h);
    TestRandom r(seed);
    for (auto& b : s.pixels)
        b = r.byte();
    return s;
}

// A picture of one colour.
inline Surface solid(int w, int h, uint32_t colour)
{
    Surface s(w, h);
    FillRect(s, Rect{0, 0, w, h}, colour);
    return s;
}

// A surface as the engine's packed picture entry, the smallest of its encodings.
inline std::vector<uint8_t> packed(const Surface& s)
{
    auto bytes = EncodePackedPictureSmallest(s);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<uint8_t>{});
}

// A 2 x 2 24-bit bitmap file of one colour.
inline std::vector<uint8_t> bmpFile(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> f = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                              1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int row = 0; row < 2; ++row) {
        for (int px = 0; px < 2; ++px) {
            f.push_back(b);
            f.push_back(g);
            f.push_back(r);
        }
        f.push_back(0);
        f.push_back(0);
    }
    return f;
}

}  // namespace varnel::test
