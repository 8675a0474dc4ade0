#pragma once
// Shift-JIS (code page 932) <-> UTF-8. The engine keeps all text in Shift-JIS; these
// conversions run only at the edges: the settings files on disk, the content tool and
// text handed to the platform.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// True for a byte that starts a two-byte Shift-JIS character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isSjisLead(uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Converts Shift-JIS to UTF-8. A byte that does not start a valid character becomes
// U+FFFD and the conversion goes on with the next byte; never throws.
std::string sjisToUtf8(std::string_view sjis);

// Converts UTF-8 to Shift-JIS. Empty optional when the input is not valid UTF-8 or holds
// a character code page 932 cannot represent; `badOffset` then receives the byte offset
// of that character in the input.
std::optional<std::string> utf8ToSjis(std::string_view utf8, size_t* badOffset = nullptr);

// Converts UTF-8 to Shift-JIS keeping everything it can: a character code page 932
// cannot represent, and a byte that does not start valid UTF-8, each become the
// full-width "？". For text the player typed, where dropping all of it would be worse.
std::string utf8ToSjisLossy(std::string_view utf8);

}  // namespace varnel
