/*
 * All scopes share one global place callback and user pointer. Each TraceScope saves the pair,
 * installs its own and restores the saved pair when destroyed, so nested scopes unwind in order.
 */
#include "graphics/Trace.h"

#include <cstdio>

namespace varnel {

bool g_traceEnabled = false;

namespace {

TraceWhere g_where = nullptr;
const void* g_whereUser = nullptr;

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
    traceLog(g_where ? g_where(g_whereUser) + line : line);
}

}  // namespace varnel
