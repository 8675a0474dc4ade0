// Arbitrary bytes read as the global data ("save0.dat") and the recollection slots
// ("kaiso.dat"). With the first byte odd the checksum is put right before reading, so
// the fuzzer reaches the readers' success paths too; whatever reads back must write
// back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "data/SystemData.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0) {
        bytes.resize(std::max(bytes.size(), kSystemDataSize));
        const uint32_t crc = crc32Continue(kSystemDataSeed, std::span(bytes).first(kSystemDataBody));
        for (int k = 0; k < 4; ++k)
            bytes[kSystemDataBody + static_cast<size_t>(k)] = static_cast<uint8_t>(crc >> (8 * k));
    }
    SystemData d;
    if (readSystemData(bytes, d)) {
        const std::vector<uint8_t> again = writeSystemData(d);
        if (!std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    } else if ((data[0] & 1) != 0) {
        std::abort();  // a whole file with its checksum put right must read
    }
    RecollectionSlots k;
    if (readKaiso(bytes, k)) {
        if (bytes.size() != kKaisoSize) std::abort();
        for (const auto& name : k.names)
            if (std::memchr(name.data(), 0, name.size()) == nullptr) std::abort();
        const std::vector<uint8_t> again = writeKaiso(k);
        if (!std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    } else if (bytes.size() == kKaisoSize) {
        // Refused at the right size only for a name without its NUL.
        bool unterminated = false;
        for (size_t n = 0; n < 10; ++n)
            unterminated = unterminated || std::memchr(bytes.data() + 2000 + 64 * n, 0, 64) == nullptr;
        if (!unterminated) std::abort();
    }
    return 0;
}
