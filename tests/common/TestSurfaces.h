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

}  // namespace varnel::test
