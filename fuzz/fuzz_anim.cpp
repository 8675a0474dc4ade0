// Animation entries: the header and frame table, every frame's data range, the
// catch-up reads that follow one another through a record, and the first frames
// through the JPEG decoder.
#include <cstdint>
#include <span>
#include <string>

#include "graphics/AnimationEntry.h"
#include "graphics/JpegPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    std::string problem;
    const auto entry = varnel::ParseAnimationEntry(bytes, problem);
    if (!entry) return 0;
    size_t decodes = 0;
    for (size_t p = 0; p < entry->frames.size(); ++p) {
        const auto frame = varnel::FrameData(bytes, entry->frames[p]);
        if (frame.size() != entry->frames[p].size) __builtin_trap();
        // A catch-up record's reads: the preceding frames' sizes, one after another.
        uint64_t cursor = entry->frames[p].offset;
        for (size_t c = p; c > 0 && c + 4 > p; --c) {
            const uint32_t length = entry->frames[c - 1].size;
            if (cursor + length > bytes.size()) break;
            cursor += length;
        }
        if (decodes < 2 && !frame.empty()) {
            varnel::Surface picture;
            (void)varnel::DecodeJpegPicture(frame, picture);
            ++decodes;
        }
    }
    return 0;
}
