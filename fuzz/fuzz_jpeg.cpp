// JPEG entries of the picture archive: decode or fail cleanly, target untouched on failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/JpegPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::Surface target(3, 2);
    target.pixels[0] = 77;
    if (!varnel::DecodeJpegPicture({data, size}, target) && (target.width != 3 || target.pixels[0] != 77))
        std::abort();
    return 0;
}
