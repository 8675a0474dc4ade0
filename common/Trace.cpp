/*
 * Keeps the trace switch and the state shared by script-place prefixes and the absent-file
 * summary. TraceScope swaps the place callback in and puts the previous one back, so scopes nest.
 * Each AbsentFileSummary raises a depth count, so only the outermost one writes the names
 * collected.
 */
#include "common/Trace.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace varnel {

bool g_traceEnabled = false;

namespace {

TraceWhere g_where = nullptr;
const void* g_whereUser = nullptr;
int g_summaryDepth = 0;
// Names in the order first reported, each only once; emptied when the outermost summary writes
// them.
std::vector<std::string> g_absentFiles;

}  // namespace

void traceLog(const std::string& line)
{
    if (!g_traceEnabled) return;
    std::fprintf(stderr, "%s\n", line.c_str());
}

TraceScope::TraceScope(TraceWhere where, const void* user) : previousWhere_(g_where), previousUser_(g_whereUser)
{
    g_where = where;
    g_whereUser = user;
}

TraceScope::~TraceScope()
{
    g_where = previousWhere_;
    g_whereUser = previousUser_;
}

void traceHere(const std::string& line)
{
    if (!g_traceEnabled) return;
    traceLog(tracePlace() + line);
}

std::string tracePlace()
{
    return g_where ? g_where(g_whereUser) : std::string();
}

AbsentFileSummary::AbsentFileSummary()
{
    ++g_summaryDepth;
}

AbsentFileSummary::~AbsentFileSummary()
{
    if (--g_summaryDepth > 0 || g_absentFiles.empty()) return;
    std::string line = "optional files absent:";
    for (size_t i = 0; i < g_absentFiles.size(); ++i) line += (i == 0 ? " " : ", ") + g_absentFiles[i];
    g_absentFiles.clear();
    traceLog(line);
}

bool traceAbsentFile(const std::string& name)
{
    if (!g_traceEnabled) return true;
    // Outside any summary, or inside a script scope, the caller writes its own line for the file.
    if (g_summaryDepth == 0 || g_where) return false;
    if (std::find(g_absentFiles.begin(), g_absentFiles.end(), name) == g_absentFiles.end())
        g_absentFiles.push_back(name);
    return true;
}

}  // namespace varnel
