#pragma once
// JPEG pictures from memory, decoded with the codec's default (best-quality) settings:
// accurate integer inverse DCT and smooth chroma upsampling, so every machine produces
// the same pixels.

#include <cstdint>
#include <span>

#include "graphics/DecodeStatus.h"
#include "graphics/Surface.h"

namespace varnel {

// Largest JPEG accepted: pixels per side, and pixels in all.
constexpr unsigned kJpegMaxSide = 16384;
constexpr uint64_t kJpegMaxPixels = 32u << 20;

// Decodes a complete JPEG file image into `target`, which takes the picture's size.
// Grey pictures become three equal bytes per pixel. On failure `target` is unchanged.
DecodeStatus DecodeJpegPicture(std::span<const uint8_t> bytes, Surface& target);

}  // namespace varnel
