// Ogg Vorbis entries decoded whole through the in-memory callbacks.
#include <cstdint>

#include "audio/OggSound.h"

// libvorbisfile 1.3.7 loses a few bytes inside ov_read on some damaged chained streams;
// that allocation is the library's own and out of our reach.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)varnel::decodeOggEntry(std::span<const uint8_t>(data, size));
    return 0;
}
