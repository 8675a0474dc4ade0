// Packed-picture entries: every input must decode or fail cleanly, and a failure must
// leave the target surface as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/PackedPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::Surface target(3, 2);
    target.pixels[0] = 77;
    if (!varnel::DecodePackedPicture({data, size}, target) && (target.width != 3 || target.pixels[0] != 77))
        std::abort();
    return 0;
}
