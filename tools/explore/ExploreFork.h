#pragma once
// The explorer's side of routes that are copied at their choices instead of replayed:
// asking a paused route for a copy, hearing that a route paused, and what the whole
// tree of route processes holds in memory.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::explore {

// Makes this process the one that adopts the copies its routes make (a subreaper), so
// it waits for and stops each of them; false when the system refuses.
bool adoptCopies();

// Asks the route paused on `serverChannel` for a copy that takes `option` and writes to
// `dir`, without waiting for it: the copy says its pid on its own channel, whose
// explorer's end `copyChannel` is set to (see readRouteNews). False when the paused
// route is gone.
bool askForCopy(int serverChannel, int option, const std::string& dir, int& copyChannel);

// Removes the folder `dir` once this process has ended, however it ended (a SIGKILL
// too): a small process of its own waits for that. Its route processes die with it.
void removeWhenGone(const std::string& dir);

// What a route said on its channel, read without waiting: a copy first says it has
// started (`number` is then its pid), a route that reaches a choice that it paused, and
// a copy that ends says so last (`number` is its exit status).
enum class RouteNews { Nothing, Started, Paused, Ended, Closed };
RouteNews readRouteNews(int channel, long& number);

// Waits up to `milliseconds` for news on any of `channels` (a route that ends closes its own).
void waitForNews(const std::vector<int>& channels, int milliseconds);

// The memory the processes hold, their proportional share of pages they share with
// each other (a paused route and its copies share all pages none of them wrote), in
// KiB; processes gone count nothing.
uint64_t residentKiB(const std::vector<pid_t>& pids);

}  // namespace varnel::explore
