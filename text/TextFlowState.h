#pragma once
// How far the text of the current line has been typed, and what the script waits for.

#include <array>
#include <cstdint>
#include <string>

namespace varnel {

enum class ClickWaitKind : int {
    None = 0,
    NewPage = 1,     // "\" line or the character for it
    LineWait = 2,    // "=" line: the text goes on on the same page
    KeepVoice = 4,   // "~" line: new page, a click does not stop the voice
    NoIcon = 5,      // "+" line: new page without the icon
};

constexpr int kReadMarkCount = 80001;

struct TextFlowState {
    ClickWaitKind clickWait = ClickWaitKind::None;
    int waitTicks = 0;
    int charDelay = 1;
    int autoTicks = 0;
    bool completePage = false;
    bool textRead = false;
    std::array<uint8_t, (kReadMarkCount + 7) / 8> readMarks{};
    std::string lastVoice;

    // Text typed in place of a substitution ([$N], [?EXPR], ＄０-＄９), one
    // character per step like the line around it.
    std::string insertion;
    size_t insertionPos = 0;
    // The current line ended at a click wait (▼, or 〓 opening a line): once the
    // wait is answered the line is over without the end-of-line step.
    bool lineDone = false;
};

}  // namespace varnel
