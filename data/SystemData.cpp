/*
 * Turns the global data and the recollection slots into fixed little-endian byte images and back.
 * writeSystemData copies the four areas to offsets 0, 128, 384 and 640 and appends a CRC-32 of
 * those 10880 bytes, seeded with kSystemDataSeed; readSystemData checks that sum before copying
 * anything. The kaiso image holds the 500 scene integers, ten rows of 50, followed by the ten
 * 64-byte names.
 */
#include "data/SystemData.h"

#include <cstring>

namespace varnel {

namespace {

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Each entry is its byte run through eight shift-and-xor rounds of the reflected
        // polynomial, so crc32Continue needs only one table lookup per byte.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kTable = makeTable();

void putLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getLe32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t crc32Continue(uint32_t crc, std::span<const uint8_t> bytes)
{
    // With no inversion at either end, feeding one call's result into the next gives the same sum
    // as a single call over both spans.
    for (uint8_t b : bytes) crc = (crc >> 8) ^ kTable[(crc ^ b) & 0xFF];
    return crc;
}

uint32_t SystemData::counter() const
{
    // The counter shares the pictures area, in its last four bytes, so it is written and checked
    // with the flags in the same image.
    return getLe32(pictures.data() + 252);
}
void SystemData::setCounter(uint32_t value)
{
    putLe32(pictures.data() + 252, value);
}

std::vector<uint8_t> writeSystemData(const SystemData& d)
{
    std::vector<uint8_t> out(kSystemDataSize);
    uint8_t* p = out.data();
    std::memcpy(p, d.E.data(), 128);
    std::memcpy(p + 128, d.pictures.data(), 256);
    std::memcpy(p + 384, d.scenes.data(), 256);
    std::memcpy(p + 640, d.readMarks.data(), 10240);
    putLe32(p + kSystemDataBody, crc32Continue(kSystemDataSeed, std::span(out).first(kSystemDataBody)));
    return out;
}

bool readSystemData(std::span<const uint8_t> bytes, SystemData& out)
{
    if (bytes.size() < kSystemDataSize) return false;
    if (crc32Continue(kSystemDataSeed, bytes.first(kSystemDataBody)) != getLe32(bytes.data() + kSystemDataBody))
        return false;
    std::memcpy(out.E.data(), bytes.data(), 128);
    std::memcpy(out.pictures.data(), bytes.data() + 128, 256);
    std::memcpy(out.scenes.data(), bytes.data() + 384, 256);
    std::memcpy(out.readMarks.data(), bytes.data() + 640, 10240);
    return true;
}

std::vector<uint8_t> writeKaiso(const RecollectionSlots& slots)
{
    // 2000 bytes of integers then 640 bytes of names fill kKaisoSize exactly: 10 × 50 × 4 + 10 ×
    // 64 = 2640.
    std::vector<uint8_t> out(kKaisoSize);
    size_t pos = 0;
    for (const auto& slot : slots.scenes)
        for (int32_t v : slot) {
            putLe32(out.data() + pos, static_cast<uint32_t>(v));
            pos += 4;
        }
    for (const auto& name : slots.names) {
        std::memcpy(out.data() + pos, name.data(), name.size());
        pos += name.size();
    }
    return out;
}

bool readKaiso(std::span<const uint8_t> bytes, RecollectionSlots& out)
{
    if (bytes.size() != kKaisoSize) return false;
    // Filled in a copy, so a name without its NUL leaves `out` as it was.
    RecollectionSlots slots;
    size_t pos = 0;
    for (auto& slot : slots.scenes)
        for (int32_t& v : slot) {
            v = static_cast<int32_t>(getLe32(bytes.data() + pos));
            pos += 4;
        }
    for (auto& name : slots.names) {
        std::memcpy(name.data(), bytes.data() + pos, name.size());
        // A name field is always written NUL-ended; one without is not this file.
        if (std::memchr(name.data(), 0, name.size()) == nullptr) return false;
        pos += name.size();
    }
    out = slots;
    return true;
}

}  // namespace varnel
