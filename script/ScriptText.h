#pragma once
// Small helpers for the Shift-JIS texts the script engine copies into fixed fields.

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "data/ShiftJis.h"

namespace varnel {

// The longest prefix of `text` of at most `maxBytes` bytes that does not end in the
// middle of a two-byte character.
// The text after the next comma, or the same text when there is none.
inline std::string_view afterComma(std::string_view text)
{
    const size_t comma = text.find(',');
    return comma == std::string_view::npos ? text : text.substr(comma + 1);
}

inline size_t sjisPrefixLength(std::string_view text, size_t maxBytes)
{
    size_t i = 0;
    while (i < text.size()) {
        size_t step = isSjisLead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (i + step > maxBytes) break;
        i += step;
    }
    return i;
}

// Copies `text` into a fixed NUL-ended field, cut to fit (whole characters only) and
// padded with NULs, so a long name can never run past the field.
template <size_t N>
inline void copyToField(std::array<char, N>& field, std::string_view text)
{
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    size_t n = sjisPrefixLength(text, N - 1);
    if (n) std::memcpy(field.data(), text.data(), n);
    std::memset(field.data() + n, 0, N - n);
}

// The NUL-ended text held in a fixed field (the whole field when it has no NUL).
template <size_t N>
inline std::string_view fieldText(const std::array<char, N>& field)
{
    const void* nul = std::memchr(field.data(), 0, N);
    return std::string_view(field.data(), nul ? static_cast<size_t>(static_cast<const char*>(nul) - field.data()) : N);
}

// The characters a text line can show only when written as "[" + the character + "]":
// "%", "[" and "<" start a pause, a tag and ruby, ">" and "]" end ruby and tags, and the
// rest give a line another kind when they come first. Such a pair used to be a tag
// without a keyword, dropped silently, so no working script relies on it; none of
// these characters starts a tag keyword, a line that starts with "[" is a text line,
// and "[]]" always showed "]".
inline constexpr std::string_view kLiteralCharacters = "%<>[]*@!:;{}\\~+=";
inline constexpr size_t kLiteralEscapeLength = 3;

// The character written literally at the start of `text` ("[%]" gives '%'), or 0.
constexpr char literalEscape(std::string_view text)
{
    if (text.size() < kLiteralEscapeLength || text[0] != '[' || text[2] != ']') return 0;
    return kLiteralCharacters.find(text[1]) == std::string_view::npos ? 0 : text[1];
}

// ASCII upper case of one byte.
constexpr char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace varnel
