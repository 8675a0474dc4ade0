// PNG source pictures as the content tool reads them: decode or fail cleanly, and a
// failure leaves the target as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/PngFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::Surface target(3, 2);
    target.pixels[0] = 77;
    if (!varnel::decodePng({data, size}, target)) {
        if (target.width != 3 || target.pixels[0] != 77) std::abort();
    } else if (target.empty() || target.pixels.size() != static_cast<size_t>(target.stride) * target.height) {
        std::abort();
    }
    return 0;
}
