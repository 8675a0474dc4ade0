#pragma once
// Per-pixel kernels that need byte shuffles (SSSE3) to work on the three-byte pixels of
// a surface row. Used by PixelOps.cpp when the processor has SSSE3; each handles whole
// blocks of 16 pixels and returns how many pixels it did, leaving the rest to the caller.

#include <cstddef>
#include <cstdint>

namespace varnel::ssse3 {

bool available();

// g = (B + G + R) / 3 per pixel, then B = g >> 2, G = (3 g) >> 2, R = g.
size_t sepiaPixels(uint8_t* p, size_t pixels);
// g = (B + G + R) / 3 per pixel, then B = G = R = g.
size_t greyPixels(uint8_t* p, size_t pixels);
// dst pixel x = src pixel (pixels - 1 - x), for 16-pixel blocks from the front of dst.
size_t reversePixels(uint8_t* dst, const uint8_t* src, size_t pixels);

// Replaces each byte by the running sum (modulo 256) of its lane, the lane of byte i being
// i mod 3. `lanes` holds the sums so far and is updated. Handles whole 16-byte blocks
// from the start of `p` and returns how many bytes it did.
size_t runningSums3(uint8_t* p, size_t bytes, uint8_t lanes[3]);

}  // namespace varnel::ssse3
