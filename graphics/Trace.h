#pragma once
// The developer trace: a line-oriented log the developer tools show. In this build it
// goes to stderr, and only when tracing is switched on, so players never see it.

#include <string>

namespace varnel {

// Set by the engine when the developer trace is wanted.
extern bool g_traceEnabled;

// Writes one line (a newline is added) when `g_traceEnabled` is set.
void traceLog(const std::string& line);

// Code that knows nothing of scripts (picture and sound lookups) still wants its trace
// lines to name the script line that asked for the picture or sound. The script engine
// opens a TraceScope around each interpreter call with a function that returns the
// place, "main:12: "; traceHere puts that place before its line (nothing outside a scope).
using TraceWhere = std::string (*)(const void* user);

class TraceScope {
public:
    TraceScope(TraceWhere where, const void* user);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    TraceWhere previousWhere_;
    const void* previousUser_;
};

// traceLog with the place of the script line being run, when there is one.
void traceHere(const std::string& line);

}  // namespace varnel
