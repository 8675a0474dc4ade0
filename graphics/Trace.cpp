#include "graphics/Trace.h"

#include <cstdio>

namespace varnel {

bool g_traceEnabled = false;

void traceLog(const std::string& line)
{
    if (!g_traceEnabled)
        return;
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace varnel
