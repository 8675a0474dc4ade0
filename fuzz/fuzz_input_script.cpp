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
            // A controller line names a button or axis that exists and a value it can take.
            if (c.kind == varnel::InputCommand::Kind::Pad &&
                (c.a < 0 ||
                 c.a >= (c.c == varnel::PadAxisMove ? static_cast<int>(varnel::PadAxis::Count)
                                                    : static_cast<int>(varnel::PadButton::Count)) ||
                 c.b < -32768 || c.b > 32767 ||
                 c.c < varnel::PadPress || c.c > varnel::PadLost))
                std::abort();
        }
    }
    return 0;
}
