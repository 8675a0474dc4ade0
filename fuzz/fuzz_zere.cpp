// ZERE entries: both codings decoded whole, and the music stream for a few seconds.
#include <cstdint>
#include <vector>

#include "audio/Zere.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> entry(data, size);
    (void)varnel::decodeEffect(entry);
    (void)varnel::decodeMusicWhole(entry, 0);
    varnel::ZereStream stream;
    const auto header = varnel::parseZereHeader(entry);
    // Slow rates only, so each input stays quick; the header checks run for all.
    if (header && header->rate <= 8000 &&
        varnel::openStreamDecoder(stream, std::make_unique<varnel::MemoryByteSource>(std::vector<uint8_t>(data, data + size)))) {
        int32_t s057 = 1;
        for (int second = 0; second < 6; ++second)
            varnel::decodeNextSecond(stream, s057);
    }
    return 0;
}
