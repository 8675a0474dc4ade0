#pragma once
// What the two extras definition readers ("view" and "sys_flashbak") share: the
// decoded entry cut into numbered lines, field splitting, and the problems a reader
// reports. Nothing here knows the engine, so the tools read definitions the same way.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// One thing a definition reader met: a bad line (left out, or the block it broke ends
// there) or content cut to what fits. `line` is 1-based within the entry.
struct DefinitionProblem {
    int line = 0;
    bool cut = false;     // true: something was left out and the reading went on
    std::string message;  // Shift-JIS where it quotes the definition
};

struct DefinitionLine {
    int number = 0;         // 1-based
    std::string text;       // upper-cased, blanks and CR at either end removed
};

// The entry's NUL-ended lines; a last line without its NUL is kept. Every line is
// upper-cased (ASCII letters only, never the second byte of a Shift-JIS pair).
std::vector<DefinitionLine> definitionLines(std::string_view bytes);

// The comma-separated fields of `value`, each without blanks at its ends.
std::vector<std::string_view> definitionFields(std::string_view value);

// A whole decimal number (optional sign), or nullopt.
std::optional<int> definitionNumber(std::string_view field);

// "ENTRY:LINE: message" as the engine's trace and the checker print it.
std::string problemText(std::string_view entry, const DefinitionProblem& problem);

}  // namespace varnel
