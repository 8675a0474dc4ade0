// The route explorer: plays every route of a game in headless processes of this same
// program, several at a time, and writes what it found. A route's process that reaches
// a choice waits there, and each option is played on by a copy of it (forked at that
// very state); with --replay, each prefix of picks is played again from the start in a
// fresh process instead.

#include "tools/explore/Explore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/RouteChannel.h"
#include "data/Archive.h"
#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "data/SystemData.h"
#include "engine/ExploreRoute.h"
#include "tools/explore/ExploreExtras.h"
#include "tools/explore/ExploreFork.h"
#include "tools/explore/ExploreReport.h"

extern char** environ;

namespace varnel::explore {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const char kUsage[] =
    "usage: varnel --explore OUT_DIR [--jobs N] [--max-routes N] [--max-seconds N] [--max-depth N]\n"
    "                      [--route-time SECONDS] [--route-wall SECONDS] [--route PICKS] [--no-merge]\n"
    "                      [--force] [--replay] GAME_DIR\n"
    "       varnel --list-routes [--split N] [--jobs N] GAME_DIR\n"
    "       varnel --explore-merge OUT_DIR [--force] PART_DIR...\n";

// A SIGINT or SIGTERM asks the run to stop: the routes playing are ended and the
// work folder removed before the program ends with the signal's status.
volatile sig_atomic_t g_stopSignal = 0;

void askToStop(int signal)
{
    g_stopSignal = signal;
}

const char kMergedDetail[] = "the same state as an explored choice";

// Exit statuses of --explore and --explore-merge.
constexpr int kExitClean = 0;
constexpr int kExitFaults = 1;       // a route crashed, hung, hit a limit or wrote a trace line
constexpr int kExitIncomplete = 3;   // no fault, but --max-routes or --max-seconds left routes unplayed

int usageError(const std::string& what)
{
    std::fprintf(stderr, "varnel: %s\n%s", what.c_str(), kUsage);
    return 2;
}

bool parseCount(const std::string& text, long long low, long long high, long long& out)
{
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(text);
    return out >= low && out <= high;
}

// Waits for the child `pid` to end (only looks, unless `wait`); true once it has been
// waited for, or cannot be (it is not a child of this process).
bool reaped(pid_t pid, bool wait)
{
    int status = 0;
    pid_t done;
    do done = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    return done != 0;
}

uint64_t msSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

std::string selfPath()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("varnel") : exe.string();
}

// Definition entries the engine reads as data by their fixed names, never as a story.
bool definitionEntry(const std::string& upper)
{
    static const std::set<std::string> kNames = {"MAP",     "EFFECT",  "VIEW", "SYS_FLASHBAK",
                                                 "SELTREE", "ENDROLL", "SROLL"};
    return upper.empty() || upper[0] == '_' || kNames.count(upper);
}

// What each script of the game holds: the lines that do something, labels, option lines.
std::map<std::string, ScriptCoverage> readScripts(const std::string& gameDir)
{
    std::map<std::string, ScriptCoverage> out;
    ArchiveSet archives;
    archives.openDataArchives(gameDir);
    for (ArchiveId id : {ArchiveId::Data2, ArchiveId::Data}) {
        const Archive& a = archives.archive(id);
        for (size_t i = 0; i < a.entries.size(); ++i) {
            const std::string name = sjisToUtf8(a.entries[i].name);
            if (out.count(name)) continue;  // the second data archive wins
            auto bytes = archives.read({id, static_cast<int>(i)});
            if (!bytes) continue;
            negateBytes(bytes->data(), bytes->size());
            ScriptCoverage c;
            std::string label;  // the last label above the line
            int line = 1;
            size_t start = 0;
            for (size_t p = 0; p <= bytes->size(); ++p) {
                if (p < bytes->size() && (*bytes)[p] != 0) continue;
                const std::string text(reinterpret_cast<const char*>(bytes->data()) + start, p - start);
                if (!text.empty()) {
                    const char first = text[0];
                    if (first == ':') {
                        label = sjisToUtf8(text.substr(1));
                        c.labels.emplace_back(label, line);
                    } else if (first == '{') {
                        if (text.size() < 2 || text[1] != ':')
                            c.options.push_back({0, sjisToUtf8(text.substr(1)), line});
                    } else if (first != ';' && first != '}') {
                        c.lines.push_back(line);
                        // A line that ends the story: a route that never runs it leaves
                        // an ending unexplored. Named as the routes that run it name it.
                        if (const std::string command = endingCommand(text); !command.empty()) {
                            c.endings.push_back(line);
                            c.endingNames[line] = endingName(sjisToUtf8(command), name, label);
                        }
                    }
                }
                ++line;
                start = p + 1;
                if (p == bytes->size()) break;
            }
            out[name] = std::move(c);
        }
    }
    return out;
}

// What the game's archives hold: their names, sizes and bytes. Parts of one game
// explored apart must all have been played on the same archives.
std::string gameFingerprint(const std::string& gameDir)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(gameDir, ec)) {
        std::string ext = item.path().extension().string();
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == ".vrl" && item.is_regular_file(ec)) files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    uint32_t crc = 0;
    uint64_t total = 0;
    std::vector<uint8_t> buffer(1 << 20);
    auto add = [&](const std::string& text) {
        crc = crc32Continue(crc, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size() + 1));
    };
    for (const fs::path& file : files) {
        add(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        uint64_t size = 0;
        while (in) {
            in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
            const size_t n = static_cast<size_t>(in.gcount());
            if (n == 0) break;
            crc = crc32Continue(crc, std::span(buffer.data(), n));
            size += n;
        }
        add(std::to_string(size));
        total += size;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%llu", crc, static_cast<unsigned long long>(total));
    return text;
}

struct Options {
    std::string outDir;
    std::string gameDir;
    int jobs = 0;
    long long maxRoutes = 0;   // 0: no bound
    long long maxSeconds = 0;  // 0: no bound
    long long maxDepth = 10000;
    long long routeTime = 1800;  // engine seconds without a choice
    long long routeWall = 120;   // wall seconds for one route's process
    std::vector<int> start;      // --route: explore below this prefix only
    bool merge = true;
    bool force = false;
    bool list = false;
    long long split = 0;
    bool replay = false;  // every route from the start in a fresh process, as before copies
};

struct Running {
    uint64_t seq = 0;  // launch order
    int status = 0;
    pid_t pid = -1;
    std::vector<int> picks;
    fs::path dir;
    std::chrono::steady_clock::time_point started;
    bool killed = false;
    int channel = -1;     // the explorer's end of a copied route's control channel
    bool paused = false;  // waits at a choice for its copies
    // A copy asked for that has not said it started: its pid is not known yet (-1), and
    // the folder of the route it copies (`from`) must stay until it has taken its files.
    bool starting = false;
    fs::path from;
};

// A route paused at a choice whose options are still to be played by copies of it.
struct PausedRoute {
    pid_t pid = -1;
    int channel = -1;
    fs::path dir;     // its files: its copies start from its save and settings folders
    size_t left = 0;  // copies still to be made
};

class Explorer {
public:
    explicit Explorer(const Options& o) : o_(o) {}

    int run()
    {
        char tmpl[] = "/tmp/varnel-explore-XXXXXX";
        if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) work_ = fs::path(tmp) / "varnel-explore-XXXXXX";
        std::string pattern = work_.empty() ? std::string(tmpl) : work_.string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "varnel: cannot make a work folder: %s\n", std::strerror(errno));
            return 1;
        }
        work_ = pattern;
        removeWhenGone(work_.string());
        struct sigaction stop = {}, oldInt = {}, oldTerm = {};
        stop.sa_handler = askToStop;
        sigemptyset(&stop.sa_mask);
        ::sigaction(SIGINT, &stop, &oldInt);
        ::sigaction(SIGTERM, &stop, &oldTerm);
        started_ = std::chrono::steady_clock::now();
        progress_ = ::isatty(2) && !o_.list;
        // Copies of a paused route become the explorer's own children; without that
        // (an old kernel) every route is played from the start.
        copying_ = !o_.replay && adoptCopies();
        // A part below --route plays the choices on its way too (only the picks that lead
        // to it): its report then holds the whole way, as one run over the game does.
        queue_.push_back({});
        while (!g_stopSignal && (!queue_.empty() || !running_.empty() || !finished_.empty())) {
            while (!queue_.empty() && static_cast<int>(running_.size() + finished_.size()) < o_.jobs && !stopping())
                launch();
            if (running_.empty() && finished_.empty() && stopping()) break;
            if (running_.empty() && finished_.empty()) continue;
            reap();
            showProgress();
        }
        if (progress_) std::fprintf(stderr, "\r\033[K");
        // Routes a bound left paused at their choices hold memory the extras may want.
        if (!g_stopSignal) {
            for (auto& [picks, paused] : paused_) retire(paused, false);
            paused_.clear();
            endRetired(true);
        }
        // After the story, its extras: opened with what every route unlocked.
        if (!g_stopSignal && !o_.list)
            exploreExtras(selfPath(), o_.gameDir, (work_ / "extras").string(), o_.routeWall, g_stopSignal,
                          findings_.extras);
        const int stopped = g_stopSignal;
        // Stopped: every route process goes at once, copies whose pid is not known yet too.
        if (stopped)
            for (pid_t group : groups_) ::killpg(group, SIGKILL);
        for (Running& r : running_) {
            // A copy not started yet has no pid: its group was stopped with the rest,
            // and the channel's end makes it give up if it is still being made.
            if (r.pid > 0) {
                ::kill(r.pid, SIGKILL);
                int status = 0;
                ::waitpid(r.pid, &status, 0);
            }
            if (r.channel >= 0) ::close(r.channel);
        }
        running_.clear();
        // Routes paused at choices: what a limit or a signal left unplayed is not played.
        for (auto& [seq, r] : finished_)
            if (r.paused) retire({r.pid, r.channel, r.dir, 0}, stopped != 0);
        finished_.clear();
        for (auto& [picks, paused] : paused_) retire(paused, stopped != 0);
        paused_.clear();
        endRetired(true);
        std::error_code ec;
        fs::remove_all(work_, ec);
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGTERM, &oldTerm, nullptr);
        if (stopped) return 128 + stopped;
        for (const auto& p : queue_) findings_.pending.push_back(picksText(p));
        findings_.wallMs = msSince(started_);
        return 0;
    }

    Findings& findings() { return findings_; }

    // For --list-routes: every prefix whose subtree is still to be explored, and every
    // route that ended above the split, merged ones too (played again by its part, so
    // nothing is lost; joining the parts finds the merge again).
    std::vector<std::string> frontier() const
    {
        std::vector<std::string> out = findings_.pending;
        for (const Route& r : findings_.routes) out.push_back(r.picks);
        return out;
    }

private:
    bool stopping()
    {
        if (o_.list) {
            if (static_cast<long long>(queue_.size() + findings_.routes.size()) >= o_.split) {
                findings_.stopReason = "split";
                return true;
            }
            return false;
        }
        // Every process plays a route from the start, whether it ends there or at a
        // choice that opens more: a bound on the routes that ended would let a long chain
        // of choices start processes without end.
        if (o_.maxRoutes > 0 && static_cast<long long>(launched_) >= o_.maxRoutes) {
            findings_.stopReason = "--max-routes " + std::to_string(o_.maxRoutes);
            return true;
        }
        if (o_.maxSeconds > 0 && msSince(started_) >= static_cast<uint64_t>(o_.maxSeconds) * 1000) {
            findings_.stopReason = "--max-seconds " + std::to_string(o_.maxSeconds);
            return true;
        }
        return false;
    }

    void launch()
    {
        Running r;
        r.picks = queue_.front();
        queue_.pop_front();
        r.seq = launched_++;
        r.dir = work_ / std::to_string(findings_.runs++);
        std::error_code ec;
        fs::create_directories(r.dir, ec);
        if (copying_ && !r.picks.empty() && copyFromPaused(r)) return;
        start(std::move(r));
    }

    // Starts a process that plays the route from the start.
    void start(Running r)
    {
        const std::string self = selfPath();
        const std::string picks = picksText(r.picks);
        const std::string limit = std::to_string(o_.routeTime * 1000);
        std::vector<std::string> args = {self, "--explore-route", r.dir.string(), picks, limit, o_.gameDir};
        int ends[2] = {-1, -1};
        if (copying_ && routechannel::makePair(ends)) {
            args.insert(args.end(), {"--serve", std::to_string(::getpid())});
            r.channel = ends[0];
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (r.dir / "stdout.txt").string(), err = (r.dir / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (r.channel >= 0) {
            posix_spawn_file_actions_adddup2(&actions, ends[1], routechannel::kChannelFd);
            // A group of its own with its copies, so one signal stops them all.
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        const int rc = posix_spawn(&r.pid, self.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (ends[1] >= 0) ::close(ends[1]);
        if (rc == 0 && r.channel >= 0) groups_.push_back(r.pid);
        r.started = std::chrono::steady_clock::now();
        if (rc != 0) {
            // Taken in its turn like any route that ended without a result.
            std::fprintf(stderr, "varnel: cannot start %s: %s\n", self.c_str(), std::strerror(rc));
            r.status = 127 << 8;
            if (r.channel >= 0) ::close(r.channel);
            r.channel = -1;
            finished_[r.seq] = std::move(r);
            return;
        }
        running_.push_back(std::move(r));
    }

    // A route below a choice is a copy of the route paused there, which takes its pick
    // from that state. False when that route is not there to copy (it is then played
    // from the start).
    bool copyFromPaused(Running& r)
    {
        const std::string above = picksText(std::vector<int>(r.picks.begin(), r.picks.end() - 1));
        auto it = paused_.find(above);
        if (it == paused_.end()) return false;
        PausedRoute& paused = it->second;
        // Not waited for: the copy says it has started on its channel, and meanwhile the
        // explorer asks for the next one or takes what other routes say.
        const bool asked = askForCopy(paused.channel, r.picks.back(), r.dir.string(), r.channel);
        r.started = std::chrono::steady_clock::now();
        if (asked) {
            r.starting = true;
            r.from = paused.dir;
            ++copiesStarting_[paused.dir];
        }
        if (--paused.left == 0 || !asked) {
            retire(paused, !asked);
            paused_.erase(it);
        }
        if (!asked) return false;
        running_.push_back(std::move(r));
        return true;
    }

    // A copy asked for has started (its folder is its own now) or will not.
    void copyStarted(Running& r)
    {
        r.starting = false;
        auto it = copiesStarting_.find(r.from);
        if (it != copiesStarting_.end() && --it->second == 0) copiesStarting_.erase(it);
        r.from.clear();
    }

    // Lets a paused route go: it ends when its channel closes (or at once, when it is
    // stopped), and its files go with it. Tearing down a large process takes the kernel
    // a while, so the explorer does not wait for it but takes it up in a later pass; its
    // folder stays until every copy of it has taken its files.
    void retire(const PausedRoute& paused, bool kill)
    {
        if (kill) ::kill(paused.pid, SIGKILL);
        if (paused.channel >= 0) ::close(paused.channel);
        retiring_.push_back({paused.pid, -1, paused.dir, 0});
        if (kill) endRetired(true);
    }

    // Takes up the processes of copies that said they end and of paused routes let go,
    // once they are gone (all of them, when `wait`), and removes the folders of the
    // routes done with since the last time.
    void endRetired(bool wait)
    {
        std::erase_if(ending_, [&](pid_t pid) { return reaped(pid, wait); });
        for (size_t i = 0; i < retiring_.size();) {
            PausedRoute& gone = retiring_[i];
            // Waited for once only: the pid may be a new route's soon after.
            if (gone.pid > 0 && reaped(gone.pid, wait)) gone.pid = 0;
            if (gone.pid > 0 || (!wait && copiesStarting_.count(gone.dir) != 0)) {
                // Still ending, or ended with a copy still taking its files.
                ++i;
                continue;
            }
            leftFolders_.push_back(retiring_[i].dir);
            retiring_.erase(retiring_.begin() + static_cast<long>(i));
        }
        for (const fs::path& dir : leftFolders_) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        leftFolders_.clear();
    }

    // Results are taken in the order their routes were started, whichever process ends
    // first: which of two equal states is explored and which merged into it, and so the
    // whole report, is then the same on every run and with any number of jobs.
    void applyFinished()
    {
        for (auto it = finished_.find(applied_); it != finished_.end(); it = finished_.find(applied_)) {
            Running& r = it->second;
            const size_t queued = queue_.size();
            collect(r, r.status);
            if (r.paused && queue_.size() > queued) {
                // Its options are played by copies of it, each in its turn.
                paused_[picksText(r.picks)] = {r.pid, r.channel, r.dir, queue_.size() - queued};
            } else if (r.paused) {
                retire({r.pid, r.channel, r.dir, 0}, false);
            } else {
                leftFolders_.push_back(r.dir);
            }
            finished_.erase(it);
            ++applied_;
        }
    }

    void reap()
    {
        bool any = false;
        for (size_t i = 0; i < running_.size();) {
            Running& r = running_[i];
            if (r.starting) {
                long pid = -1;
                const RouteNews news = readRouteNews(r.channel, pid);
                if (news == RouteNews::Started) {
                    copyStarted(r);
                    r.pid = static_cast<pid_t>(pid);
                    // Its limits count from its start, as for a route started from the
                    // beginning.
                    r.started = std::chrono::steady_clock::now();
                } else if (news == RouteNews::Closed) {
                    // No copy could be made: the route is played from the start.
                    copyStarted(r);
                    ::close(r.channel);
                    r.channel = -1;
                    Running again = std::move(r);
                    running_.erase(running_.begin() + static_cast<long>(i));
                    start(std::move(again));
                    any = true;
                    continue;
                } else {
                    if (msSince(r.started) > static_cast<uint64_t>(o_.routeWall) * 1000) {
                        // Never started: taken as a route that hung, with no pid to kill.
                        copyStarted(r);
                        ::close(r.channel);
                        r.channel = -1;
                        r.killed = true;
                        r.status = 0;
                        any = true;
                        finished_[r.seq] = std::move(r);
                        running_.erase(running_.begin() + static_cast<long>(i));
                        continue;
                    }
                    ++i;
                    continue;
                }
            }
            int status = 0;
            const pid_t done = ::waitpid(r.pid, &status, WNOHANG);
            if (done == 0 && r.channel >= 0 && !r.killed) {
                long said = 0;
                const RouteNews news = readRouteNews(r.channel, said);
                if (news == RouteNews::Ended) {
                    // A copy that has written all it will: the next route need not wait
                    // for the kernel to take the process down; it is waited for later.
                    any = true;
                    r.status = static_cast<int>(said) << 8;
                    ::close(r.channel);
                    r.channel = -1;
                    ending_.push_back(r.pid);
                    finished_[r.seq] = std::move(r);
                    running_.erase(running_.begin() + static_cast<long>(i));
                    continue;
                }
                if (news == RouteNews::Paused) {
                    // At a choice: its result is written, and it waits for copies.
                    any = true;
                    r.paused = true;
                    r.status = 0;
                    finished_[r.seq] = std::move(r);
                    running_.erase(running_.begin() + static_cast<long>(i));
                    continue;
                }
                if (news == RouteNews::Closed) {
                    ::close(r.channel);
                    r.channel = -1;
                }
            }
            if (done == 0) {
                if (!r.killed && msSince(r.started) > static_cast<uint64_t>(o_.routeWall) * 1000) {
                    ::kill(r.pid, SIGKILL);
                    r.killed = true;
                }
                ++i;
                continue;
            }
            any = true;
            r.status = status;
            if (r.channel >= 0) ::close(r.channel);
            r.channel = -1;
            finished_[r.seq] = std::move(r);
            running_.erase(running_.begin() + static_cast<long>(i));
        }
        applyFinished();
        // A route that paused waits for its copies: they are asked for first, and the
        // tidying up after ended routes waits for a pass with nothing new (or a tenth of
        // a second at the most).
        if (!any || msSince(started_) >= lastTidy_ + 100) {
            lastTidy_ = msSince(started_);
            endRetired(false);
            measureMemory();
        }
        if (any) return;
        if (!copying_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        // A route that pauses or ends wakes the explorer at once.
        std::vector<int> channels;
        for (const Running& r : running_)
            if (r.channel >= 0) channels.push_back(r.channel);
        waitForNews(channels, 5);
    }

    // The most the explorer and its route processes held at once, sampled as they run.
    // Reading what a process holds walks its page tables: with many routes paused the
    // samples are spaced so that they take about a fiftieth of the time.
    void measureMemory()
    {
        const uint64_t now = msSince(started_);
        if (now < nextMemorySample_) return;
        std::vector<pid_t> pids = {::getpid()};
        for (const Running& r : running_)
            if (r.pid > 0) pids.push_back(r.pid);
        for (const auto& [seq, r] : finished_)
            if (r.paused) pids.push_back(r.pid);
        for (const auto& [picks, paused] : paused_) pids.push_back(paused.pid);
        for (const PausedRoute& gone : retiring_)
            if (gone.pid > 0) pids.push_back(gone.pid);
        pids.insert(pids.end(), ending_.begin(), ending_.end());
        findings_.peakMemoryKiB = std::max(findings_.peakMemoryKiB, residentKiB(pids));
        const uint64_t took = msSince(started_) - now;
        nextMemorySample_ = msSince(started_) + std::max<uint64_t>(50, 50 * took);
    }

    // The trace lines that name a script line, and the other lines, of what a route's
    // process wrote after its replay.
    void readStderr(const fs::path& file, bool replayed, std::vector<TraceLine>& trace,
                    std::vector<std::string>& messages)
    {
        static const std::string kOptional = "optional files absent: ";
        static const std::regex kPlace(R"(^([^:\s]+):([0-9]+): (.*)$)");
        static const std::regex kComparison(R"(^\{-?[0-9]+,-?[0-9]+\}$)");
        std::istringstream in(readWholeFile(file));
        std::string line;
        bool mine = !replayed;
        while (std::getline(in, line)) {
            if (line.rfind(kOptional, 0) == 0) {
                // Written at every start: said once for the game, in the summary.
                for (size_t at = kOptional.size(); at < line.size();) {
                    const size_t comma = line.find(", ", at);
                    findings_.optionalAbsent.insert(line.substr(at, comma - at));
                    at = comma == std::string::npos ? line.size() : comma + 2;
                }
                continue;
            }
            if (line == kReplayDoneLine) {
                if (replayed) {
                    mine = true;
                    trace.clear();
                    messages.clear();
                }
                continue;
            }
            if (!mine || line.empty()) continue;
            std::smatch m;
            if (std::regex_match(line, m, kPlace)) {
                // The comparisons of conditions, "{1,20}", follow the script's
                // working; they are not faults.
                if (std::regex_match(m[3].str(), kComparison)) continue;
                // The script as coverage and choices name it: upper-cased.
                std::string script = m[1].str();
                for (char& ch : script) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                trace.push_back({line, script, std::atoi(m[2].str().c_str())});
            } else if (line.rfind("sound: ", 0) != 0) {
                if (messages.size() < 50) messages.push_back(line);
            }
        }
    }

    void collect(const Running& r, int status)
    {
        const std::string picks = picksText(r.picks);
        std::vector<TraceLine> trace;
        std::vector<std::string> messages;
        // What a route wrote before its last pick is listed at the choices on its way.
        readStderr(r.dir / "stderr.txt", !r.picks.empty(), trace, messages);
        json result;
        bool haveResult = false;
        try {
            std::error_code ec;
            if (fs::is_regular_file(r.dir / "result.json", ec)) {
                result = json::parse(readWholeFile(r.dir / "result.json"));
                haveResult = true;
            }
        } catch (const std::exception&) {
            haveResult = false;
        }
        Route route;
        route.picks = picks;
        route.trace = std::move(trace);
        route.messages = std::move(messages);
        if (!haveResult) {
            if (r.killed) {
                route.end = "hang";
                route.detail = "no choice and no ending within " + std::to_string(o_.routeWall) + " s of wall time";
            } else {
                route.end = "crash";
                route.detail = WIFSIGNALED(status)
                                   ? std::string("killed by signal ") + strsignal(WTERMSIG(status))
                                   : "exit status " + std::to_string(WEXITSTATUS(status)) + " without a result";
                // The last lines a crash left on stderr say where it happened.
                std::istringstream in(readWholeFile(r.dir / "stderr.txt"));
                std::deque<std::string> tail;
                for (std::string l; std::getline(in, l);) {
                    tail.push_back(l);
                    if (tail.size() > 20) tail.pop_front();
                }
                route.messages.assign(tail.begin(), tail.end());
            }
            addRoute(std::move(route), {});
            return;
        }
        try {
            route.pickTexts = result.at("pick_texts").get<std::vector<std::string>>();
            route.end = result.at("end").get<std::string>();
            route.detail = result.at("detail").get<std::string>();
            route.timeMs = result.at("time_ms").get<uint64_t>();
            if (result.contains("ending")) route.ending = endingFromJson(result.at("ending"));
            findings_.routeWallMs += result.at("wall_ms").get<uint64_t>();
            findings_.replayWallMs += result.at("replay_wall_ms").get<uint64_t>();
            for (const auto& [name, lines] : result.at("lines").items()) {
                ScriptCoverage& c = findings_.coverage[name];
                for (int l : lines.get<std::vector<int>>()) c.run.insert(l);
            }
            for (const std::string& n : result.at("loaded_main").get<std::vector<std::string>>()) loadedMain_.insert(n);
            for (const std::string& n : result.at("loaded_aux").get<std::vector<std::string>>()) loadedAux_.insert(n);
            takeRouteGlobals(result, findings_.extras);
        } catch (const std::exception& e) {
            route.end = "crash";
            route.detail = std::string("unreadable result: ") + e.what();
            addRoute(std::move(route), {});
            return;
        }
        if (route.end != "choice") {
            addRoute(std::move(route), {});
            return;
        }
        const json& choice = result.at("choice");
        ChoicePoint cp;
        cp.picks = picks;
        cp.pickTexts = route.pickTexts;
        cp.kind = choice.at("kind").get<std::string>();
        cp.script = choice.at("script").get<std::string>();
        cp.line = choice.at("line").get<int>();
        cp.hash = choice.at("hash").get<std::string>();
        for (const json& opt : choice.at("options"))
            cp.options.push_back(
                {opt.at("number").get<int>(), opt.at("text").get<std::string>(), opt.at("line").get<int>()});
        for (const ChoiceOption& opt : cp.options)
            if (opt.line > 0) findings_.coverage[cp.script].offered.insert(opt.line);
        if (o_.merge) {
            auto seen = hashes_.find(cp.hash);
            if (seen != hashes_.end()) {
                route.end = "merged";
                route.detail = kMergedDetail;
                route.mergedInto = seen->second;
                ++findings_.merged;
                addRoute(std::move(route), {});
                return;
            }
            hashes_[cp.hash] = picks;
        }
        if (static_cast<long long>(r.picks.size()) >= o_.maxDepth) {
            route.end = "limit";
            route.detail = "deeper than " + std::to_string(o_.maxDepth) + " picks";
            addRoute(std::move(route), {});
            return;
        }
        std::error_code ec;
        if (!o_.outDir.empty() && fs::is_regular_file(r.dir / "thumb.png", ec)) {
            fs::create_directories(fs::path(o_.outDir) / "thumbs", ec);
            cp.thumb = "thumbs/" + picks + ".png";
            fs::copy_file(r.dir / "thumb.png", fs::path(o_.outDir) / cp.thumb, fs::copy_options::overwrite_existing,
                          ec);
            if (ec) cp.thumb.clear();
        }
        segments_[picks] = static_cast<int>(route.trace.size());
        cp.trace = std::move(route.trace);
        cp.messages = std::move(route.messages);
        cp.timeMs = route.timeMs;
        if (r.picks.size() < o_.start.size()) {
            // On the way to the part's own picks: only the next of them.
            queue_.push_back(std::vector<int>(o_.start.begin(), o_.start.begin() + static_cast<long>(r.picks.size()) + 1));
        } else {
            for (const ChoiceOption& opt : cp.options) {
                std::vector<int> next = r.picks;
                next.push_back(opt.number);
                queue_.push_back(std::move(next));
            }
        }
        findings_.choices.push_back(std::move(cp));
    }

    // A route's record holds the trace lines of its own part; it counts those of the
    // choices on its way, which list them.
    void addRoute(Route route, std::vector<TraceLine>)
    {
        route.traceAbove = traceLinesAbove(route.picks, segments_);
        findings_.routes.push_back(std::move(route));
    }

    void showProgress()
    {
        if (!progress_) return;
        const uint64_t now = msSince(started_);
        if (now < lastProgress_ + 200) return;
        lastProgress_ = now;
        const auto [endings, faults, screens] = countRoutes(findings_.routes);
        // On a deep tree no route ends for a long time: the runs started show it moves.
        std::fprintf(stderr,
                     "\r\033[Kexplore: %llu runs started, %zu routes done, %zu queued, %zu playing, %d merged, "
                     "%d endings, %d with faults, %.0f s",
                     static_cast<unsigned long long>(launched_), findings_.routes.size(), queue_.size(),
                     running_.size(), findings_.merged, endings, faults, now / 1000.0);
    }

public:
    std::set<std::string> loadedMain_, loadedAux_;

private:
    const Options& o_;
    fs::path work_;
    std::chrono::steady_clock::time_point started_;
    std::deque<std::vector<int>> queue_;
    std::vector<Running> running_;
    std::map<uint64_t, Running> finished_;  // ended, waiting for the routes started before them
    uint64_t launched_ = 0;
    uint64_t applied_ = 0;
    std::map<std::string, std::string> hashes_;
    std::map<std::string, int> segments_;  // trace lines on the way to each choice
    std::map<std::string, PausedRoute> paused_;  // by the picks that led to the choice
    std::vector<PausedRoute> retiring_;          // let go, still ending
    std::vector<fs::path> leftFolders_;          // of routes that ended, to be removed
    std::vector<pid_t> ending_;                  // copies that said they end, not waited for yet
    std::map<fs::path, int> copiesStarting_;     // by the folder of the route they copy
    uint64_t lastTidy_ = 0;
    std::vector<pid_t> groups_;                  // process groups of the routes started
    bool copying_ = false;
    uint64_t nextMemorySample_ = 0;
    Findings findings_;
    bool progress_ = false;
    uint64_t lastProgress_ = 0;
};

// An output folder must be new or empty, unless --force lets the report replace it.
bool prepareOutDir(const std::string& dir, bool force, std::string& error)
{
    std::error_code ec;
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            error = dir + " is not a folder";
            return false;
        }
        if (!fs::is_empty(dir, ec)) {
            if (!force) {
                error = "the output folder " + dir + " is not empty (--force replaces its report)";
                return false;
            }
            for (const char* name : {"routes.json", "coverage.json", "report.html", "thumbs"})
                fs::remove_all(fs::path(dir) / name, ec);
        }
    }
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot make the output folder " + dir;
        return false;
    }
    return true;
}

void fillCoverage(Findings& f, const std::string& gameDir, const std::set<std::string>& loadedMain,
                  const std::set<std::string>& loadedAux)
{
    std::map<std::string, ScriptCoverage> scripts = readScripts(gameDir);
    std::map<std::string, ScriptCoverage> out;
    for (auto& [name, c] : scripts) {
        // Entries read as data (the map of click maps, roll scripts) are not stories.
        if (definitionEntry(name) || (loadedAux.count(name) && !loadedMain.count(name))) continue;
        auto seen = f.coverage.find(name);
        if (seen != f.coverage.end()) {
            c.run = seen->second.run;
            c.offered = seen->second.offered;
        }
        out[name] = std::move(c);
    }
    f.coverage = std::move(out);
}

int printSummary(const Findings& f, const std::string& outDir)
{
    // Merged routes and routes at an extras screen are no endings: counted apart.
    const auto [endings, failures, screens] = countRoutes(f.routes);
    std::printf("explore: %zu routes (%d merged%s), %d endings, %d with faults", f.routes.size(), f.merged,
                screens ? (", " + std::to_string(screens) + " at extras screens").c_str() : "", endings, failures);
    if (!f.pending.empty()) std::printf("; incomplete: %zu not explored (%s)", f.pending.size(), f.stopReason.c_str());
    std::printf("; report in %s/report.html\n", outDir.c_str());
    if (f.peakMemoryKiB > 0)
        std::printf("  memory: at most %.1f MiB resident at once, the explorer and its routes' processes together\n",
                    f.peakMemoryKiB / 1024.0);
    constexpr size_t kEndingsListed = 20;
    for (const std::string& line : endingsSummary(f, kEndingsListed)) std::printf("%s\n", line.c_str());
    if (!f.optionalAbsent.empty()) {
        std::string names;
        for (const std::string& n : f.optionalAbsent) names += (names.empty() ? "" : ", ") + n;
        std::printf("  warning: optional files absent (no fault; the engine does without them): %s\n", names.c_str());
    }
    // Trace lines on the way to a choice once, at the choice: the routes below it passed
    // them too, and count as routes with faults.
    for (const ChoicePoint& c : f.choices)
        if (!c.trace.empty()) {
            std::printf("  on the way to choice %s (%s:%d), passed by every route below it:\n", c.picks.c_str(),
                        c.script.c_str(), c.line);
            for (const TraceLine& t : c.trace) std::printf("    %s\n", t.text.c_str());
        }
    for (const Route& r : f.routes)
        if (ownFault(r)) {
            std::printf("  route %s: %s%s%s\n", r.picks.c_str(), endCaption(r.end).c_str(),
                        r.detail.empty() ? "" : ": ", r.detail.c_str());
            for (const TraceLine& t : r.trace) std::printf("    %s\n", t.text.c_str());
            // Why the game did not start: its own message.
            if (r.end == "start-failed")
                for (const std::string& m : r.messages) std::printf("    %s\n", m.c_str());
        }
    printExtras(f.extras, f.pending.empty());
    // A run a limit cut short never passes as clean: what it did not play may be broken.
    if (failures || extrasFail(f.extras, f.pending.empty())) return kExitFaults;
    return f.pending.empty() ? kExitClean : kExitIncomplete;
}

// The order one run starts routes in and takes their results in: by the number of
// picks, then pick by pick.
bool runOrder(const std::string& a, const std::string& b)
{
    std::vector<int> x, y;
    parsePicks(a, x);
    parsePicks(b, y);
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

// Whether `picks` lies strictly below one of the choices `prefixes` names.
bool below(const std::string& picks, const std::set<std::string>& prefixes)
{
    for (size_t dot = picks.find('.'); dot != std::string::npos; dot = picks.find('.', dot + 1))
        if (prefixes.count(picks.substr(0, dot))) return true;
    return false;
}

// Parts do not see each other's states: a choice one part explored may hold the state
// of a choice another part reached first in one run's order. Taken in that order, as
// one run takes them, the later choice becomes a route merged into the earlier, and
// what its part played below it goes (the same as what lies below the earlier one).
// The joined routes and choices then stand in one run's order.
void mergeAcrossParts(Findings& f)
{
    auto byRun = [](const auto& a, const auto& b) { return runOrder(a.picks, b.picks); };
    std::sort(f.choices.begin(), f.choices.end(), byRun);
    std::map<std::string, std::string> hashOf, first;  // picks to hash; hash to the choice explored
    for (const ChoicePoint& c : f.choices) hashOf[c.picks] = c.hash;
    std::set<std::string> gone;
    std::vector<ChoicePoint> kept;
    for (ChoicePoint& c : f.choices) {
        if (below(c.picks, gone)) continue;
        const auto [seen, fresh] = first.emplace(c.hash, c.picks);
        if (fresh || !f.mergeStates) {
            kept.push_back(std::move(c));
            continue;
        }
        Route r;
        r.picks = c.picks;
        r.pickTexts = c.pickTexts;
        r.end = "merged";
        r.detail = kMergedDetail;
        r.mergedInto = seen->second;
        r.trace = std::move(c.trace);
        r.messages = std::move(c.messages);
        r.timeMs = c.timeMs;
        gone.insert(c.picks);
        f.routes.push_back(std::move(r));
    }
    f.choices = std::move(kept);
    std::erase_if(f.routes, [&](const Route& r) { return below(r.picks, gone); });
    std::erase_if(f.pending, [&](const std::string& p) { return below(p, gone); });
    std::sort(f.routes.begin(), f.routes.end(), byRun);
    std::sort(f.pending.begin(), f.pending.end(), runOrder);
    f.pending.erase(std::unique(f.pending.begin(), f.pending.end()), f.pending.end());
    std::map<std::string, int> linesAtChoice;
    for (const ChoicePoint& c : f.choices) linesAtChoice[c.picks] = static_cast<int>(c.trace.size());
    f.merged = 0;
    for (Route& r : f.routes) {
        r.traceAbove = traceLinesAbove(r.picks, linesAtChoice);
        if (r.end != "merged") continue;
        ++f.merged;
        // Merged in its part into a choice that one run merges in turn: the one explored.
        if (auto h = hashOf.find(r.mergedInto); h != hashOf.end() && f.mergeStates) r.mergedInto = first[h->second];
    }
}

int mergeCommand(const std::vector<std::string>& args)
{
    std::string outDir;
    bool force = false;
    std::vector<std::string> parts;
    for (const std::string& a : args) {
        if (a == "--force")
            force = true;
        else if (!a.empty() && a[0] == '-')
            return usageError("unknown option " + a);
        else if (outDir.empty())
            outDir = a;
        else
            parts.push_back(a);
    }
    if (outDir.empty() || parts.empty()) return usageError("--explore-merge needs OUT_DIR and at least one part");
    Findings f;
    std::set<std::string> seenRoutes, seenChoices;
    for (const std::string& part : parts) {
        Findings one;
        std::string error;
        if (!readReport(part, one, error)) {
            std::fprintf(stderr, "varnel: cannot join %s\n", error.c_str());
            return 2;
        }
        if (part == parts.front()) {
            f.gameFingerprint = one.gameFingerprint;
            f.mergeStates = one.mergeStates;
        } else if (one.gameFingerprint != f.gameFingerprint) {
            std::fprintf(stderr,
                         "varnel: cannot join %s: it was explored on other archives than %s (another game or "
                         "another version of it: fingerprint %s, not %s)\n",
                         part.c_str(), parts.front().c_str(), one.gameFingerprint.c_str(),
                         f.gameFingerprint.c_str());
            return 2;
        } else if (one.mergeStates != f.mergeStates) {
            std::fprintf(stderr, "varnel: cannot join %s: it was explored %s --no-merge, %s %s\n", part.c_str(),
                         one.mergeStates ? "without" : "with", parts.front().c_str(),
                         f.mergeStates ? "without" : "with");
            return 2;
        }
        // Each part holds the choices on its way from the start, and parts made from
        // --list-routes share the routes that ended above the split; each is kept once.
        for (Route& r : one.routes)
            if (seenRoutes.insert(r.picks).second) f.routes.push_back(std::move(r));
        for (ChoicePoint& c : one.choices)
            if (seenChoices.insert(c.picks).second) f.choices.push_back(std::move(c));
        for (std::string& p : one.pending) f.pending.push_back(std::move(p));
        f.optionalAbsent.insert(one.optionalAbsent.begin(), one.optionalAbsent.end());
        mergeExtras(f.extras, one.extras);
        for (auto& [name, c] : one.coverage) {
            ScriptCoverage& into = f.coverage[name];
            if (into.lines.empty() && into.labels.empty() && into.options.empty()) {
                into.lines = c.lines;
                into.labels = c.labels;
                into.options = c.options;
                into.endings = c.endings;
                into.endingNames = c.endingNames;
            }
            into.run.insert(c.run.begin(), c.run.end());
            into.offered.insert(c.offered.begin(), c.offered.end());
        }
        f.runs += one.runs;
        f.wallMs = std::max(f.wallMs, one.wallMs);
        f.routeWallMs += one.routeWallMs;
        f.replayWallMs += one.replayWallMs;
    }
    mergeAcrossParts(f);
    if (!f.pending.empty()) f.stopReason = "limits of the parts";
    std::string error;
    if (!prepareOutDir(outDir, force, error)) return usageError(error);
    // The thumbnails come along under their own names.
    std::error_code ec;
    fs::create_directories(fs::path(outDir) / "thumbs", ec);
    for (ChoicePoint& c : f.choices) {
        if (c.thumb.empty()) continue;
        const std::string name = "thumbs/" + c.picks + ".png";
        fs::copy_file(c.thumb, fs::path(outDir) / name, fs::copy_options::overwrite_existing, ec);
        c.thumb = ec ? std::string() : name;
    }
    if (!writeReport(f, outDir, error)) {
        std::fprintf(stderr, "varnel: %s\n", error.c_str());
        return 1;
    }
    return printSummary(f, outDir);
}

int routeCommand(const std::vector<std::string>& args)
{
    // --explore-route RESULT_DIR PICKS LIMIT_MS GAME_DIR [--serve EXPLORER_PID]: one route,
    // started by the explorer; with --serve it is copied at its choices.
    if (args.size() != 4 && !(args.size() == 6 && args[4] == "--serve"))
        return usageError("--explore-route takes RESULT_DIR PICKS LIMIT_MS GAME_DIR [--serve EXPLORER_PID]");
    ExploreRouteOptions o;
    o.resultDir = args[0];
    long long limit = 0;
    if (!parsePicks(args[1], o.picks) || !parseCount(args[2], 1, 1000000000000LL, limit))
        return usageError("bad route " + args[1] + " " + args[2]);
    o.limitMs = static_cast<uint64_t>(limit);
    std::error_code ec;
    o.gameDir = fs::absolute(args[3], ec).lexically_normal().string();
    o.saveDir = (fs::path(o.resultDir) / "save").string();
    o.configDir = (fs::path(o.resultDir) / "config").string();
    if (args.size() == 6) {
        long long explorer = 0;
        if (!parseCount(args[5], 1, 1LL << 31, explorer)) return usageError("bad explorer " + args[5]);
        o.channel = routechannel::kChannelFd;
        o.explorerPid = static_cast<int>(explorer);
    }
    return runExploreRoute(o);
}

}  // namespace

int exploreCommand(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // Each route has a settings folder of its own, made fresh; a settings root given
        // for the program as a whole is taken and left unused.
        if (std::strcmp(argv[i], "--config-dir") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        args.emplace_back(argv[i]);
    }
    if (args.empty()) return -1;
    const std::string first = args[0];
    if (first == "--explore-route") return routeCommand({args.begin() + 1, args.end()});
    if (first == "--explore-merge") return mergeCommand({args.begin() + 1, args.end()});
    if (first == "--explore-extras") return extrasProcessCommand({args.begin() + 1, args.end()});
    const bool isExplore = std::find(args.begin(), args.end(), "--explore") != args.end();
    const bool isList = std::find(args.begin(), args.end(), "--list-routes") != args.end();
    if (!isExplore && !isList) {
        if (std::find(args.begin(), args.end(), "--route") != args.end())
            return usageError("--route goes with --explore");
        return -1;
    }
    if (isExplore && isList) return usageError("--explore and --list-routes go apart");

    Options o;
    o.list = isList;
    o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    o.split = 2LL * o.jobs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        auto count = [&](long long low, long long high, long long& out) {
            std::string v;
            if (!value(v)) return false;
            return parseCount(v, low, high, out);
        };
        long long n = 0;
        std::string v;
        if (a == "--explore") {
            if (!value(o.outDir) || o.outDir.empty()) return usageError("--explore needs OUT_DIR");
        } else if (a == "--list-routes") {
        } else if (a == "--jobs") {
            if (!count(1, 256, n)) return usageError("--jobs needs a number from 1 to 256");
            o.jobs = static_cast<int>(n);
        } else if (a == "--max-routes") {
            if (!count(1, 100000000, o.maxRoutes)) return usageError("--max-routes needs a positive number");
        } else if (a == "--max-seconds") {
            if (!count(1, 100000000, o.maxSeconds)) return usageError("--max-seconds needs a positive number");
        } else if (a == "--max-depth") {
            if (!count(1, 10000, o.maxDepth)) return usageError("--max-depth needs a number from 1 to 10000");
        } else if (a == "--route-time") {
            if (!count(1, 1000000, o.routeTime)) return usageError("--route-time needs seconds");
        } else if (a == "--route-wall") {
            if (!count(1, 1000000, o.routeWall)) return usageError("--route-wall needs seconds");
        } else if (a == "--split") {
            if (!count(1, 1000000, o.split)) return usageError("--split needs a positive number");
        } else if (a == "--route") {
            if (!value(v) || !parsePicks(v, o.start)) return usageError("--route needs picks like 2.1.3");
        } else if (a == "--no-merge") {
            o.merge = false;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--replay") {
            o.replay = true;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a);
        } else if (o.gameDir.empty()) {
            o.gameDir = a;
        } else {
            return usageError("more than one game folder given");
        }
    }
    if (o.gameDir.empty()) return usageError("name the game folder");
    std::error_code ec;
    if (!fs::is_directory(o.gameDir, ec)) return usageError("no game folder " + o.gameDir);
    o.gameDir = fs::absolute(o.gameDir, ec).lexically_normal().string();
    bool outIsNew = false;
    if (!o.list) {
        outIsNew = !fs::exists(o.outDir, ec);
        std::string error;
        if (!prepareOutDir(o.outDir, o.force, error)) return usageError(error);
        o.outDir = fs::absolute(o.outDir, ec).lexically_normal().string();
    }

    Explorer explorer(o);
    if (!o.list) explorer.findings().gameFingerprint = gameFingerprint(o.gameDir);
    explorer.findings().mergeStates = o.merge;
    if (const int status = explorer.run(); status != 0) {
        if (status == 1) return 1;  // no work folder: said already
        // Stopped: no half report is left behind to be refused by the next run.
        if (!o.list) {
            for (const char* name : {"routes.json", "coverage.json", "report.html", "thumbs"})
                fs::remove_all(fs::path(o.outDir) / name, ec);
            if (outIsNew) fs::remove(o.outDir, ec);
        }
        std::fprintf(stderr, "varnel: stopped by a signal; nothing was written\n");
        return status;
    }
    Findings& f = explorer.findings();
    if (o.list) {
        for (const Route& r : f.routes)
            if (r.end == "start-failed") {
                std::string why;
                for (const std::string& m : r.messages) why += "\n  " + m;
                std::fprintf(stderr, "varnel: %s: the game did not start%s\n", o.gameDir.c_str(), why.c_str());
                return 2;
            }
        // In the order of the picks, number by number: 2 before 10.
        std::vector<std::vector<int>> routes;
        for (const std::string& text : explorer.frontier()) {
            std::vector<int> picks;
            parsePicks(text, picks);
            routes.push_back(std::move(picks));
        }
        std::sort(routes.begin(), routes.end());
        for (const std::vector<int>& r : routes) std::printf("%s\n", picksText(r).c_str());
        return 0;
    }
    fillCoverage(f, o.gameDir, explorer.loadedMain_, explorer.loadedAux_);
    std::string error;
    if (!writeReport(f, o.outDir, error)) {
        std::fprintf(stderr, "varnel: %s\n", error.c_str());
        return 1;
    }
    return printSummary(f, o.outDir);
}

}  // namespace varnel::explore
