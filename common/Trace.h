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

// The place traceHere would name now ("main:12: "), empty outside a scope: for a line
// written later about what that script line started.
std::string tracePlace();

// Start-up looks for many files a game may leave out (system pictures, cursor files,
// definition entries). While an AbsentFileSummary lives, the names of those found
// missing outside a script line are collected, and it writes them all in one line,
// "optional files absent: a, b, c", when it ends. Only files a script line asks for
// get a line of their own.
class AbsentFileSummary {
public:
    AbsentFileSummary();
    ~AbsentFileSummary();
    AbsentFileSummary(const AbsentFileSummary&) = delete;
    AbsentFileSummary& operator=(const AbsentFileSummary&) = delete;
};

// A file `name` was looked for and is missing. Returns true when it went into the
// summary (or nothing is traced); false when the caller writes its own line, because no
// summary collects or a script line asked for the file.
bool traceAbsentFile(const std::string& name);

}  // namespace varnel
