#pragma once
// A decoded script entry held as NUL-ended Shift-JIS lines. Offsets into it are
// byte offsets of the decoded entry: read positions, labels and saved games rely on that.

#include <cstdint>
#include <cstring>
#include <vector>

namespace varnel {

constexpr int kScriptImageCapacity = 262144;

struct ScriptImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kScriptImageCapacity + 1, 0);  // +1: always NUL-terminated
    int size = 0;
    int readPos = 0;  // used by the auxiliary image only; the main image's lives in ScriptState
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
    return true;
}

}  // namespace varnel
