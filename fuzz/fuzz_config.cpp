// The game definition parser over arbitrary decoded "_config" bytes.
#include <cstdint>
#include <cstdlib>

#include "data/GameDefinition.h"
#include "data/PlayerName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnel::GameDefinition def;
    (void)varnel::parseGameDefinition(data, size, def);
    for (const varnel::SpeakerEntry& s : def.names)
        if (!s.defined && !s.name.empty())
            std::abort();
    // A default name always fits its string variable whole.
    for (const std::string* name : {&def.defaultName, &def.defaultName2, &def.defaultName3, &def.defaultName4})
        if (name->size() > varnel::kNameFieldBytes || varnel::fittedName(*name) != *name) std::abort();
    return 0;
}
