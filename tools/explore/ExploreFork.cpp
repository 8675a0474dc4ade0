#include "tools/explore/ExploreFork.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/RouteChannel.h"

namespace varnel::explore {

bool adoptCopies()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

bool askForCopy(int serverChannel, int option, const std::string& dir, int& copyChannel)
{
    copyChannel = -1;
    int ends[2];
    if (!routechannel::makePair(ends)) return false;
    const std::string request = std::string(routechannel::kFork) + " " + std::to_string(option) + " " + dir;
    const bool sent = routechannel::send(serverChannel, request, ends[1]);
    ::close(ends[1]);
    if (!sent) {
        ::close(ends[0]);
        return false;
    }
    copyChannel = ends[0];
    return true;
}

void removeWhenGone(const std::string& dir)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    const pid_t watcher = ::fork();
    if (watcher != 0) {
        ::close(ends[0]);  // the write end stays open, unread, for the rest of the run
        return;
    }
    ::close(ends[1]);
    // Nothing of the explorer's is kept open here: whoever reads its output sees the end
    // when the explorer ends, not when this process does.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    // Not stopped by a Ctrl+C meant for the explorer: it cleans up after it.
    ::setpgid(0, 0);
    char byte;
    while (::read(ends[0], &byte, 1) != 0) {
        if (errno != EINTR) break;
    }
    // A route killed with the explorer may still be writing its last bytes: the folder
    // is removed until it stays away.
    namespace fs = std::filesystem;
    for (int quiet = 0, round = 0; quiet < 3 && round < 200; ++round) {
        std::error_code ec;
        quiet = fs::exists(dir, ec) ? 0 : quiet + 1;
        fs::remove_all(dir, ec);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::_exit(0);
}

RouteNews readRouteNews(int channel, long& number)
{
    std::string text;
    int fd = -1;
    bool wouldBlock = false;
    if (routechannel::receive(channel, text, fd, false, &wouldBlock)) {
        if (fd >= 0) ::close(fd);
        if (text == routechannel::kPaused) return RouteNews::Paused;
        const auto numberAfter = [&](const char* word, long low, long high) {
            const std::string head = std::string(word) + " ";
            if (text.rfind(head, 0) != 0 || text.size() == head.size() || text.size() > head.size() + 10 ||
                text.find_first_not_of("0123456789", head.size()) != std::string::npos)
                return false;
            number = std::strtol(text.c_str() + head.size(), nullptr, 10);
            return number >= low && number <= high;
        };
        // A copy that names no pid of its own cannot be waited for: as good as none.
        if (text.rfind(routechannel::kStarted, 0) == 0)
            return numberAfter(routechannel::kStarted, 1, 0x7fffffff) ? RouteNews::Started : RouteNews::Closed;
        if (numberAfter(routechannel::kEnded, 0, 255)) return RouteNews::Ended;
        return RouteNews::Nothing;
    }
    return wouldBlock ? RouteNews::Nothing : RouteNews::Closed;
}

void waitForNews(const std::vector<int>& channels, int milliseconds)
{
    std::vector<pollfd> polls;
    for (int c : channels) polls.push_back({c, POLLIN, 0});
    ::poll(polls.data(), polls.size(), milliseconds);
}

uint64_t residentKiB(const std::vector<pid_t>& pids)
{
    uint64_t total = 0;
    for (pid_t pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Pss:", 0) == 0) {
                total += std::strtoull(line.c_str() + 4, nullptr, 10);
                break;
            }
    }
    return total;
}

}  // namespace varnel::explore
