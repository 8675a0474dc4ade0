#pragma once
// Pictures for pixel tests: bytes with no pattern a kernel could get right by luck.

#include <cstdint>

#include "graphics/Surface.h"

namespace varnel::test {

// A w x h surface of pseudo-random bytes, the same for the same seed.
inline Surface noise(int w, int h, uint32_t seed)
{
    Surface s(w, h);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : s.pixels) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return s;
}

}  // namespace varnel::test
