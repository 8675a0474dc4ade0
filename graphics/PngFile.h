#pragma once
// PNG files for tools and screenshots. Pixels go in and out unchanged: a surface's blue,
// green, red bytes become the file's red, green, blue samples and back, 8 bits each.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/DecodeStatus.h"
#include "graphics/Surface.h"

namespace varnel {

// Writes `surface` as an 8-bit RGB PNG. False when the file cannot be written.
bool writePng(const Surface& surface, const std::string& path);

// How hard the encoder works on a file's size.
enum class PngEffort { Small, Fast };

// Encodes `surface` as PNG bytes in memory. Empty on failure. `Fast` spends a fraction of
// the time for a larger file (for pictures made by the hundred and looked at once).
std::vector<uint8_t> encodePng(const Surface& surface, PngEffort effort = PngEffort::Small);

// Reads a PNG of any colour type into a 24-bit surface. Grey is widened to three equal
// bytes; an alpha channel is composed onto black. `target` changes only on success.
DecodeStatus readPng(const std::string& path, Surface& target);
DecodeStatus decodePng(std::span<const uint8_t> bytes, Surface& target);

// Like decodePng, but a picture with an alpha channel keeps its colours as they are in
// `colour` (not composed onto black) and gives its alpha as a grey picture in `alpha`,
// three equal bytes, 255 opaque. `hasAlpha` tells whether there was one; without it
// `alpha` is left empty and `colour` is what decodePng gives.
DecodeStatus decodePngWithAlpha(std::span<const uint8_t> bytes, Surface& colour, Surface& alpha, bool& hasAlpha);

}  // namespace varnel
