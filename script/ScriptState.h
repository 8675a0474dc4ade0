#pragma once
// Where the interpreter stands in the main script image, and the call stack.

#include <array>
#include <cstdint>

namespace varnel {

constexpr int kMaxCallDepth = 9;
constexpr int kScriptNameSize = 30;
constexpr int kLineBufferSize = 2048;

struct ScriptState {
    int readPos = 0;
    int lineStart = 0;
    std::array<char, kLineBufferSize> lineBuffer{};
    int linePos = 0;
    bool needLine = true;
    bool nameInline = false;

    std::array<char, kScriptNameSize> currentScript{};
    std::array<char, kScriptNameSize> loadedScript{};
    int callDepth = 0;
    std::array<std::array<char, kScriptNameSize>, kMaxCallDepth> callerName{};
    std::array<int, kMaxCallDepth> returnPos{};

    int sleepCounter = 0;  // passes left of "sleep"; -1 = until the next click
    bool voiceWait = false;
};

}  // namespace varnel
