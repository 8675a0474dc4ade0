#pragma once
// A decoded script entry held as NUL-ended Shift-JIS lines. Offsets into it are
// byte offsets of the decoded entry: read positions, labels and saved games rely on that.

#include <cstdint>
#include <vector>

namespace varnel {

constexpr int kScriptImageCapacity = 262144;

struct ScriptImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kScriptImageCapacity + 1, 0);  // +1: always NUL-terminated
    int size = 0;
    int readPos = 0;  // used by the auxiliary image only; the main image's lives in ScriptState
};

}  // namespace varnel
