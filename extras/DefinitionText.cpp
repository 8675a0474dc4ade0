/*
 * Cuts a decoded definition entry into numbered, upper-cased lines, splits a value at commas,
 * reads whole decimal numbers and formats a problem as entry, line and message. The helpers keep
 * no state; each one trims spaces, tabs and CRs from both ends.
 */
#include "extras/DefinitionText.h"

#include "data/Archive.h"
#include "data/DecimalInt.h"

namespace varnel {

namespace {

// Only space, tab and CR are removed; a LF stays part of the text.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Each NUL ends a line. "a\0\0b" gives three lines, "A", "" and "B". A trailing NUL adds no empty
// line, and empty input gives no lines.
std::vector<DefinitionLine> definitionLines(std::string_view bytes)
{
    std::vector<DefinitionLine> out;
    size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) nul = bytes.size();
        ++number;
        out.push_back(DefinitionLine{number, upperSjis(trimmed(bytes.substr(start, nul - start)))});
        start = nul + 1;
    }
    return out;
}

// There is always at least one field: "" gives one empty field, and "1,,2" gives "1", "" and "2".
std::vector<std::string_view> definitionFields(std::string_view value)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(trimmed(value.substr(start)));
            return out;
        }
        out.push_back(trimmed(value.substr(start, comma - start)));
        start = comma + 1;
    }
}

// Trims again, so a field not taken from definitionFields still reads.
std::optional<int> definitionNumber(std::string_view field)
{
    std::optional<int32_t> v = parseDecimalInt(trimmed(field));
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

std::string problemText(std::string_view entry, const DefinitionProblem& problem)
{
    return std::string(entry) + ":" + std::to_string(problem.line) + ": " + problem.message;
}

}  // namespace varnel
