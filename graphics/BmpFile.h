#pragma once
// Windows bitmap files: uncompressed 1, 4, 8, 24 and 32 bits per pixel, bottom-up or
// top-down. Used for source pictures of the content tool and for bitmap files the game
// keeps beside its archives.

#include <cstdint>
#include <span>

#include "graphics/DecodeStatus.h"
#include "graphics/Surface.h"

namespace varnel {

// Decodes a complete bitmap file into `target`, which takes the picture's size (32-bit
// pictures lose their fourth byte). On failure `target` is unchanged.
DecodeStatus decodeBmp(std::span<const uint8_t> bytes, Surface& target);

}  // namespace varnel
