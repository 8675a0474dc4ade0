// Effect definitions: any text, looked up under a few section names.
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/Effects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    for (std::string_view name : {"A", "FLASH", ""}) {
        const auto steps = varnel::ParseEffectSection(text, name, problem);
        if (steps && steps->size() > static_cast<size_t>(varnel::kMaxEffectSteps)) __builtin_trap();
    }
    return 0;
}
