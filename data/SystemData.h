#pragma once
// The global data kept across every save and session ("save0.dat"), protected by a
// CRC-32, and the recollection slots file ("kaiso.dat"). Bytes in, records out.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace varnel {

inline constexpr size_t kSystemDataBody = 10880;
inline constexpr size_t kSystemDataSize = 10884;
inline constexpr size_t kKaisoSize = 2640;
inline constexpr uint32_t kSystemDataSeed = 1234;

// The reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320), byte by byte from
// `crc`, with no inversion at either end.
uint32_t crc32Continue(uint32_t crc, std::span<const uint8_t> bytes);

struct SystemData {
    std::array<uint8_t, 128> E{};
    std::array<uint8_t, 256> pictures{};  // flags in bytes 0-249, counter in 252-255
    std::array<uint8_t, 256> scenes{};    // flags in bytes 0-249
    std::array<uint8_t, 10240> readMarks{};

    uint32_t counter() const;
    void setCounter(uint32_t value);
};

// The file image: the four areas and their checksum seeded with 1234.
std::vector<uint8_t> writeSystemData(const SystemData& data);
// True when `bytes` is at least a whole file whose checksum matches; the areas are
// then filled. A short or mismatching file leaves `out` untouched.
bool readSystemData(std::span<const uint8_t> bytes, SystemData& out);

struct RecollectionSlots {
    std::array<std::array<int32_t, 50>, 10> scenes{};
    std::array<std::array<char, 64>, 10> names{};
    bool operator==(const RecollectionSlots&) const = default;
};
std::vector<uint8_t> writeKaiso(const RecollectionSlots& slots);
// True for a file of exactly 2640 bytes whose ten names each end with a NUL; `out` is
// then filled. Anything else leaves `out` untouched. Whether the entries name scenes
// is for the recollection definition to say.
bool readKaiso(std::span<const uint8_t> bytes, RecollectionSlots& out);

}  // namespace varnel
