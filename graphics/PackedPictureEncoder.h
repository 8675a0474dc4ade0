#pragma once
// Writes pictures in the engine's packed format (see PackedPicture.h). The stages are
// applied in the reverse order of decoding: delta filter (flag 0x80), run-length stage
// (flag 0x40), then the dictionary stage, which is always present.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graphics/Surface.h"

namespace varnel {

// Dictionary-stage compression of any bytes.
std::vector<uint8_t> PackDictionary(std::span<const uint8_t> data);
// Run-length stage of any bytes.
std::vector<uint8_t> PackRunLength(std::span<const uint8_t> data);
// Replaces every byte by its difference to the byte three places earlier (lane by lane
// over the whole buffer), the inverse of the decoder's running sums.
void ApplyDeltaFilter(std::span<uint8_t> data);

// A complete entry (header and data) for `surface` with the given flags (0, 0x40, 0x80
// or 0xC0). Empty when the surface is larger than 65535 pixels in either direction.
std::optional<std::vector<uint8_t>> EncodePackedPicture(const Surface& surface, uint8_t flags);

// The smallest entry of the four flag combinations.
std::optional<std::vector<uint8_t>> EncodePackedPictureSmallest(const Surface& surface);

}  // namespace varnel
