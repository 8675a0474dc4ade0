// The explorer's extras phase: the routes' flags joined, the extras opened from them in
// a process of their own, and what they show in the report and the summary.

#include "tools/explore/ExploreExtras.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "extras/GalleryScreen.h"
#include "tools/explore/ExploreReport.h"

// Declared here so that posix_spawn can hand the child the explorer's own environment.
extern char** environ;

namespace varnel::explore {

namespace fs = std::filesystem;

namespace {

// Starts `args` with its output in two files of `dir`; waits for it, ending it after
// `wallSeconds` or when `stop` is set. False when it did not end by itself with status 0.
bool runToEnd(const std::vector<std::string>& args, const fs::path& dir, long long wallSeconds,
              const volatile sig_atomic_t& stop, std::string& why)
{
    // posix_spawn wants mutable char pointers. The copy keeps those pointers valid until the spawn
    // returns, so `owned` must not grow or shrink after this loop.
    std::vector<std::string> owned = args;
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
    // Stdin comes from /dev/null. Both output files are truncated, so text from an earlier run in
    // the same directory cannot mix in; exploreExtras reads stderr.txt back afterwards.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // argv[0] is used as the path itself, with no PATH search, so `self` must be a path that can
    // be started. posix_spawn returns the error number rather than setting errno, which is why
    // strerror takes rc.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        why = std::string("cannot start: ") + std::strerror(rc);
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    bool killed = false;
    // waitpid with WNOHANG returns 0 while the child still runs. The loop polls every 5 ms and
    // sends SIGKILL once. It then keeps waiting so the killed child is still reaped.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (!killed && (stop || std::chrono::steady_clock::now() - started > std::chrono::seconds(wallSeconds))) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This is checked before the signal status, because the explorer's own SIGKILL would otherwise
    // be reported as "killed by signal".
    if (killed) {
        why = stop ? "stopped" : "still open after " + std::to_string(wallSeconds) + " s of wall time";
        return false;
    }
    if (WIFSIGNALED(status)) {
        why = std::string("killed by signal ") + strsignal(WTERMSIG(status));
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        why = "exit status " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    return true;
}

// Any kind not named here, including "flowchart", gets the flowchart title.
std::string screenTitle(const ExtrasScreen& s)
{
    if (s.kind == "gallery") return "gallery " + s.name;
    if (s.kind == "scenes") return "scene list " + s.name;
    if (s.kind == "music") return "music room " + s.name;
    if (s.kind == "recollection") return "recollection";
    return "flowchart " + s.name;
}

// With 7 of 9 pictures reached, percentOf gives (700 + 4) / 9 = 78. A page counter of 77 then
// yields "78 % (7 of 9 pictures); the page shows 77".
std::string reachedText(const ExtrasScreen& s)
{
    std::string text = std::to_string(percentOf(s)) + " % (" + std::to_string(s.reached) + " of " +
                       std::to_string(s.total) + " " + s.unit + ")";
    // The page's own digits round down: say so where they differ.
    if (s.counter >= 0 && s.counter != percentOf(s)) text += "; the page shows " + std::to_string(s.counter);
    return text;
}

// This gives, for example, "entry 12 (sys_flashbak:40): caption", followed by " — note" only when
// a note is present.
std::string missingText(const ExtrasScreen& s, const ExtrasMissing& m)
{
    std::string text = m.key + " (" + definitionOf(s) + ":" + std::to_string(m.line) + "): " + m.text;
    if (!m.note.empty()) text += " — " + m.note;
    return text;
}

std::string missingWhat(const ExtrasScreen& s)
{
    if (s.kind == "recollection") return "scene never unlocked";
    if (s.kind == "flowchart") return "node never lit";
    return "never unlocked";
}

}  // namespace

// Gallery, scene and music screens all map to "view".
std::string definitionOf(const ExtrasScreen& s)
{
    if (s.kind == "recollection") return "sys_flashbak";
    if (s.kind == "flowchart") return "seltree";
    return "view";
}

// Adding total / 2 rounds half up. The cap at 99 keeps an incomplete screen from reading 100: 199
// of 200 gives (19900 + 100) / 200 = 100, which is capped to 99. A screen with no items counts as
// 100.
int percentOf(const ExtrasScreen& s)
{
    if (s.total <= 0 || s.reached >= s.total) return 100;
    return std::min(99, (s.reached * 100 + s.total / 2) / s.total);
}

bool isFinding(const ExtrasScreen& s)
{
    // A flowchart is never a finding, however few of its nodes are lit.
    return s.kind != "flowchart" && s.reached < s.total;
}

bool extrasFail(const ExtrasFindings& x, bool complete)
{
    // A failed start or any trace line fails the run whether or not every route was played.
    // Findings fail it only in a complete run, since a cut-short run may simply not have played
    // the unlocking route.
    if (!x.failure.empty() || !x.trace.empty()) return true;
    if (!complete) return false;
    return std::any_of(x.screens.begin(), x.screens.end(), isFinding);
}

void takeRouteGlobals(const nlohmann::json& result, ExtrasFindings& x)
{
    // A result without readable global data is skipped quietly. haveGlobals becomes true only once
    // at least one route's flags were merged.
    if (!result.contains("global")) return;
    ExploreGlobals g;
    if (!g.fromJson(result.at("global"))) return;
    x.globals.merge(g);
    x.haveGlobals = true;
}

void exploreExtras(const std::string& self, const std::string& gameDir, const std::string& workDir,
                   long long wallSeconds, const volatile sig_atomic_t& stop, ExtrasFindings& x)
{
    // No route got as far as a result: the game did not start, and its routes say so.
    if (!x.haveGlobals) return;
    const fs::path dir(workDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The process started below reads this exact file; see extrasProcessCommand.
    std::ofstream(dir / "globals.json") << x.globals.toJson().dump() << "\n";
    std::string why;
    // The two arguments after the option match the two that extrasProcessCommand requires.
    const bool ran = runToEnd({self, "--explore-extras", dir.string(), gameDir}, dir, wallSeconds, stop, why);
    // The trace lines written once the extras were open; the start-up's are the routes'.
    std::istringstream err(readWholeFile(dir / "stderr.txt"));
    // Lines before kExtrasOpenLine are skipped. Repeats, whether of each other or of trace lines
    // already held, are dropped. The trace is read even when the run failed.
    bool open = false;
    for (std::string line; std::getline(err, line);) {
        if (line == kExtrasOpenLine) {
            open = true;
            continue;
        }
        if (open && !line.empty() && std::find(x.trace.begin(), x.trace.end(), line) == x.trace.end())
            x.trace.push_back(line);
    }
    // When stopped, no failure is recorded and the work directory is left in place.
    if (stop) return;
    try {
        // Routing a failed run through the catch gives it the same "could not be opened" prefix as
        // a parse error.
        if (!ran) throw std::runtime_error(why);
        const nlohmann::json result = nlohmann::json::parse(readWholeFile(dir / "extras.json"));
        ExtrasFindings read;
        // Only the screens are taken, rewrapped so that the optional fields default. x.trace keeps
        // what was gathered from stderr above.
        extrasFromJson(nlohmann::json{{"screens", result.at("screens")}}, read);
        x.screens = std::move(read.screens);
        x.explored = true;
    } catch (const std::exception& e) {
        x.failure = std::string("the extras could not be opened: ") + e.what();
    }
    // Errors are ignored through ec. This line is never reached when `stop` was set.
    fs::remove_all(dir, ec);
}

int extrasProcessCommand(const std::vector<std::string>& args)
{
    // Status 2 covers both wrong usage and an unreadable flags record.
    if (args.size() != 2) {
        std::fprintf(stderr, "varnel: --explore-extras takes RESULT_DIR GAME_DIR\n");
        return 2;
    }
    ExploreExtrasOptions o;
    o.resultDir = args[0];
    std::error_code ec;
    // The game directory is made absolute and normalized, so the process does not depend on how
    // the path was written.
    o.gameDir = fs::absolute(args[1], ec).lexically_normal().string();
    try {
        if (!o.globals.fromJson(nlohmann::json::parse(readWholeFile(fs::path(o.resultDir) / "globals.json"))))
            throw std::runtime_error("not a record of flags");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnel: %s/globals.json: %s\n", o.resultDir.c_str(), e.what());
        return 2;
    }
    return runExploreExtras(o);
}

// The output includes percent and finding, which extrasFromJson ignores and recomputes. The
// counter is written only when it is not -1.
nlohmann::json extrasJson(const ExtrasFindings& x)
{
    nlohmann::json screens = nlohmann::json::array();
    for (const ExtrasScreen& s : x.screens) {
        nlohmann::json missing = nlohmann::json::array();
        for (const ExtrasMissing& m : s.missing) {
            nlohmann::json j = {{"key", m.key}, {"text", m.text}, {"line", m.line}, {"count", m.count}};
            if (!m.note.empty()) j["note"] = m.note;
            missing.push_back(std::move(j));
        }
        nlohmann::json j = {{"kind", s.kind},       {"name", s.name},   {"unit", s.unit},
                            {"line", s.line},       {"total", s.total}, {"reached", s.reached},
                            {"percent", percentOf(s)}, {"finding", isFinding(s)}, {"missing", missing}};
        if (s.counter >= 0) j["counter"] = s.counter;
        screens.push_back(std::move(j));
    }
    const auto findings = std::count_if(x.screens.begin(), x.screens.end(), isFinding);
    return {{"explored", x.explored}, {"failure", x.failure},   {"findings", findings},
            {"screens", screens},     {"trace", x.trace}};
}

namespace {

// A count of a part's record: a screen holds at most 100 sets of 50 items of 50 pictures.
int checkedCount(const nlohmann::json& value, const char* what)
{
    // get<int> throws on a value that is not a number. The limit of 250000 is the stated 100 × 50
    // × 50. The value -1 is allowed because it marks an absent counter.
    const int n = value.get<int>();
    if (n < -1 || n > 250000) throw std::runtime_error(std::string("the extras' ") + what + " is out of range");
    return n;
}

}  // namespace

void extrasFromJson(const nlohmann::json& j, ExtrasFindings& x)
{
    // Only "screens" is required. globals and haveGlobals are left untouched. A throw partway
    // through leaves x.screens partly filled.
    x.explored = j.value("explored", false);
    x.failure = j.value("failure", std::string());
    x.trace = j.value("trace", std::vector<std::string>());
    x.screens.clear();
    for (const nlohmann::json& s : j.at("screens")) {
        ExtrasScreen screen;
        screen.kind = s.at("kind").get<std::string>();
        screen.name = s.at("name").get<std::string>();
        screen.unit = s.at("unit").get<std::string>();
        screen.line = s.at("line").get<int>();
        screen.total = checkedCount(s.at("total"), "total");
        screen.reached = checkedCount(s.at("reached"), "reached");
        screen.counter = checkedCount(s.value("counter", nlohmann::json(-1)), "counter");
        for (const nlohmann::json& m : s.at("missing"))
            screen.missing.push_back({m.at("key").get<std::string>(), m.at("text").get<std::string>(),
                                      m.at("line").get<int>(), checkedCount(m.at("count"), "count"),
                                      m.value("note", std::string())});
        x.screens.push_back(std::move(screen));
    }
}

void mergeExtras(ExtrasFindings& into, const ExtrasFindings& part)
{
    // A part that neither opened the extras nor failed contributes nothing, not even its trace.
    if (!part.explored && part.failure.empty()) return;
    for (const std::string& t : part.trace)
        if (std::find(into.trace.begin(), into.trace.end(), t) == into.trace.end()) into.trace.push_back(t);
    if (!part.explored) {
        // While no part has opened the extras, the first failure seen is kept.
        if (!into.explored && into.failure.empty()) into.failure = part.failure;
        return;
    }
    // The first part that opened the extras replaces any earlier failure.
    if (!into.explored) {
        into.explored = true;
        into.failure.clear();
        into.screens = part.screens;
        return;
    }
    // Screens are matched by kind and name. A screen only in `part` is appended as it is, and a
    // screen only in `into` stays as it is.
    for (const ExtrasScreen& p : part.screens) {
        auto same = std::find_if(into.screens.begin(), into.screens.end(),
                                 [&](const ExtrasScreen& s) { return s.kind == p.kind && s.name == p.name; });
        if (same == into.screens.end()) {
            into.screens.push_back(p);
            continue;
        }
        // Missing in both parts, with the fewer pictures either left unseen.
        std::vector<ExtrasMissing> both;
        int unseen = 0;
        for (const ExtrasMissing& m : same->missing)
            for (const ExtrasMissing& o : p.missing)
                if (m.key == o.key) {
                    // Suppose both screens have a total of 10. `into` misses key k with 3 unseen;
                    // `part` misses k with 1 unseen and j with 2. The result is k with 1 unseen,
                    // unseen = 1, and reached = 9.
                    both.push_back(m.count <= o.count ? m : o);
                    unseen += both.back().count;
                }
        same->missing = std::move(both);
        same->total = std::max(same->total, p.total);
        same->reached = same->total - unseen;
        // Only screens that already show a page counter get it recomputed from the merged counts.
        if (same->counter >= 0) same->counter = galleryPercent(same->reached, same->total);
    }
}

std::string extrasHtml(const ExtrasFindings& x, bool complete)
{
    std::ostringstream o;
    o << "<h2 id=\"extras\">Extras</h2>\n";
    // This is the state exploreExtras leaves when no route produced global data.
    if (!x.explored && x.failure.empty()) {
        o << "<p>The extras were not opened: no route got as far as a result.</p>\n";
        return o.str();
    }
    o << "<p>Opened with the flags of every route joined, as a player who played them all would have them"
      << (complete ? "" : " (the run was cut short: routes not played may unlock more)") << ".</p>\n";
    if (!x.failure.empty()) o << "<p class=\"fail\">" << escapeMarkup(x.failure) << "</p>\n";
    if (!x.screens.empty()) {
        o << "<table><tr><th>screen</th><th>reached</th><th>never unlocked</th></tr>\n";
        for (const ExtrasScreen& s : x.screens) {
            // A fully reached screen is "ok" and a finding is "fail". A flowchart below its total
            // gets no class.
            const char* cls = s.reached >= s.total ? "ok" : isFinding(s) ? "fail" : "";
            // With spaces replaced, "flowchart" and "tree 0" give "x-flowchart-tree-0".
            std::string id = "x-" + s.kind + "-" + s.name;
            std::replace(id.begin(), id.end(), ' ', '-');
            o << "<tr id=\"" << escapeMarkup(id) << "\"><td>" << escapeMarkup(screenTitle(s))
              << "</td><td class=\"" << cls << "\">" << escapeMarkup(reachedText(s)) << "</td><td>";
            for (size_t i = 0; i < s.missing.size(); ++i)
                o << (i ? "<br>" : "") << escapeMarkup(missingText(s, s.missing[i]));
            o << "</td></tr>\n";
        }
        o << "</table>\n";
    } else if (x.explored) {
        o << "<p>The scripts open no gallery view, recollection screen or flowchart.</p>\n";
    }
    if (!x.trace.empty()) {
        o << "<p class=\"fail\">Trace lines while the extras were open:</p><ul>\n";
        for (const std::string& t : x.trace) o << "<li><code>" << escapeMarkup(t) << "</code></li>\n";
        o << "</ul>\n";
    }
    return o.str();
}

void printExtras(const ExtrasFindings& x, bool complete)
{
    if (!x.failure.empty()) std::printf("  extras: %s\n", x.failure.c_str());
    if (!x.screens.empty()) {
        std::string line;
        for (const ExtrasScreen& s : x.screens)
            line += (line.empty() ? "" : ", ") + screenTitle(s) + " " + std::to_string(percentOf(s)) + " %";
        std::printf("  extras: %s\n", line.c_str());
    }
    for (const ExtrasScreen& s : x.screens) {
        // Fully reached screens print no detail.
        if (s.reached >= s.total) continue;
        // What can never be unlocked is the maker's to mend; a run cut short may
        // simply not have played the route that unlocks it.
        const bool finding = isFinding(s) && complete;
        // A flowchart below 100 % prints no percentage line, though its unlit nodes still print
        // below as warnings.
        if (isFinding(s))
            std::printf("  %s: %s %s: %s\n", finding ? "finding" : "warning", screenTitle(s).c_str(),
                        complete ? "can never reach 100 %" : "below 100 % in the routes played", reachedText(s).c_str());
        for (const ExtrasMissing& m : s.missing)
            std::printf("  %s: %s %s: %s\n", finding ? "finding" : "warning", screenTitle(s).c_str(),
                        missingWhat(s).c_str(), missingText(s, m).c_str());
    }
    for (const std::string& t : x.trace) std::printf("  extras: %s\n", t.c_str());
}

}  // namespace varnel::explore
