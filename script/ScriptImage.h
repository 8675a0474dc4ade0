#pragma once
// A decoded script entry held as NUL-ended Shift-JIS lines. Offsets into it are
// byte offsets of the decoded entry: read positions, labels and saved games rely on that.

#include <cstdint>
#include <cstring>
#include <vector>

#include "data/ScriptCoding.h"

namespace varnel {

constexpr int kScriptImageCapacity = 262144;
static_assert(kScriptImageCapacity == static_cast<int>(kMaxScriptEntrySize));

// Where the text after each ":" of an image starts, hashed by that text (ASCII case
// folded), so a jump finds its label without scanning the image. Built on the first
// jump after a load; only positions are kept, every hit is checked against the bytes.
struct LabelIndex {
    uint64_t generation = ~uint64_t{0};  // the image generation it was built for
    int size = -1;                       // and the image size
    std::vector<int32_t> slots;          // position of a ":", or -1; open addressing
    std::vector<uint32_t> hashes;
};

struct ScriptImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kScriptImageCapacity + 1, 0);  // +1: always NUL-terminated
    int size = 0;
    int readPos = 0;  // used by the auxiliary image only; the main image's lives in ScriptState
    // Counts the loads; code that changes `bytes` in place must count too.
    uint64_t generation = 0;
    mutable LabelIndex labels;
};

// Replaces the image's contents with `size` decoded bytes. The byte after them is set
// to NUL so every scan over a line ends inside the image even when the entry's last
// line has none. False (nothing changes) when the bytes do not fit.
inline bool setImageBytes(ScriptImage& image, const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(kScriptImageCapacity)) return false;
    if (image.bytes.size() != static_cast<size_t>(kScriptImageCapacity) + 1)
        image.bytes.assign(static_cast<size_t>(kScriptImageCapacity) + 1, 0);
    if (size) std::memcpy(image.bytes.data(), data, size);
    image.bytes[size] = 0;
    image.size = static_cast<int>(size);
    ++image.generation;
    return true;
}

}  // namespace varnel
