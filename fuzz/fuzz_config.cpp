// The game definition parser over arbitrary decoded "_config" bytes.
#include <cstdint>
#include <cstdlib>

#include "data/GameDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::GameDefinition def;
    (void)varnel::parseGameDefinition(data, size, def);
    for (const varnel::SpeakerEntry& s : def.names)
        if (!s.defined && !s.name.empty())
            std::abort();
    return 0;
}
