#pragma once
// Decoded sound ready for the device: interleaved 16-bit signed little-endian samples.

#include <cstdint>
#include <vector>

namespace varnel {

struct PcmFormat {
    uint16_t channels = 2;  // 1 or 2
    uint32_t rate = 44100;  // frames per second
};

struct PcmBuffer {
    PcmFormat format;
    std::vector<uint8_t> data;  // 16-bit signed little-endian, channels interleaved
};

inline void storeSample(uint8_t* at, int16_t value)
{
    const auto u = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(u & 0xFF);
    at[1] = static_cast<uint8_t>(u >> 8);
}

inline int16_t loadSample(const uint8_t* at)
{
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

}  // namespace varnel
