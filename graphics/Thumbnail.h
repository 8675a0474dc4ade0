#pragma once
// The small picture a saved game carries: the scene scaled down by area averaging.

#include <cstdint>
#include <span>

#include "graphics/Surface.h"

namespace varnel {

// Scales `scene` to `width` x `height` into `out` (3 bytes a pixel, blue green red,
// rows packed top down). Each output pixel is the mean, rounded down, of the source
// pixels its area covers; with 800 x 600 to 160 x 120 that is an exact 5 x 5 block.
// `out` must hold width * height * 3 bytes; a smaller scene is read as black.
void makeThumbnail(const Surface& scene, int width, int height, std::span<uint8_t> out);

}  // namespace varnel
