#pragma once
// What the fuzz targets that start the engine on a small game share: script text as
// the data archive stores it, plain pictures in the packed format, and files written
// whole into the game folder.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "data/ScriptCoding.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPicture.h"
#include "graphics/PackedPictureEncoder.h"

namespace varnel::fuzz {

// Text lines (ended by newlines or NULs) as a script entry stores them: NUL-ended and
// negated.
inline std::vector<uint8_t> storedText(std::span<const uint8_t> text)
{
    std::vector<uint8_t> plain;
    for (uint8_t b : text) plain.push_back(b == '\n' ? 0 : b);
    if (plain.empty() || plain.back() != 0) plain.push_back(0);
    return encodeScriptEntry(plain);
}

inline std::vector<uint8_t> storedText(std::string_view text)
{
    return storedText(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A picture of one colour. Delta filter and run-length stage: a plain colour packs to
// a few bytes at once, where trying every combination of stages for the smallest would
// take a good part of a short fuzz run's first second.
inline std::vector<uint8_t> solid(int w, int h, uint32_t colour)
{
    Surface s(w, h);
    FillRect(s, Rect{0, 0, w, h}, colour);
    return EncodePackedPicture(s, kPackedRunLengthFlag | kPackedDeltaFlag).value_or(std::vector<uint8_t>{});
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace varnel::fuzz
