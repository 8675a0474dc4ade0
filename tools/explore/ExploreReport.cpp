/*
 * Writes an exploration's findings as routes.json, coverage.json and report.html in one folder,
 * and reads the two JSON files back so the findings of several parts can be gathered into a single
 * Findings. The same helpers (endingKey, ownFault, routeFailed, countRoutes, endingsReached)
 * decide what counts as an ending or a fault for the JSON stats, the summary lines of
 * endingsSummary and the HTML page, so all three agree. Choices and routes are named by their
 * picks: "-" for the start, option numbers joined by dots below it. The HTML tree is drawn by
 * walking from root picks through childPicks. readReport adds to `f` rather than replacing it, so
 * calling it once per part accumulates the parts.
 */
#include "tools/explore/ExploreReport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/ExploreRoute.h"

namespace varnel::explore {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Binary mode passes bytes through unchanged. A missing or unreadable file gives an empty string,
// not an error, so callers check that the file exists first (readReport and treeNode both do).
std::string readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Standard base64 with '=' padding: each three input bytes become four digits. It is used to put
// thumbnail PNGs into the page as data URLs.
std::string base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Only whole triples are taken here; the tail of zero, one or two bytes is padded below.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte is cast to uint8_t before shifting, so a char above 127 is not sign-extended
        // into the upper bits. The 24 bits in v are then cut into four 6-bit digits.
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One byte left gives two digits and "=="; two bytes left give three digits and one '='. For
    // example, a 5-byte input gives four digits plus "xyz=", eight characters in all.
    if (i + 1 == bytes.size()) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Runs of numbers for people: "3-7, 12".
std::string ranges(const std::vector<int>& numbers)
{
    std::string out;
    // Each outer step moves j forward while the next number is exactly one more. For
    // {3,4,5,6,7,12}: i=0 and j=4 give "3-7", then i=5 and j=5 give "12". Runs only form across
    // adjacent entries, so the order of the input matters.
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(numbers[i]);
        if (j > i) out += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return out;
}

// These are the lines of c.lines that are not in c.run, kept in c.lines order. They feed both the
// run counts and the never-run lists in coverage.json and the HTML table.
std::vector<int> unrunLines(const ScriptCoverage& c)
{
    std::vector<int> out;
    for (int l : c.lines)
        if (!c.run.count(l)) out.push_back(l);
    return out;
}

// A label counts as reached when its own line was read or the lines after it up to the
// first that does something: a jump lands just after the label line.
bool labelReached(const ScriptCoverage& c, int labelLine)
{
    if (c.run.count(labelLine)) return true;
    // upper_bound needs c.lines in ascending order. It finds the first statement line after the
    // label.
    auto next = std::upper_bound(c.lines.begin(), c.lines.end(), labelLine);
    const int until = next == c.lines.end() ? labelLine + 1 : *next;
    for (int l = labelLine + 1; l <= until; ++l)
        if (c.run.count(l)) return true;
    return false;
}

// These key names must match those traceFromJson reads back in readReport.
json traceJson(const std::vector<TraceLine>& trace)
{
    json out = json::array();
    for (const TraceLine& t : trace) out.push_back({{"text", t.text}, {"script", t.script}, {"line", t.line}});
    return out;
}

// These keys ("number", "text", "line") are the ones readReport reads back, both for choices and
// for coverage options.
json optionsJson(const std::vector<ChoiceOption>& options)
{
    json out = json::array();
    for (const ChoiceOption& o : options) out.push_back({{"number", o.number}, {"text", o.text}, {"line", o.line}});
    return out;
}

// The endings table of routes.json, and the ending lines no route ran, by the same names.
json endingsJson(const Findings& f)
{
    json reached = json::array(), never = json::array();
    // Rows come in the order endingsReached gives them. "routes" is the count of the row's picks,
    // which are listed in full here, unlike the shortened summary lists.
    for (const EndingRow& row : endingsReached(f.routes)) {
        json j = endingJson(row.ending);
        j["end"] = row.end;
        j["routes"] = row.picks.size();
        j["picks"] = row.picks;
        j["with_faults"] = row.faults;
        reached.push_back(std::move(j));
    }
    for (const EndingLine& e : endingsNeverReached(f.coverage))
        never.push_back({{"name", e.name}, {"script", e.script}, {"line", e.line}});
    return {{"reached", std::move(reached)}, {"never_reached", std::move(never)}};
}

// Opening the stream truncates any existing file. Closing it before the check makes a failure to
// flush the last bytes count too.
bool writeFile(const fs::path& path, const std::string& text, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    // On failure the error names the path and nothing else.
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// This is declared here so writeReport can call html before its definition further down, in the
// same unnamed namespace.
std::string html(const Findings& f, const std::string& outDir);

}  // namespace

std::string endCaption(const std::string& end)
{
    static const std::map<std::string, std::string> kCaptions = {
        {"gameclr", "game cleared (gameclr)"},
        {"end", "end of the story"},
        {"title", "back at the title"},
        {"exit", "the game closed"},
        {"screen", "an extras screen"},
        {"merged", "merged"},
        {"limit", "limit"},
        {"hang", "hang"},
        {"crash", "crash"},
        {"start-failed", "start failed"},
        {"bad-pick", "bad pick"},
        {"stuck", "stuck at a choice"},
    };
    // An end code that is not in the table is shown as it stands, so a new end code still appears,
    // just without a caption.
    auto it = kCaptions.find(end);
    return it == kCaptions.end() ? end : it->second;
}

// Adds up the trace lines recorded at each choice the route passed on its way. For picks "2.1.3"
// it looks up "-", "2" and "2.1", but not "2.1.3" itself. A prefix with no entry adds nothing.
int traceLinesAbove(const std::string& picks, const std::map<std::string, int>& linesAtChoice)
{
    // "-" is the start itself, so there is no choice above it.
    if (picks == "-") return 0;
    int n = 0;
    auto at = [&](const std::string& prefix) {
        auto it = linesAtChoice.find(prefix);
        if (it != linesAtChoice.end()) n += it->second;
    };
    at("-");
    // Each dot ends one prefix. The full picks string is never looked up.
    for (size_t dot = picks.find('.'); dot != std::string::npos; dot = picks.find('.', dot + 1))
        at(picks.substr(0, dot));
    return n;
}

// A fault of the route's own: a failure end or trace lines written after its last choice. Trace
// lines met before a choice above it do not count here.
bool ownFault(const Route& r)
{
    static const std::set<std::string> kFailures = {"limit", "hang", "crash", "start-failed", "bad-pick", "stuck"};
    return kFailures.count(r.end) || !r.trace.empty();
}

// This also counts trace lines above the route. Every route below a choice that has trace lines is
// therefore failed, which is why the HTML fault list names such choices once instead of each
// route.
bool routeFailed(const Route& r)
{
    return ownFault(r) || r.traceAbove > 0;
}

// Which ending row a route that reached an ending belongs to: its name and how it
// ended, a route that ran out after "gameclr" counted as one that ran out.
std::pair<std::string, std::string> endingKey(const Route& r)
{
    // Example: a route ending "A" with end "gameclr" and one ending "A" with end "end" fall into
    // the same row, keyed ("A", "end").
    return {r.ending.name, r.end == "gameclr" ? "end" : r.end};
}

RouteCounts countRoutes(const std::vector<Route>& routes)
{
    RouteCounts n;
    std::set<std::pair<std::string, std::string>> endings;
    for (const Route& r : routes) {
        if (reachedEnding(r)) endings.insert(endingKey(r));
        if (routeFailed(r)) ++n.failures;
        if (r.end == "screen") ++n.screens;
    }
    // "endings" counts distinct ending keys, while failures and screens count routes.
    n.endings = static_cast<int>(endings.size());
    return n;
}

// Ends such as "merged" and "screen", and every failure end, are not endings.
bool reachedEnding(const Route& r)
{
    static const std::set<std::string> kEndings = {"gameclr", "end", "title", "exit"};
    return kEndings.count(r.end) > 0;
}

std::vector<EndingRow> endingsReached(const std::vector<Route>& routes)
{
    std::vector<EndingRow> rows;
    std::map<std::pair<std::string, std::string>, size_t> at;
    for (const Route& r : routes) {
        if (!reachedEnding(r)) continue;
        // try_emplace keeps the first index for each key. Rows therefore come in the order their
        // first route appears, and the row's ending data is taken from that first route.
        auto [it, added] = at.try_emplace(endingKey(r), rows.size());
        // The row's end comes from the key, not the route, so "gameclr" is stored as "end".
        if (added) rows.push_back({r.ending, it->first.second, {}, 0});
        EndingRow& row = rows[it->second];
        row.picks.push_back(r.picks);
        if (routeFailed(r)) ++row.faults;
    }
    return rows;
}

std::vector<EndingLine> endingsNeverReached(const std::map<std::string, ScriptCoverage>& coverage)
{
    std::vector<EndingLine> out;
    for (const auto& [script, c] : coverage)
        for (int line : c.endings)
            if (!c.run.count(line)) {
                auto name = c.endingNames.find(line);
                // An ending line with no name is named "script:line". The results are ordered by
                // script, through the map, and then by c.endings order.
                out.push_back(
                    {name == c.endingNames.end() ? script + ":" + std::to_string(line) : name->second, script, line});
            }
    return out;
}

std::vector<std::string> endingsSummary(const Findings& f, size_t most)
{
    constexpr size_t kPicksShown = 5;
    std::vector<std::string> out;
    const std::vector<EndingRow> rows = endingsReached(f.routes);
    // At most `most` rows are shown, each with up to five picks. With `most` 0 only the "more
    // endings" line and the warnings remain.
    for (size_t i = 0; i < rows.size() && i < most; ++i) {
        const EndingRow& row = rows[i];
        std::string picks;
        for (size_t k = 0; k < row.picks.size() && k < kPicksShown; ++k) picks += (k ? ", " : "") + row.picks[k];
        // The ellipsis marks picks that were left out; the full lists are in routes.json.
        if (row.picks.size() > kPicksShown) picks += ", …";
        std::string line = "  ending: " + row.ending.name + ", " + endCaption(row.end) + ": " +
                           std::to_string(row.picks.size()) + (row.picks.size() == 1 ? " route (" : " routes (") +
                           picks + ")";
        if (row.faults) line += ", " + std::to_string(row.faults) + " with faults";
        out.push_back(std::move(line));
    }
    // The never-reached warnings below are not capped by `most`.
    if (rows.size() > most)
        out.push_back("  … and " + std::to_string(rows.size() - most) + " more endings in the report");
    // Endings the game holds that no route ran: hidden by a condition that never
    // holds, a label nothing jumps to, or a bound that cut the run short.
    for (const EndingLine& e : endingsNeverReached(f.coverage))
        out.push_back("  warning: ending never reached: " + e.script + ":" + std::to_string(e.line) + " (" + e.name +
                      ")");
    return out;
}

bool anyFailure(const Findings& f)
{
    return std::any_of(f.routes.begin(), f.routes.end(), routeFailed);
}

// The three files are written in order, and && stops at the first that fails. Files already
// written stay on disk, and `error` names the file that failed.
bool writeReport(const Findings& f, const std::string& outDir, std::string& error)
{
    json routes = json::array();
    for (const Route& r : f.routes) {
        json j = {{"picks", r.picks},   {"pick_texts", r.pickTexts},   {"end", r.end},
                  {"detail", r.detail}, {"trace", traceJson(r.trace)}, {"trace_above", r.traceAbove},
                  {"messages", r.messages}, {"time_ms", r.timeMs}};
        // merged_into is written only when set; readReport reads it with value(), so a missing key
        // comes back empty.
        if (!r.mergedInto.empty()) j["merged_into"] = r.mergedInto;
        if (reachedEnding(r)) j["ending"] = endingJson(r.ending);
        routes.push_back(std::move(j));
    }
    json choices = json::array();
    for (const ChoicePoint& c : f.choices)
        choices.push_back({{"picks", c.picks},
                           {"pick_texts", c.pickTexts},
                           {"kind", c.kind},
                           {"script", c.script},
                           {"line", c.line},
                           {"hash", c.hash},
                           {"options", optionsJson(c.options)},
                           {"thumb", c.thumb},
                           {"trace", traceJson(c.trace)},
                           {"messages", c.messages},
                           {"time_ms", c.timeMs}});
    // This is the same count the HTML header and the endings section use.
    const RouteCounts counts = countRoutes(f.routes);
    json stats = {{"routes", f.routes.size()},
                  {"choices", f.choices.size()},
                  {"merged", f.merged},
                  {"endings", counts.endings},
                  {"failures", counts.failures},
                  {"pending", f.pending.size()},
                  {"runs", f.runs},
                  {"wall_ms", f.wallMs},
                  {"route_wall_ms", f.routeWallMs},
                  {"replay_wall_ms", f.replayWallMs},
                  {"merge", f.mergeStates}};
    if (!f.stopReason.empty()) stats["stopped"] = f.stopReason;
    // Unlike "endings", which counts distinct ending rows, this counts routes.
    stats["routes_at_endings"] = std::count_if(f.routes.begin(), f.routes.end(), reachedEnding);
    stats["routes_at_screens"] = counts.screens;
    json r = {{"game_fingerprint", f.gameFingerprint},
              {"routes", routes},
              {"endings", endingsJson(f)},
              {"choices", choices},
              {"pending", f.pending},
              {"optional_files_absent", f.optionalAbsent},
              {"extras", extrasJson(f.extras)},
              {"stats", stats}};

    // Each script stores both the derived lists (never run, never reached, never offered) and the
    // raw data (all_lines, labels, options, run, offered, endings, ending_names). readReport reads
    // only the raw data, so joined parts can be worked out again from their union.
    json scripts = json::object();
    for (const auto& [name, c] : f.coverage) {
        json labels = json::array(), neverReached = json::array();
        for (const auto& [label, line] : c.labels) {
            labels.push_back({{"label", label}, {"line", line}});
            if (!labelReached(c, line)) neverReached.push_back({{"label", label}, {"line", line}});
        }
        std::vector<ChoiceOption> notOffered;
        for (const ChoiceOption& o : c.options)
            if (!c.offered.count(o.line)) notOffered.push_back(o);
        const std::vector<int> unrun = unrunLines(c);
        std::vector<int> endingsNeverRun;
        for (int l : c.endings)
            if (!c.run.count(l)) endingsNeverRun.push_back(l);
        scripts[name] = {{"lines", c.lines.size()},
                         {"lines_run", c.lines.size() - unrun.size()},
                         {"lines_never_run", unrun},
                         {"labels_never_reached", neverReached},
                         {"endings_never_reached", endingsNeverRun},
                         {"options_never_offered", optionsJson(notOffered)},
                         {"all_lines", c.lines},
                         {"labels", labels},
                         {"options", optionsJson(c.options)},
                         {"run", std::vector<int>(c.run.begin(), c.run.end())},
                         {"offered", std::vector<int>(c.offered.begin(), c.offered.end())},
                         {"endings", c.endings}};
        json names = json::array();
        for (const auto& [line, ending] : c.endingNames) names.push_back({{"line", line}, {"name", ending}});
        scripts[name]["ending_names"] = std::move(names);
    }
    json coverage = {{"scripts", scripts}};

    const fs::path dir(outDir);
    // Indent of one space. Invalid UTF-8 in any string is replaced instead of making dump throw.
    const auto dump = [](const json& j) { return j.dump(1, ' ', false, json::error_handler_t::replace) + "\n"; };
    return writeFile(dir / "routes.json", dump(r), error) && writeFile(dir / "coverage.json", dump(coverage), error) &&
           writeFile(dir / "report.html", html(f, outDir), error);
}

namespace {

// A part's files name other files and folders by its picks: anything but digits and
// dots could lead out of the joined report's folder.
std::string checkedPicks(const json& value, const char* what)
{
    std::string text = value.get<std::string>();
    std::vector<int> picks;
    // The picks must survive a round trip through parsePicks and picksText unchanged, so only the
    // one accepted spelling passes. A failure throws, and readReport reports that as a damaged
    // file.
    if (!parsePicks(text, picks) || picksText(picks) != text)
        throw std::runtime_error(std::string(what) + " '" + text + "' are not picks (numbers joined by dots)");
    return text;
}

// at() throws on a missing key, which marks the whole part as damaged.
std::vector<TraceLine> traceFromJson(const json& lines)
{
    std::vector<TraceLine> out;
    for (const json& t : lines)
        out.push_back({t.at("text").get<std::string>(), t.at("script").get<std::string>(), t.at("line").get<int>()});
    return out;
}

}  // namespace

// Appends one part to `f`: routes, choices and pending picks are added, counters are summed, and
// coverage is merged. The fingerprint and the merge setting come from the last part read.
bool readReport(const std::string& dirText, Findings& f, std::string& error)
{
    const fs::path dir(dirText);
    const fs::path routesPath = dir / "routes.json", coveragePath = dir / "coverage.json";
    // `current` follows the file being read, so the error names routes.json or coverage.json.
    fs::path current = routesPath;
    try {
        std::error_code ec;
        // The "missing" text is a marker that the catch turns into "no such file".
        if (!fs::is_regular_file(routesPath, ec)) throw std::runtime_error("missing");
        json r = json::parse(readWholeFile(routesPath));
        for (const json& j : r.at("routes")) {
            Route route;
            route.picks = checkedPicks(j.at("picks"), "a route's picks");
            route.pickTexts = j.at("pick_texts").get<std::vector<std::string>>();
            route.end = j.at("end").get<std::string>();
            route.detail = j.at("detail").get<std::string>();
            route.mergedInto = j.value("merged_into", std::string());
            // This is checked only for its form; the text is kept as read.
            if (!route.mergedInto.empty()) checkedPicks(j.at("merged_into"), "the picks a route merged into");
            route.trace = traceFromJson(j.at("trace"));
            route.traceAbove = j.at("trace_above").get<int>();
            route.messages = j.at("messages").get<std::vector<std::string>>();
            route.timeMs = j.at("time_ms").get<uint64_t>();
            if (j.contains("ending")) route.ending = endingFromJson(j.at("ending"));
            f.routes.push_back(std::move(route));
        }
        for (const json& j : r.at("choices")) {
            ChoicePoint c;
            c.picks = checkedPicks(j.at("picks"), "a choice's picks");
            c.pickTexts = j.at("pick_texts").get<std::vector<std::string>>();
            c.kind = j.at("kind").get<std::string>();
            c.script = j.at("script").get<std::string>();
            c.line = j.at("line").get<int>();
            c.hash = j.at("hash").get<std::string>();
            for (const json& o : j.at("options"))
                c.options.push_back(
                    {o.at("number").get<int>(), o.at("text").get<std::string>(), o.at("line").get<int>()});
            c.thumb = j.at("thumb").get<std::string>();
            c.trace = traceFromJson(j.at("trace"));
            c.messages = j.at("messages").get<std::vector<std::string>>();
            c.timeMs = j.at("time_ms").get<uint64_t>();
            // Thumbnails are named by the picks of their choice, so they keep their name
            // in the joined report; one that went missing is simply not shown. Only the
            // part's own picture is read: no other name, nothing a link leads out to.
            if (!c.thumb.empty()) {
                // The thumbnail must be exactly thumbs/<picks>.png. Because the picks were already
                // checked, this name holds only digits, dots and that fixed frame.
                if (c.thumb != "thumbs/" + c.picks + ".png")
                    throw std::runtime_error("the thumbnail '" + c.thumb + "' is not the part's own thumbs/" + c.picks +
                                             ".png");
                const fs::path file = dir / c.thumb;
                // symlink_status does not follow links. A thumbnail that exists is rejected if it
                // or the thumbs folder is a link, or if it is not a regular file. A missing one
                // passes here and is skipped when the page is drawn.
                if (fs::exists(fs::symlink_status(file, ec)) &&
                    (fs::is_symlink(fs::symlink_status(file, ec)) || fs::is_symlink(fs::symlink_status(dir / "thumbs", ec)) ||
                     !fs::is_regular_file(file, ec)))
                    throw std::runtime_error("the thumbnail '" + c.thumb + "' is not a picture file inside the part");
                // The path is stored joined to the part's folder, so it names the part's file and
                // not one in the joined report's folder.
                c.thumb = file.string();
            }
            f.choices.push_back(std::move(c));
        }
        // Pending picks get the same check, since they too are used to build names.
        for (const json& p : r.at("pending")) f.pending.push_back(checkedPicks(p, "pending picks"));
        for (const std::string& name : r.value("optional_files_absent", std::vector<std::string>()))
            f.optionalAbsent.insert(name);
        // Each part overwrites this, so the last part read wins.
        f.gameFingerprint = r.at("game_fingerprint").get<std::string>();
        if (r.contains("extras")) extrasFromJson(r.at("extras"), f.extras);
        const json& stats = r.at("stats");
        f.mergeStates = stats.at("merge").get<bool>();
        // Counters add up across parts. Wall time instead keeps the largest part's value, while
        // the per-route times are summed.
        f.merged += stats.at("merged").get<int>();
        f.runs += stats.at("runs").get<int>();
        f.wallMs = std::max(f.wallMs, stats.at("wall_ms").get<uint64_t>());
        f.routeWallMs += stats.at("route_wall_ms").get<uint64_t>();
        f.replayWallMs += stats.at("replay_wall_ms").get<uint64_t>();

        // Switched before the coverage file is opened, so any error from here on names
        // coverage.json.
        current = coveragePath;
        if (!fs::is_regular_file(coveragePath, ec)) throw std::runtime_error("missing");
        json c = json::parse(readWholeFile(coveragePath));
        for (const auto& [name, s] : c.at("scripts").items()) {
            // operator[] creates the script or reuses one from an earlier part. Lines, labels,
            // options and endings are replaced; run and offered are merged by insert, so a line
            // run in any part counts as run.
            ScriptCoverage& cov = f.coverage[name];
            cov.lines = s.at("all_lines").get<std::vector<int>>();
            cov.labels.clear();
            for (const json& l : s.at("labels"))
                cov.labels.emplace_back(l.at("label").get<std::string>(), l.at("line").get<int>());
            cov.options.clear();
            for (const json& o : s.at("options"))
                cov.options.push_back(
                    {o.at("number").get<int>(), o.at("text").get<std::string>(), o.at("line").get<int>()});
            for (int l : s.at("run").get<std::vector<int>>()) cov.run.insert(l);
            for (int l : s.at("offered").get<std::vector<int>>()) cov.offered.insert(l);
            // endings and ending_names may be absent; then the script has no endings, or no names
            // for them.
            cov.endings = s.value("endings", std::vector<int>());
            if (s.contains("ending_names"))
                for (const json& e : s.at("ending_names"))
                    cov.endingNames[e.at("line").get<int>()] = e.at("name").get<std::string>();
        }
    } catch (const std::exception& e) {
        // Example: a missing coverage.json gives "<dir>/coverage.json: no such file", and a parse
        // error gives ": damaged: " followed by the exception text.
        error = current.string() + ": " +
                (std::string(e.what()) == "missing" ? "no such file" : "damaged: " + std::string(e.what()));
        return false;
    }
    return true;
}

namespace {

// The class names here (choice, end, bad, merged, pending, tree, deep, ok, fail) are the ones the
// page builders below emit.
const char kStyle[] = R"(body{font-family:sans-serif;margin:1.5em;color:#222}
h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.5em;border-bottom:1px solid #ccc}
ul.tree{list-style:none;padding-left:1.2em;border-left:1px dotted #aaa}
ul.tree.deep{padding-left:.3em;border-left:2px solid #c9c9e8}
body{overflow-wrap:anywhere}summary{cursor:pointer}
.choice{display:flex;gap:.6em;align-items:center;margin:.3em 0}
.choice img{width:160px;height:120px;border:1px solid #888}
.end{padding:.1em .4em;border-radius:.3em;background:#e6f2e6}
.bad{background:#f6d8d8}.merged{background:#eee}.pending{background:#fff3cd}
code{background:#f4f4f4}td,th{padding:.15em .6em;text-align:left}
.ok{color:#2a7a2a}.fail{color:#b22}
)";

// These are pointers into f.choices and f.routes, so they stay valid only while `f` is unchanged
// during html. They are keyed by picks; if two entries share picks, the later one wins.
struct TreeIndex {
    std::map<std::string, const ChoicePoint*> choices;
    std::map<std::string, const Route*> routes;
    std::set<std::string> pending;
};

// Example: parent "-" with option 2 gives "2"; parent "2" with option 1 gives "2.1".
std::string childPicks(const std::string& parent, int number)
{
    return parent == "-" ? std::to_string(number) : parent + "." + std::to_string(number);
}

std::string routeLabel(const Route& r)
{
    // A failed route is marked bad even when it is also merged.
    std::string cls = routeFailed(r) ? "end bad" : r.end == "merged" ? "end merged" : "end";
    std::string text = endCaption(r.end);
    if (!r.detail.empty()) text += ": " + r.detail;
    if (reachedEnding(r) && !r.ending.name.empty()) text += " — ending " + r.ending.name;
    std::string out =
        "<span class=\"" + cls + "\" id=\"r-" + escapeMarkup(r.picks) + "\">" + escapeMarkup(text) + "</span>";
    // This links to the c-<picks> anchor that treeNode gives the choice the route merged into.
    if (!r.mergedInto.empty())
        out += " <a href=\"#c-" + escapeMarkup(r.mergedInto) + "\">same state as " + escapeMarkup(r.mergedInto) + "</a>";
    if (!r.trace.empty())
        out += " <a href=\"#t-" + escapeMarkup(r.picks) + "\">" + std::to_string(r.trace.size()) + " trace lines</a>";
    return out;
}

// A route recorded at `picks` takes precedence over a choice there. If neither exists, the branch
// is shown as not explored. Otherwise the choice is drawn and each of its options is visited with
// depth + 1.
void treeNode(std::ostringstream& o, const TreeIndex& index, const std::string& picks, const std::string& outDir,
              int depth)
{
    if (auto r = index.routes.find(picks); r != index.routes.end()) {
        o << routeLabel(*r->second);
        return;
    }
    auto c = index.choices.find(picks);
    // This also covers pending picks, which need no lookup in index.pending.
    if (c == index.choices.end()) {
        o << "<span class=\"end pending\" id=\"p-" << escapeMarkup(picks) << "\">not explored</span>";
        return;
    }
    const ChoicePoint& cp = *c->second;
    o << "<div class=\"choice\" id=\"c-" << escapeMarkup(picks) << "\">";
    // The picture is put into the page itself, so report.html needs no thumbs folder beside it. A
    // file that is gone is simply not shown.
    if (!cp.thumb.empty()) {
        fs::path thumb(cp.thumb);
        // Relative thumbnail paths are taken from the report's own folder.
        if (thumb.is_relative()) thumb = fs::path(outDir) / thumb;
        std::error_code ec;
        if (fs::is_regular_file(thumb, ec))
            o << "<img alt=\"the screen at this choice\" src=\"data:image/png;base64," << base64(readWholeFile(thumb))
              << "\">";
    }
    o << "<span><b>" << escapeMarkup(cp.script) << ":" << cp.line << "</b> "
      << (cp.kind == "map" ? "click map" : "choice") << " <small>(picks " << escapeMarkup(picks) << ")</small>";
    if (!cp.trace.empty())
        o << " <a class=\"end bad\" href=\"#t-" << escapeMarkup(picks) << "\">" << cp.trace.size()
          << " trace lines on the way here</a>";
    o << "</span></div>\n";
    // Past depth 200 the choice itself is still drawn, but none of its options.
    if (depth > 200) {
        o << "<p>… deeper choices are in routes.json</p>";
        return;
    }
    // The first levels are open and indented; deeper ones are folded, and from
    // kIndentedLevels on they are no longer indented, so an 80-deep chain stays
    // within the page.
    constexpr int kOpenLevels = 3, kIndentedLevels = 8;
    // Example: depths 0 to 2 start open, and 3 or more start folded. From depth 8 the list gets
    // the "deep" class, whose smaller padding stops the indent from growing.
    o << "<details" << (depth < kOpenLevels ? " open" : "") << "><summary>" << cp.options.size()
      << " options</summary>\n<ul class=\"tree" << (depth >= kIndentedLevels ? " deep" : "") << "\">\n";
    for (const ChoiceOption& opt : cp.options) {
        const std::string next = childPicks(picks, opt.number);
        o << "<li>" << opt.number << ". " << escapeMarkup(opt.text) << " → ";
        treeNode(o, index, next, outDir, depth + 1);
        o << "</li>\n";
    }
    o << "</ul></details>\n";
}

// The endings reached, each with the routes that reach it linked to their place in the
// tree; then the ending lines no route ran, named alike. Merged routes and extras
// screens are no endings: they are counted apart.
void endingsSection(std::ostringstream& o, const Findings& f)
{
    // Up to 50 pick links are shown per row here, against five in endingsSummary.
    constexpr size_t kPicksShown = 50;
    const std::vector<EndingRow> rows = endingsReached(f.routes);
    size_t routes = 0;
    for (const EndingRow& row : rows) routes += row.picks.size();
    // This is the same screens count that routes_at_screens holds in routes.json.
    const int screens = countRoutes(f.routes).screens;
    o << "<h2 id=\"endings\">Endings reached</h2>\n<p>" << rows.size() << " endings, reached by " << routes
      << " routes; " << f.merged << " merged routes and " << screens
      << " routes at an extras screen are not endings.</p>\n";
    if (!rows.empty()) {
        o << "<table><tr><th>ending</th><th>then</th><th>routes</th><th>picks</th></tr>\n";
        for (size_t i = 0; i < rows.size(); ++i) {
            const EndingRow& row = rows[i];
            // Rows are numbered from 1 in the order endingsReached gives them.
            o << "<tr id=\"e-" << (i + 1) << "\"><td>" << escapeMarkup(row.ending.name) << "</td><td>"
              << escapeMarkup(endCaption(row.end)) << "</td><td>" << row.picks.size();
            if (row.faults) o << " <span class=\"fail\">(" << row.faults << " with faults)</span>";
            o << "</td><td>";
            for (size_t k = 0; k < row.picks.size() && k < kPicksShown; ++k)
                o << (k ? ", " : "") << "<a href=\"#r-" << escapeMarkup(row.picks[k]) << "\">" << escapeMarkup(row.picks[k])
                  << "</a>";
            if (row.picks.size() > kPicksShown) o << ", … (all in routes.json)";
            o << "</td></tr>\n";
        }
        o << "</table>\n";
    }
    const std::vector<EndingLine> never = endingsNeverReached(f.coverage);
    if (!never.empty()) {
        o << "<p class=\"fail\">Endings no route reached:</p>\n<ul>\n";
        for (const EndingLine& e : never)
            o << "<li>" << escapeMarkup(e.name) << " <small>(" << escapeMarkup(e.script) << ":" << e.line
              << ")</small></li>\n";
        o << "</ul>\n";
    }
}

std::string html(const Findings& f, const std::string& outDir)
{
    TreeIndex index;
    // The index must be built before any tree node is drawn.
    for (const ChoicePoint& c : f.choices) index.choices[c.picks] = &c;
    for (const Route& r : f.routes) index.routes[r.picks] = &r;
    // These three names bind to RouteCounts' members in their declared order, so reordering those
    // members would swap these values.
    const auto [endings, failures, screens] = countRoutes(f.routes);
    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Routes explored</title><style>"
      << kStyle << "</style></head><body>\n<h1>Routes explored</h1>\n";
    // The summary line is shown in the fail style as soon as one route has a fault, counting
    // faults inherited from above.
    o << "<p class=\"" << (failures ? "fail" : "ok") << "\">" << f.routes.size() << " routes, " << f.choices.size()
      << " choices, " << f.merged << " merged, " << endings << " endings, " << failures << " with faults";
    if (!f.pending.empty()) o << ", " << f.pending.size() << " not explored (" << escapeMarkup(f.stopReason) << ")";
    o << ".</p>\n";

    // What needs the maker first: each route with a fault, linked to its place in the
    // tree and to its trace lines.
    // Trace lines on the way to a choice are listed once, at the choice: every route
    // below it passed them too and counts as one with a fault.
    if (failures) {
        // Choices come first, each listed once for its trace lines; their inherited faults are not
        // repeated route by route.
        o << "<h2 id=\"faults\">Faults</h2>\n<ul>\n";
        for (const ChoicePoint& c : f.choices) {
            if (c.trace.empty()) continue;
            o << "<li><a href=\"#c-" << escapeMarkup(c.picks) << "\">choice " << escapeMarkup(c.picks) << "</a> ("
              << escapeMarkup(c.script) << ":" << c.line << "): <a href=\"#t-" << escapeMarkup(c.picks) << "\">"
              << c.trace.size() << " trace lines</a> on the way to it, first <code>" << escapeMarkup(c.trace.front().text)
              << "</code>; every route below it passes there</li>\n";
        }
        for (const Route& r : f.routes) {
            // Only the route's own faults are listed; routes that failed only through a choice
            // above them are covered by that choice's line.
            if (!ownFault(r)) continue;
            o << "<li><a href=\"#r-" << escapeMarkup(r.picks) << "\">route " << escapeMarkup(r.picks) << "</a>: "
              << escapeMarkup(endCaption(r.end)) << (r.detail.empty() ? "" : " — " + escapeMarkup(r.detail));
            if (!r.trace.empty())
                o << "; <a href=\"#t-" << escapeMarkup(r.picks) << "\">" << r.trace.size() << " trace lines</a>, first <code>"
                  << escapeMarkup(r.trace.front().text) << "</code>";
            o << "</li>\n";
        }
        o << "</ul>\n";
    }

    o << extrasHtml(f.extras, f.pending.empty());
    endingsSection(o, f);
    // Folded: a game of a thousand endings would push the tree a thousand lines down.
    o << "<details><summary>every route and where it ended</summary><ul>\n";
    // Merged routes are left out; the tree shows them with a link to the state they joined.
    for (const Route& r : f.routes)
        if (r.end != "merged")
            o << "<li><a href=\"#r-" << escapeMarkup(r.picks) << "\">" << escapeMarkup(r.picks)
              << "</a>: " << escapeMarkup(endCaption(r.end)) << (r.detail.empty() ? "" : " — " + escapeMarkup(r.detail))
              << (reachedEnding(r) ? " — ending " + escapeMarkup(r.ending.name) : "") << "</li>\n";
    o << "</ul></details>\n";

    // The tree grows from the first choice; a joined report of parts may hold only
    // branches below it, each of which is then shown from its own first choice.
    std::set<std::string> roots;
    // Example: "2.1" gives "2", "2" gives "-", and "-" gives "". No picks string is empty, so "-"
    // is always a root when present.
    auto parentOf = [](const std::string& picks) -> std::string {
        if (picks == "-") return "";
        const size_t dot = picks.rfind('.');
        return dot == std::string::npos ? "-" : picks.substr(0, dot);
    };
    // Any choice or route whose parent choice is not in the index starts a tree of its own. The
    // set orders roots as strings, so "10" comes before "2".
    for (const auto& [picks, c] : index.choices)
        if (!index.choices.count(parentOf(picks))) roots.insert(picks);
    for (const auto& [picks, r] : index.routes)
        if (!index.choices.count(parentOf(picks))) roots.insert(picks);
    // With no choices and no routes, the start is drawn once, as not explored.
    if (roots.empty()) roots.insert("-");
    o << "<h2 id=\"tree\">Tree of choices</h2>\n";
    for (const std::string& root : roots) {
        o << "<div class=\"tree\">";
        if (root != "-") o << "<p>After the picks " << escapeMarkup(root) << ":</p>";
        treeNode(o, index, root, outDir, 0);
        o << "</div>\n";
    }

    o << "<h2 id=\"trace\">Trace lines</h2>\n";
    bool anyTrace = false;
    // Each section gets a t-<picks> anchor, the target of the trace links in the fault list and in
    // the tree.
    for (const ChoicePoint& c : f.choices) {
        if (c.trace.empty()) continue;
        anyTrace = true;
        o << "<div id=\"t-" << escapeMarkup(c.picks) << "\"><p>On the way to choice <a href=\"#c-" << escapeMarkup(c.picks)
          << "\">" << escapeMarkup(c.picks) << "</a> (" << escapeMarkup(c.script) << ":" << c.line << ")</p><ul>\n";
        for (const TraceLine& t : c.trace) o << "<li><code>" << escapeMarkup(t.text) << "</code></li>\n";
        o << "</ul></div>\n";
    }
    // A route with messages but no trace lines still gets a section, so its messages are shown.
    for (const Route& r : f.routes) {
        if (r.trace.empty() && r.messages.empty()) continue;
        anyTrace = true;
        o << "<div id=\"t-" << escapeMarkup(r.picks) << "\"><p>Route <a href=\"#r-" << escapeMarkup(r.picks) << "\">"
          << escapeMarkup(r.picks) << "</a> (" << escapeMarkup(endCaption(r.end)) << ")</p><ul>\n";
        for (const TraceLine& t : r.trace) o << "<li><code>" << escapeMarkup(t.text) << "</code></li>\n";
        for (const std::string& m : r.messages) o << "<li><small>" << escapeMarkup(m) << "</small></li>\n";
        o << "</ul></div>\n";
    }
    if (!anyTrace) o << "<p class=\"ok\">No route wrote a trace line.</p>\n";

    // These columns mirror the derived lists in coverage.json and use the same labelReached and
    // offered tests.
    o << "<h2 id=\"coverage\">Lines never run</h2>\n<table><tr><th>script</th><th>run</th><th>lines never run</th>"
         "<th>labels never reached</th><th>options never offered</th></tr>\n";
    for (const auto& [name, c] : f.coverage) {
        const std::vector<int> unrun = unrunLines(c);
        std::string labels, options;
        for (const auto& [label, line] : c.labels)
            if (!labelReached(c, line))
                labels += (labels.empty() ? "" : ", ") + label + " (" + std::to_string(line) + ")";
        for (const ChoiceOption& opt : c.options)
            if (!c.offered.count(opt.line))
                options += (options.empty() ? "" : ", ") + opt.text + " (" + std::to_string(opt.line) + ")";
        o << "<tr><td>" << escapeMarkup(name) << "</td><td>" << (c.lines.size() - unrun.size()) << " / " << c.lines.size()
          << "</td><td>" << escapeMarkup(ranges(unrun)) << "</td><td>" << escapeMarkup(labels) << "</td><td>"
          << escapeMarkup(options) << "</td></tr>\n";
    }
    o << "</table>\n";
    // The guard avoids dividing by zero. Example: 300 ms replayed out of 1200 ms of route time
    // prints 25%.
    if (f.routeWallMs > 0)
        o << "<p><small>" << f.runs << " runs in " << f.wallMs / 1000.0 << " s; "
          << (100 * f.replayWallMs / f.routeWallMs)
          << "% of the runs' time replayed picks already explored.</small></p>\n";
    o << "</body></html>\n";
    return o.str();
}

}  // namespace

}  // namespace varnel::explore
