#pragma once
// Hand-built ZERE entries for the tests: the 48-byte header written field by field.

#include <cstdint>
#include <cstring>
#include <vector>

namespace varnel::test {

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void append16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void append32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct HeaderFields {
    uint8_t multiplier = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint32_t dataSize = 0;
    uint32_t frameCount = 0;
    uint32_t pcmSize = 0;
    uint32_t loopStart = 0;
    int16_t loopLeft = 0;
    int16_t loopRight = 0;
};

inline std::vector<uint8_t> zereHeader(const HeaderFields& f)
{
    std::vector<uint8_t> b(48, 0);
    std::memcpy(b.data(), "ZERE", 4);
    b[5] = f.multiplier;                                         // step multiplier
    put16(b, 6, f.channels);                                     // channel count
    put32(b, 8, f.rate);                                         // frames per second
    put32(b, 12, f.dataSize);                                    // coded data size
    put32(b, 16, f.frameCount);                                  // frames to decode
    put32(b, 20, f.pcmSize);                                     // PCM size
    put32(b, 24, f.loopStart);                                   // loop start
    put16(b, 28, static_cast<uint16_t>(f.loopLeft));             // loop predictors
    put16(b, 30, static_cast<uint16_t>(f.loopRight));
    put16(b, 32, 1);                                             // format tag PCM
    put16(b, 34, f.channels);                                    // channels
    put32(b, 36, f.rate);                                        // frames per second
    put32(b, 40, f.rate * 2u * f.channels);                      // bytes per second
    put16(b, 44, static_cast<uint16_t>(2 * f.channels));         // block alignment
    put16(b, 46, 16);                                            // bits per sample
    return b;
}

// One effect channel block: 4 unread bytes, code count, first sample, codes.
inline std::vector<uint8_t> effectBlock(uint32_t codeCount, int16_t first, const std::vector<uint8_t>& codes)
{
    std::vector<uint8_t> b(4, 0xEE);
    append32(b, codeCount);
    append16(b, static_cast<uint16_t>(first));
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& pcm)
{
    std::vector<int16_t> s(pcm.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    return s;
}

}  // namespace varnel::test
