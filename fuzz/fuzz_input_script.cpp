// The headless driver's input scripts: parsed into commands or refused with the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless/HeadlessPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto commands = varnel::parseInputScript(text, "/nonexistent-base", error);
    if (!commands && error.empty()) std::abort();
    if (commands) {
        for (const varnel::InputCommand& c : *commands) {
            // Numbers are capped where they are read, so waits and positions stay sane.
            if (c.a > 1000000000 || c.a < -1000000000 || c.b > 1000000000 || c.b < -1000000000) std::abort();
        }
    }
    return 0;
}
