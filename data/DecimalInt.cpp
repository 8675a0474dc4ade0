/*
 * Converts optional-signed decimal text to a 32-bit integer, or to nothing when a character is not
 * a digit or the value does not fit, and words the matching error.
 */
#include "data/DecimalInt.h"

namespace varnel {

std::optional<int32_t> parseDecimalInt(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // One past INT32_MAX must pass so that "-2147483648" is accepted; stopping there also
        // keeps the 64-bit sum from overflowing on long digit runs.
        if (value > int64_t{INT32_MAX} + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string invalidIntegerMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace varnel
