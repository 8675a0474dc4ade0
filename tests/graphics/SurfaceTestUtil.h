#pragma once
// Deterministic test surfaces for the graphics tests.

#include <cstdint>

#include "common/TestSurfaces.h"
#include "graphics/Surface.h"

namespace varnel::test {

// The picture's bytes without row padding.
inline std::vector<uint8_t> pixelsOf(const Surface& s)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < s.height; ++y)
        out.insert(out.end(), s.row(y), s.row(y) + s.width * 3);
    return out;
}

// A mask-like surface: mostly 0 and 255 in 8-pixel patches, some grey, so that both the
// all-zero groups and the blended groups get exercised.
inline Surface maskSurface(int w, int h, uint32_t seed)
{
    Surface s(w, h);
    TestRandom r(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t kind = ((static_cast<uint32_t>(x) / 8) * 7 + static_cast<uint32_t>(y) * 3 + seed) % 5;
            for (int c = 0; c < 3; ++c) {
                uint8_t v = 0;
                if (kind == 1)
                    v = 255;
                else if (kind == 2)
                    v = r.byte();
                else if (kind == 3)
                    v = (r.next() % 4 == 0) ? r.byte() : 0;
                s.at(x, y)[c] = v;
            }
        }
    return s;
}

}  // namespace varnel::test
