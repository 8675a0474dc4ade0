#pragma once
// Integer arithmetic on values that come from games, scripts and settings: the
// results saturate at the 32-bit limits instead of overflowing, and ranges clamp.
// Every place that turns such a value into a size, position, pitch, speed, count or
// index does its arithmetic through these, so one hostile number cannot wrap around
// into a small or negative one.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace varnel {

constexpr int32_t saturate(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

constexpr int32_t saturatingAdd(int32_t a, int32_t b)
{
    return saturate(int64_t{a} + int64_t{b});
}
constexpr int32_t saturatingSub(int32_t a, int32_t b)
{
    return saturate(int64_t{a} - int64_t{b});
}
constexpr int32_t saturatingMul(int32_t a, int32_t b)
{
    return saturate(int64_t{a} * int64_t{b});
}

// An inclusive range of accepted values.
struct IntRange {
    int32_t min = 0;
    int32_t max = 0;
    constexpr bool contains(int64_t v) const { return v >= min && v <= max; }
    constexpr int32_t clamp(int64_t v) const { return static_cast<int32_t>(std::clamp<int64_t>(v, min, max)); }
};

// Ranges shared by the readers of games, scripts and settings. Positions stay far
// beyond the 800 x 600 screen in both directions, yet small enough that a position
// plus a size plus a pitch times a count never leaves 32 bits.
inline constexpr IntRange kPositionRange{-100000, 100000};
// Sizes of pictures and windows the engine creates from a definition: at most a few
// screens, so a hostile size is refused before it allocates gigabytes.
inline constexpr IntRange kSurfaceSizeRange{0, 4096};
// Pitches, column and row counts of the text grid.
inline constexpr IntRange kPitchRange{-4096, 4096};
inline constexpr IntRange kCountRange{0, 10000};

}  // namespace varnel
