#pragma once
// The developer trace: a line-oriented log the developer tools show. In this build it
// goes to stderr, and only when tracing is switched on, so players never see it.

#include <string>

namespace varnel {

// Set by the engine when the developer trace is wanted.
extern bool g_traceEnabled;

// Writes one line (a newline is added) when `g_traceEnabled` is set.
void traceLog(const std::string& line);

}  // namespace varnel
