// Archive directories of both layouts from arbitrary bytes: the parsers must reject or
// accept without reading outside the input, and accepted entries must lie inside it.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "data/ArchiveDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    std::vector<varnel::ArchiveEntry> entries;
    for (int layout = 0; layout < 2; ++layout) {
        auto fault = layout == 0 ? varnel::parseDataDirectory(bytes, size, entries)
                                 : varnel::parseTypedDirectory(bytes, size, entries);
        for (const varnel::ArchiveEntry& e : entries)
            if (fault || uint64_t{e.offset} + e.size > size)
                std::abort();
    }
    return 0;
}
