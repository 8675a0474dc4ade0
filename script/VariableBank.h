#pragma once
// The script-visible integers, flags and strings.

#include <array>
#include <cstdint>
#include <string_view>

namespace varnel {

constexpr int kStringVarSize = 64;
constexpr int kStringVarCount = 10;
constexpr int kGalleryFlagCount = 2000;
constexpr int kSceneFlagCount = 2000;

struct VariableBank {
    std::array<int32_t, 1000> V{};
    std::array<int32_t, 200> S{};
    std::array<int32_t, 10> G{};
    std::array<uint8_t, 128> F{};
    std::array<uint8_t, 128> E{};
    std::array<uint8_t, 1250> T{};
    std::array<uint8_t, 256> galleryFlags{};
    std::array<uint8_t, 256> sceneFlags{};
    std::array<std::array<char, kStringVarSize>, kStringVarCount> strings{};
    std::array<uint8_t, 1024> scratch{};  // per-game scratch area
};

// Flag n is bit (n & 7) of byte n >> 3; out-of-range reads give 0 and writes do nothing.
template <size_t N>
inline bool testFlag(const std::array<uint8_t, N>& bank, int n, int limit = static_cast<int>(N * 8))
{
    if (n < 0 || n >= limit) return false;
    return (bank[static_cast<size_t>(n >> 3)] >> (n & 7)) & 1;
}

template <size_t N>
inline void setFlag(std::array<uint8_t, N>& bank, int n, bool on, int limit = static_cast<int>(N * 8))
{
    if (n < 0 || n >= limit) return;
    uint8_t bit = static_cast<uint8_t>(1u << (n & 7));
    if (on) bank[static_cast<size_t>(n >> 3)] |= bit;
    else bank[static_cast<size_t>(n >> 3)] &= static_cast<uint8_t>(~bit);
}

enum class FlagBank { F, E, T, Gallery, Scene };
enum class IntPage { V, S, G };

// Flags by bank. The gallery and scene banks hold 2000 flags in their 256-byte fields;
// an index outside a bank reads 0 and is not written.
bool getFlag(const VariableBank& vars, FlagBank bank, int n);
void setFlag(VariableBank& vars, FlagBank bank, int n, bool on);

// Integers by page; an index outside the page reads 0 and is not written.
int32_t getInt(const VariableBank& vars, IntPage page, int n);
void setInt(VariableBank& vars, IntPage page, int n, int32_t value);

// String variables 0-9. Reading another number gives ""; writing one does nothing.
// A text longer than 63 bytes is cut at the last whole Shift-JIS character that fits.
std::string_view getString(const VariableBank& vars, int n);
void setString(VariableBank& vars, int n, std::string_view text);

}  // namespace varnel
