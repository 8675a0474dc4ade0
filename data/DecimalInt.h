#pragma once
// The integer form of the game definition and the settings store: decimal text,
// converted whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// Accepts an optional "+" or "-" followed by one or more ASCII digits and nothing else
// (no blanks, no hexadecimal), whose value fits in 32 bits.
std::optional<int32_t> parseDecimalInt(std::string_view text);

// The message shown when `text` is not accepted by parseDecimalInt.
std::string invalidIntegerMessage(std::string_view text);

}  // namespace varnel
