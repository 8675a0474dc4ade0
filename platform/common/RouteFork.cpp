#include "platform/common/RouteFork.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/RouteChannel.h"

namespace varnel::routefork {

namespace {

int g_channel = -1;
pid_t g_explorer = 0;
bool g_copy = false;

// Dies with the explorer: the signal comes when the parent ends, so it is set again
// in each copy once the explorer has become its parent.
bool tieToExplorer()
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    // Gone before the tie was made: nobody would send the signal.
    return ::getppid() == g_explorer;
}

bool parseRequest(const std::string& text, ForkRequest& out)
{
    const std::string head = std::string(routechannel::kFork) + " ";
    if (text.rfind(head, 0) != 0) return false;
    const size_t space = text.find(' ', head.size());
    if (space == std::string::npos || space == head.size() || space + 1 >= text.size()) return false;
    const std::string number = text.substr(head.size(), space - head.size());
    if (number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    out.option = std::atoi(number.c_str());
    out.dir = text.substr(space + 1);
    return out.option > 0;
}

// How many threads this process runs, from the kernel's own count; 0 when unknown.
int threadCount()
{
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    // The command name may hold spaces and parentheses: the fields after it are counted
    // from its last ')'. The thread count is the 18th field after it.
    const char* at = std::strrchr(text, ')');
    for (int field = 0; at && field < 18; ++field) at = std::strchr(at + 1, ' ');
    return at ? std::atoi(at + 1) : 0;
}

// Makes a copy of this process that is a child of the explorer (the parent of this
// paused run) from its first instruction: one fork instead of two, and no wait for a
// process between to end. It is the raw system call, as glibc's fork() cannot make a
// sibling, and so it is used only where what glibc's fork() does besides is not needed:
//  - fork handlers and the locks of malloc and stdio matter when another thread may hold
//    one; this process has no other thread (checked by the caller), stands between
//    choices with its output flushed, and holds no lock;
//  - glibc's record of the thread's id keeps the parent's id in the copy. glibc asks the
//    kernel for the caller's id where a process signals itself (raise, abort), so a copy
//    that crashes dies of its own signal, and the copy starts no thread that would need
//    the id of its creator.
pid_t forkAsSibling()
{
    return static_cast<pid_t>(::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

// In the copy: waits until the explorer is its parent (at once when made as a sibling;
// after the process between has ended otherwise), ties its life to it and takes up its
// own channel.
ForkRequest becomeCopy(pid_t between, ForkRequest request, int channel)
{
    if (between > 0)
        while (::getppid() == between) ::usleep(50);
    if (!tieToExplorer()) ::_exit(1);
    ::close(g_channel);
    g_channel = channel;
    g_copy = true;
    return request;
}

}  // namespace

bool attach(int fd, pid_t explorer)
{
    g_channel = fd;
    g_explorer = explorer;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return tieToExplorer();
}

void announceCopy()
{
    if (!routechannel::send(g_channel, std::string(routechannel::kStarted) + " " + std::to_string(::getpid())))
        ::_exit(1);
}

bool attached()
{
    return g_channel >= 0;
}

bool isCopy()
{
    return g_copy;
}

ForkRequest pauseAndServe()
{
    std::fflush(nullptr);
    if (!routechannel::send(g_channel, routechannel::kPaused)) ::_exit(0);
    for (;;) {
        std::string text;
        int copyChannel = -1;
        // The end of the channel: the explorer wants no more copies, or is gone.
        if (!routechannel::receive(g_channel, text, copyChannel, true)) ::_exit(0);
        ForkRequest request;
        if (copyChannel < 0 || !parseRequest(text, request)) {
            if (copyChannel >= 0) ::close(copyChannel);
            std::fprintf(stderr, "explore: a request the route does not know: %s\n", text.c_str());
            continue;
        }
        std::fflush(nullptr);
        if (threadCount() == 1) {
            const pid_t copy = forkAsSibling();
            if (copy == 0) return becomeCopy(0, std::move(request), copyChannel);
            // The copy's channel is the copy's: with it closed here, the explorer reads
            // its end when no copy could be made.
            ::close(copyChannel);
            continue;
        }
        // With another thread about (the sound library's, in the run the explorer
        // started), glibc's fork() does it properly, twice: the process between ends at
        // once, so the copy is adopted by the explorer, which then waits for it as for
        // any route it started.
        const pid_t between = ::fork();
        if (between == 0) {
            const pid_t self = ::getpid();
            const pid_t copy = ::fork();
            if (copy == 0) return becomeCopy(self, std::move(request), copyChannel);
            ::_exit(copy < 0 ? 1 : 0);
        }
        ::close(copyChannel);
        if (between > 0) {
            int status = 0;
            while (::waitpid(between, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

bool redirectOutputs(const std::string& dir, const std::function<bool(std::string_view)>& keep)
{
    std::fflush(nullptr);
    std::string before;
    // What the run wrote so far, read through its own descriptor: the file it names.
    if (FILE* old = std::fopen("/proc/self/fd/2", "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, old)) > 0;) before.append(buffer, n);
        std::fclose(old);
    }
    const int out = ::open((dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0 && err >= 0;
    if (ok) {
        std::string kept;
        for (size_t at = 0; at < before.size();) {
            size_t end = before.find('\n', at);
            end = end == std::string::npos ? before.size() : end + 1;
            std::string_view line(before.data() + at, end - at);
            std::string_view bare = line;
            if (!bare.empty() && bare.back() == '\n') bare.remove_suffix(1);
            if (keep(bare)) kept.append(line);
            at = end;
        }
        for (size_t at = 0; at < kept.size();) {
            const ssize_t n = ::write(err, kept.data() + at, kept.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            at += static_cast<size_t>(n);
        }
        ok = ok && ::dup2(out, 1) >= 0 && ::dup2(err, 2) >= 0;
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    return ok;
}

void endCopy(int status)
{
    std::fflush(nullptr);
    // Said before the process goes: taking down its memory takes the kernel a while,
    // and the explorer need not wait for that to start the next route.
    routechannel::send(g_channel, std::string(routechannel::kEnded) + " " + std::to_string(status));
    ::_exit(status);
}

}  // namespace varnel::routefork
