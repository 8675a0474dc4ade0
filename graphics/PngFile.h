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

// Encodes `surface` as PNG bytes in memory. Empty on failure.
std::vector<uint8_t> encodePng(const Surface& surface);

// Reads a PNG of any colour type into a 24-bit surface. Grey is widened to three equal
// bytes; an alpha channel is composed onto black. `target` changes only on success.
DecodeStatus readPng(const std::string& path, Surface& target);
DecodeStatus decodePng(std::span<const uint8_t> bytes, Surface& target);

}  // namespace varnel
