#pragma once
// The script-visible integers, flags and strings.

#include <array>
#include <cstdint>

namespace varnel {

constexpr int kStringVarSize = 64;

struct VariableBank {
    std::array<int32_t, 1000> V{};
    std::array<int32_t, 200> S{};
    std::array<int32_t, 10> G{};
    std::array<uint8_t, 128> F{};
    std::array<uint8_t, 128> E{};
    std::array<uint8_t, 1250> T{};
    std::array<uint8_t, 256> galleryFlags{};
    std::array<uint8_t, 256> sceneFlags{};
    std::array<std::array<char, kStringVarSize>, 10> strings{};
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

}  // namespace varnel
