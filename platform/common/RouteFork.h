#pragma once
// A headless run that the route explorer copies at a choice instead of playing it again
// from the start. The run stops at the choice, tells the explorer so over its control
// channel (a Unix socket), and waits; for each option the explorer wants played it forks
// a copy of itself, which takes that option and plays on with the whole state of the
// engine as it was at the choice (copy-on-write: the paused run costs only the pages
// its copies change).
//
// Every copy ends up a child of the explorer (which makes itself a subreaper), so the
// explorer waits for each one, limits and kills it like a process it started itself.
// The messages on the channel: common/RouteChannel.h.
// Every process of the run dies with the explorer, however the explorer ends.
//
// Threads do not survive fork. The headless run has one thread of its own; the sound
// mixer's library keeps an event thread per context that only hands out events the
// engine never asks for, and that it joins when the context is destroyed. A copy
// therefore never destroys what it inherited: it ends with `endCopy`.

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace varnel {

// What the explorer asks a paused run for: a copy that takes `option` and keeps its
// files in `dir`.
struct ForkRequest {
    int option = 0;
    std::string dir;
};

namespace routefork {

// Adopts `fd` as this process's control channel to the explorer `explorer` and ties the
// process's life to it. False when the explorer is gone already.
bool attach(int fd, pid_t explorer);
// Whether this process runs under an explorer that copies it at choices.
bool attached();
// Whether this process is a copy made at a choice (and so must end with `endCopy`).
bool isCopy();

// Says the run stopped at a choice and waits for requests. Only a copy returns, with
// the request it was made for; its control channel is then the one that came with the
// request. The paused process itself ends when the explorer closes the channel.
ForkRequest pauseAndServe();
// Tells the explorer the copy has taken what it needs of the paused run's files and
// plays on; until then the explorer keeps them.
void announceCopy();

// Points stdout and stderr at "stdout.txt" and "stderr.txt" in `dir`. The new stderr
// starts with the lines of the old one that `keep` accepts, so it reads as the stderr
// of a run that played the whole way in this process. False when a file cannot be made.
bool redirectOutputs(const std::string& dir, const std::function<bool(std::string_view)>& keep);

// Ends a copy with `status` once its output is flushed, without the teardown of what it
// inherited. The explorer hears the status on the channel before the process is gone.
[[noreturn]] void endCopy(int status);

}  // namespace routefork

}  // namespace varnel
