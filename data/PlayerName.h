#pragma once
// The player's names: full-width text of one to four characters, that is 1 to 8 bytes
// of Shift-JIS in which every character is a two-byte one.

#include <cstddef>
#include <string_view>

namespace varnel {

constexpr int kMaxPlayerNameBytes = 8;
// The most bytes of a name the engine keeps anywhere: a string variable's 63 and its NUL.
// The game's default names are cut to it, so a default always fits its variable whole.
constexpr size_t kNameFieldBytes = 63;

// True when `sjis` is 2, 4, 6 or 8 bytes of whole two-byte characters: a lead byte
// (0x81-0x9F, 0xE0-0xFC) at every odd position counted from 1, each followed by a
// trail byte (0x40-0x7E, 0x80-0xFC). A lead byte cut off at the end is no character.
bool isFullWidthName(std::string_view sjis);

// `sjis` cut to at most kNameFieldBytes, never inside a two-byte character.
std::string_view fittedName(std::string_view sjis);

}  // namespace varnel
