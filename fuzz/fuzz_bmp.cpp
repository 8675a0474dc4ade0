// Bitmap files (source pictures and files beside the archives): decode or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::Surface target(3, 2);
    target.pixels[0] = 77;
    if (!varnel::decodeBmp({data, size}, target) && (target.width != 3 || target.pixels[0] != 77))
        std::abort();
    return 0;
}
