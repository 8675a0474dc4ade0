// Ogg Opus entries decoded whole from memory.
#include <cstdint>

#include "audio/OpusSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)varnel::decodeOpusEntry(std::span<const uint8_t>(data, size));
    return 0;
}
