#include "engine/ExploreRoute.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "data/Archive.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/ExploreEnding.h"
#include "engine/ExploreExtras.h"
#include "extras/Flowchart.h"
#include "extras/FlowchartState.h"
#include "extras/MoviePlayback.h"
#include "graphics/PngFile.h"
#include "common/Trace.h"
#include "platform/common/QtSettingsBackend.h"
#include "platform/common/RouteFork.h"
#include "platform/MoviePlayer.h"
#include "platform/headless/HeadlessPlatform.h"
#include "script/Choice.h"
#include "script/ChoiceState.h"
#include "script/ScriptText.h"

namespace varnel {

bool parsePicks(const std::string& text, std::vector<int>& picks)
{
    picks.clear();
    if (text.empty() || text == "-") return true;
    size_t at = 0;
    while (at <= text.size()) {
        size_t dot = text.find('.', at);
        if (dot == std::string::npos) dot = text.size();
        const std::string part = text.substr(at, dot - at);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        const int n = std::stoi(part);
        if (n < 1 || n > kMaxChoices) return false;
        picks.push_back(n);
        at = dot + 1;
    }
    return true;
}

std::string picksText(const std::vector<int>& picks)
{
    if (picks.empty()) return "-";
    std::string out;
    for (size_t i = 0; i < picks.size(); ++i) out += (i ? "." : "") + std::to_string(picks[i]);
    return out;
}

std::string endingCommand(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.size() < 2 || (line[0] != '*' && line[0] != '@')) return "";
    const size_t space = line.find(' ');
    std::string word(line.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const bool ends = word == "gameclr" || word == "sroll" || (word == "roll" && !rest.empty()) ||
                      (word == "special" && !rest.empty() && rest[0] == '5');
    return ends ? std::string(line) : "";
}

bool isGameClear(std::string_view line)
{
    return line.size() >= 8 && (line[0] == '*' || line[0] == '@') && strncasecmp(line.data() + 1, "gameclr", 7) == 0 &&
           (line.size() == 8 || line[8] == ' ');
}

std::string endingName(std::string_view command, const std::string& script, const std::string& label)
{
    const std::string place = label.empty() ? script : script + ":" + label;
    return command.empty() ? place : std::string(command) + " in " + place;
}

namespace {

using json = nlohmann::json;

// Dialogs nobody is there to fill: the name dialog takes its default names, the others
// close as they are.
class RoutePlatform : public HeadlessPlatform {
public:
    using HeadlessPlatform::HeadlessPlatform;
    void runNameEntryDialog(NameEntryHandler& handler) override
    {
        std::string first = handler.defaultFirstName(), second = handler.defaultSecondName(), reason;
        if (!handler.confirm(first, second, reason))
            std::fprintf(stderr, "explore: the default name was refused: %s\n", reason.c_str());
    }
    void runSaveLoadDialog(SaveLoadDialogHandler&) override {}
    void runSettingsDialog(SettingsDialogHandler&) override {}
    int popupMenu(const std::vector<MenuItem>&, int, int) override { return 0; }
};

uint64_t fnv(uint64_t h, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

template <typename T>
uint64_t fnvOf(uint64_t h, const T& value)
{
    return fnv(h, &value, sizeof value);
}

uint64_t fnvText(uint64_t h, std::string_view text)
{
    h = fnv(h, text.data(), text.size());
    return fnv(h, "", 1);
}

// A small picture of the screen for the report: 160 × 120, each pixel the mean of a
// 5 × 5 block.
Surface thumbnail(const Surface& screen)
{
    constexpr int kStep = 5;
    Surface out(screen.width / kStep, screen.height / kStep);
    // Each band of five rows is summed column by column first, then each pixel's five
    // columns: the same sums as block by block, in a tenth of the reads.
    const size_t used = static_cast<size_t>(out.width) * kStep * 3;
    std::vector<int> columns(used);
    for (int y = 0; y < out.height; ++y) {
        std::fill(columns.begin(), columns.end(), 0);
        for (int dy = 0; dy < kStep; ++dy) {
            const uint8_t* row = screen.pixels.data() + static_cast<size_t>((y * kStep + dy) * screen.stride);
            for (size_t i = 0; i < used; ++i) columns[i] += row[i];
        }
        uint8_t* to = out.pixels.data() + static_cast<size_t>(y * out.stride);
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dx = 0; dx < kStep; ++dx) sum += columns[static_cast<size_t>((x * kStep + dx) * 3 + c)];
                to[x * 3 + c] = static_cast<uint8_t>(sum / (kStep * kStep));
            }
    }
    return out;
}

// Movies are not decoded on a route: a movie changes nothing of where the story goes, and
// decoding one costs the most real time of a route. The file must still be there and
// readable; the movie then ends at once, as a player's click would end it.
class PassingMoviePlayer : public MoviePlayer {
public:
    bool open(const std::string& path) override
    {
        if (!std::ifstream(path, std::ios::binary)) {
            traceHere("movie: cannot read " + path);
            return false;
        }
        return true;
    }
    void play() override {}
    bool isPlaying() override { return false; }
    bool frame(Surface&) override { return false; }
    void stop() override {}
    void close() override {}
};

class RoutePilot : public PlatformClient, public ScriptRegistry::Watcher {
public:
    RoutePilot(Engine& engine, RoutePlatform& platform, QtSettingsBackend& settings, const ExploreRouteOptions& options)
        : engine_(engine),
          platform_(platform),
          settings_(settings),
          options_(options),
          wallStart_(std::chrono::steady_clock::now())
    {
    }

    bool done() const { return done_; }

    // Ends the route: writes the result and closes the window.
    void finish(const std::string& end, const std::string& detail, json choice = nullptr, bool closing = false)
    {
        if (done_) return;
        done_ = true;
        writeResult(end, detail, std::move(choice));
        if (!closing) platform_.requestClose();
    }
    bool written() const { return written_; }

private:
    void writeResult(const std::string& end, const std::string& detail, json choice)
    {
        json r;
        r["end"] = end;
        r["detail"] = detail;
        r["picks_done"] = picksDone_;
        r["pick_texts"] = pickTexts_;
        r["gameclr"] = gameClear_;
        r["time_ms"] = platform_.now();
        r["replay_wall_ms"] = picksDone_ == options_.picks.size() ? replayWallMs_ : wallMs();
        r["wall_ms"] = wallMs();
        r["choice"] = std::move(choice);
        r["ending"] = endingJson(ending_.reached());
        json lines = json::object();
        for (const auto& [name, set] : lines_) lines[name] = std::vector<int>(set.begin(), set.end());
        r["lines"] = std::move(lines);
        r["loaded_main"] = std::vector<std::string>(loadedMain_.begin(), loadedMain_.end());
        r["loaded_aux"] = std::vector<std::string>(loadedAux_.begin(), loadedAux_.end());
        // What the extras would read after this route, joined with the other routes'.
        globals_.take(engine_.state.vars);
        r["global"] = globals_.toJson();
        std::ofstream out(std::filesystem::path(options_.resultDir) / "result.json", std::ios::binary);
        out << r.dump(1, ' ', false, json::error_handler_t::replace) << "\n";
        out.close();
        written_ = static_cast<bool>(out);
    }

    // At a choice of a route the explorer copies: the result is written as for a route
    // that ends there, and the process waits. Returns in a copy made for one option,
    // which takes it and plays on as a route of its own, from this very state.
    void pauseForCopies(json choice)
    {
        writeResult("choice", "", std::move(choice));
        const ForkRequest request = routefork::pauseAndServe();
        // The copy's own files: its stderr reads as if it had played the whole way in
        // one process (the earlier routes' "replay done" lines left out), and its save
        // and settings folders start as the paused route's were.
        namespace fs = std::filesystem;
        const auto mine = [](std::string_view line) { return line != kReplayDoneLine; };
        if (!routefork::redirectOutputs(request.dir, mine)) routefork::endCopy(1);
        const std::string saveDir = (fs::path(request.dir) / "save").string();
        const std::string configDir = (fs::path(request.dir) / "config").string();
        std::error_code ec;
        for (const auto& [from, to] :
             {std::pair{options_.saveDir, saveDir}, std::pair{options_.configDir, configDir}}) {
            fs::create_directories(to, ec);
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (ec) {
                std::fprintf(stderr, "explore: cannot copy %s: %s\n", from.c_str(), ec.message().c_str());
                routefork::endCopy(1);
            }
        }
        options_.resultDir = request.dir;
        options_.saveDir = saveDir;
        options_.configDir = configDir;
        engine_.options.saveDir = saveDir;
        settings_.setRoot(configDir);
        routefork::announceCopy();
        options_.picks.push_back(request.option);
        done_ = false;
        written_ = false;
        wallStart_ = std::chrono::steady_clock::now();
    }

public:
    // PlatformClient: everything goes to the engine; the idle pass first plays the player.
    void onIdle() override
    {
        // Routes are played skipping, as a player holding Ctrl would: text and waits go
        // by at once and transitions are cut, and the script runs the same lines.
        if (options_.skip && !done_) engine_.state.skipActive = true;
        if (!done_) act();
        if (!done_) engine_.onIdle();
    }
    void onTimer() override
    {
        if (!done_ && overLimit()) {
            // A long operation that never returns to the idle pass still meets the limit
            // here: its loop ends on the close.
            finish("limit", limitText());
            return;
        }
        engine_.onTimer();
    }
    void onPaint() override { engine_.onPaint(); }
    void onMouseMove(int x, int y) override { engine_.onMouseMove(x, y); }
    void onMouseDown(MouseButton b, int x, int y) override { engine_.onMouseDown(b, x, y); }
    void onMouseUp(MouseButton b, int x, int y) override { engine_.onMouseUp(b, x, y); }
    void onWheel(int delta) override { engine_.onWheel(delta); }
    void onKeyDown(Key key, bool autoRepeat) override { engine_.onKeyDown(key, autoRepeat); }
    void onKeyUp(Key key) override { engine_.onKeyUp(key); }
    void onText(const std::string& utf8) override { engine_.onText(utf8); }
    void onMenu(int id) override { engine_.onMenu(id); }
    void onActivate(bool active) override { engine_.onActivate(active); }
    bool onCloseQuery() override
    {
        // Only the game itself closes the window before the route is over ("exitgame").
        if (!done_) finish("exit", "the game closed its window", nullptr, true);
        return true;
    }
    void onClosed() override { engine_.onClosed(); }
    bool isWaitingForPlayer() const override { return engine_.isWaitingForPlayer(); }
    bool writeStateFile(const std::string& path) override { return engine_.writeStateFile(path); }

    // Watcher.
    void lineRead(const EngineState& s) override
    {
        globals_.take(s.vars);
        const std::string script = sjisToUtf8(indexLines(s));
        lines_[script].insert(lineAt(s.script.lineStart));
        ending_.lineRead(s, script, lineAt(s.script.lineStart));
        if (isGameClear(s.script.lineBuffer.data())) gameClear_ = true;
    }
    // The label's own line counts as run: a label at the very end of a script has no
    // line after it that would show the jump.
    void labelReached(const EngineState& s, int labelOffset) override
    {
        const std::string script = sjisToUtf8(indexLines(s));
        lines_[script].insert(lineAt(labelOffset));
        ending_.labelReached(s, script, labelOffset, lineAt(labelOffset));
    }
    void scriptLoaded(const EngineState&, std::string_view upperName, bool mainImage) override
    {
        const std::string name = sjisToUtf8(upperName);
        (mainImage ? loadedMain_ : loadedAux_).insert(name);
        if (!mainImage) ending_.auxLoaded();
        // Coming back to the title ends the route: what follows is the title screen
        // again, explored from the route that first reached it. The first time is the
        // title screen itself.
        if (mainImage && name == "STITLE") {
            ending_.titleLoaded(!titleSeen_);
            if (titleSeen_) titleReached_ = true;
            titleSeen_ = true;
        }
    }

private:
    // Where each line of the main image starts, found again when another image is in
    // it; returns the image's upper-cased name.
    std::string indexLines(const EngineState& s)
    {
        std::string name = upperSjis(fieldText(s.script.loadedScript));
        if (name != lineStartsName_ || s.mainImage.generation != lineStartsGeneration_) {
            lineStartsName_ = name;
            lineStartsGeneration_ = s.mainImage.generation;
            lineStarts_.assign(1, 0);
            for (int i = 0; i < s.mainImage.size; ++i)
                if (s.mainImage.bytes[static_cast<size_t>(i)] == 0) lineStarts_.push_back(i + 1);
        }
        return name;
    }

    int lineAt(int offset) const
    {
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
        return static_cast<int>(it - lineStarts_.begin());
    }

    uint64_t wallMs() const
    {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallStart_)
                .count());
    }
    bool overLimit() const { return platform_.now() - lastPickAt_ > options_.limitMs; }
    std::string limitText() const
    {
        return "no choice and no ending within " + std::to_string(options_.limitMs / 1000) + " s of engine time" +
               (picksDone_ ? " after the last pick" : " from the start");
    }

    // What decides where the game goes from here: the script and read position, the
    // call stack, the variables, flags and strings, the recorded picks, the scene and
    // the open choice.
    // The random generator and the text on screen are left out.
    uint64_t stateHash() const
    {
        const EngineState& s = engine_.state;
        const ScriptState& sc = s.script;
        uint64_t h = 1469598103934665603ULL;
        h = fnvText(h, upperSjis(fieldText(sc.loadedScript)));
        h = fnvOf(h, sc.readPos);
        h = fnvOf(h, sc.lineStart);
        h = fnvOf(h, sc.callDepth);
        for (int i = 0; i < std::clamp(sc.callDepth, 0, kMaxCallDepth); ++i) {
            h = fnvText(h, upperSjis(fieldText(sc.callerName[static_cast<size_t>(i)])));
            h = fnvOf(h, sc.returnPos[static_cast<size_t>(i)]);
        }
        const VariableBank& v = s.vars;
        h = fnvOf(h, v.V);
        h = fnvOf(h, v.S);
        h = fnvOf(h, v.G);
        h = fnvOf(h, v.F);
        h = fnvOf(h, v.E);
        h = fnvOf(h, v.T);
        h = fnvOf(h, v.galleryFlags);
        h = fnvOf(h, v.sceneFlags);
        h = fnvOf(h, v.strings);
        // The picks "rec" recorded are read again when a later "rec" replays them: two
        // routes that picked differently are not the same state, even with equal variables.
        h = fnvText(h, upperSjis(fieldText(sc.recordedScript)));
        h = fnvOf(h, sc.choice.record);
        h = fnvText(h, fieldText(s.scene.backgroundName));
        h = fnvText(h, fieldText(s.scene.spriteList));
        h = fnvText(h, fieldText(s.scene.overlayName));
        for (const std::string& n : s.scene.positionNames) h = fnvText(h, n);
        h = fnvOf(h, s.choiceMode);
        if (s.choiceMode == kChoiceFlowchart) h = fnvOf(h, s.extras.flowchart.tree);
        const ChoiceState& c = sc.choice;
        h = fnvOf(h, c.count);
        for (int i = 0; i < std::clamp(c.count, 0, kMaxChoices); ++i) {
            h = fnvText(h, fieldText(c.texts[static_cast<size_t>(i)]));
            h = fnvOf(h, c.enabled[static_cast<size_t>(i)]);
        }
        return h;
    }

    // The nodes of the open flowchart a click can take: the shown nodes of the left
    // column that have a target, and the shown children of its headings (what hovering
    // the heading opens on the right).
    std::vector<int> flowchartNodes() const
    {
        const EngineState& s = engine_.state;
        const FlowchartState& f = s.extras.flowchart;
        std::vector<int> out;
        if (f.tree < 0 || f.tree >= kFlowTreeCount) return out;
        const std::vector<FlowNode>& nodes = f.trees.trees[static_cast<size_t>(f.tree)].nodes;
        const int size = static_cast<int>(nodes.size());
        auto add = [&](int n) {
            if (!nodes[static_cast<size_t>(n)].target.empty() && std::find(out.begin(), out.end(), n) == out.end())
                out.push_back(n);
        };
        for (int n : f.left) {
            if (n < 0 || n >= size) continue;
            if (!nodes[static_cast<size_t>(n)].target.empty() || n + 1 >= size) {
                add(n);
                continue;
            }
            const int depth = nodes[static_cast<size_t>(n + 1)].depth;
            int shown = 0;
            for (int k = n + 1; k < size && nodes[static_cast<size_t>(k)].depth >= depth && shown < 15; ++k) {
                const FlowNode& node = nodes[static_cast<size_t>(k)];
                if (node.depth != depth || !testFlag(s.vars.T, node.flag)) continue;
                ++shown;
                add(k);
            }
        }
        return out;
    }

    // The options a player can take now: number and text.
    std::vector<std::pair<int, std::string>> offered() const
    {
        const EngineState& s = engine_.state;
        const ChoiceState& c = s.script.choice;
        std::vector<std::pair<int, std::string>> out;
        if (s.choiceMode == kChoiceFlowchart) {
            const std::vector<int> nodes = flowchartNodes();
            const auto& tree = s.extras.flowchart.trees.trees[static_cast<size_t>(s.extras.flowchart.tree)];
            for (size_t i = 0; i < nodes.size(); ++i)
                out.emplace_back(static_cast<int>(i) + 1, sjisToUtf8(tree.nodes[static_cast<size_t>(nodes[i])].text));
            return out;
        }
        for (int i = 0; i < std::clamp(c.count, 0, kMaxChoices); ++i) {
            const size_t k = static_cast<size_t>(i);
            if (s.choiceMode == kChoiceClickMap && !c.enabled[k]) continue;
            std::string_view text = fieldText(c.texts[k]);
            if (text.empty() && s.choiceMode == kChoiceClickMap) text = fieldText(c.areas[k].text);
            // A colour-keyed area of a click map has no text of its own.
            out.emplace_back(i + 1, text.empty() ? "(area " + std::to_string(i + 1) + ")" : sjisToUtf8(text));
        }
        return out;
    }

    void choicePoint()
    {
        const EngineState& s = engine_.state;
        const ChoiceState& c = s.script.choice;
        const auto options = offered();
        if (picksDone_ < options_.picks.size()) {
            const int pick = options_.picks[picksDone_];
            auto it = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == pick; });
            if (it == options.end()) {
                finish("bad-pick",
                       "pick " + std::to_string(pick) + " is not offered at pick " + std::to_string(picksDone_ + 1));
                return;
            }
            pickTexts_.push_back(it->second);
            ++picksDone_;
            lastPickAt_ = platform_.now();
            if (picksDone_ == options_.picks.size()) {
                replayWallMs_ = wallMs();
                // What the route writes to the trace from here on is its own; the lines
                // before it were written by the routes it shares its start with.
                std::fprintf(stderr, "%s\n", kReplayDoneLine);
                std::fflush(stderr);
                crashWhenAsked();
            }
            if (s.choiceMode == kChoiceFlowchart) {
                FlowchartState& f = engine_.state.extras.flowchart;
                const int node = flowchartNodes()[static_cast<size_t>(pick - 1)];
                f.pending = f.trees.trees[static_cast<size_t>(f.tree)].nodes[static_cast<size_t>(node)].target;
                onFlowchartClick(engine_);
                return;
            }
            engine_.state.script.choice.highlighted = pick;
            onChoiceClick(engine_, MouseButton::Left);
            return;
        }
        json choice;
        choice["kind"] = s.choiceMode == kChoiceClickMap    ? "map"
                         : s.choiceMode == kChoiceFlowchart ? "flowchart"
                                                            : "list";
        choice["script"] = sjisToUtf8(upperSjis(fieldText(s.script.loadedScript)));
        choice["line"] = lineAt(s.script.lineStart);
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stateHash()));
        choice["hash"] = hash;
        json list = json::array();
        for (const auto& [number, text] : options) {
            // A flowchart's nodes are lines of "seltree", not of the script: they have none.
            const int entry = s.choiceMode == kChoiceFlowchart ? 0 : c.entry[static_cast<size_t>(number - 1)];
            list.push_back({{"number", number}, {"text", text}, {"line", entry > 0 ? lineAt(entry - 1) : 0}});
        }
        choice["options"] = std::move(list);
        const Surface small = thumbnail(platform_.screen());
        const std::vector<uint8_t> png = encodePng(small, PngEffort::Fast);
        std::ofstream(std::filesystem::path(options_.resultDir) / "thumb.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (options.empty()) {
            finish("stuck", "a choice with no option the player can take", std::move(choice));
        } else if (routefork::attached()) {
            pauseForCopies(std::move(choice));
            choicePoint();  // the copy's own pick
        } else {
            finish("choice", "", std::move(choice));
        }
    }

    void act()
    {
        if (titleReached_) {
            finish("title", "");
            return;
        }
        if (overLimit()) {
            finish("limit", limitText());
            return;
        }
        const EngineState& s = engine_.state;
        // A movie is clicked away as soon as it lets the player (after its first second).
        if (movieActive(engine_)) {
            click();
            return;
        }
        // A config screen a script opened (a title menu's 設定) is left as a player
        // leaves it, with Escape; the story goes on after the line that opened it.
        if (s.configScreen.open) {
            engine_.onKeyDown(Key::Escape, false);
            return;
        }
        if (!engine_.isWaitingForPlayer() || s.quitRequested) return;
        switch (s.runMode) {
            case RunMode::GalleryViewer:
                finish("screen", "the gallery viewer waits for the player");
                return;
            case RunMode::Recollection:
                finish("screen", "the recollection menu waits for the player");
                return;
            case RunMode::LogView:
                finish("screen", "the log view waits for the player");
                return;
            default:
                break;
        }
        if (s.choiceMode != 0) {
            choicePoint();
            return;
        }
        if (s.promptKind != 0) return;
        if (!s.interpreterEnabled || (s.textFlow.clickWait == ClickWaitKind::None && s.script.sleepCounter != -1)) {
            const std::string name = sjisToUtf8(fieldText(s.script.loadedScript));
            finish(gameClear_ ? "gameclr" : "end", "the end of \"" + name + "\"");
            return;
        }
        // Skipping answers the page waits by itself; a click would end the skip.
        if (s.skipActive && s.script.sleepCounter != -1) return;
        click();
    }

    // The explorer's own tests need routes that die: VARNEL_EXPLORE_CRASH_AT names the
    // picks of routes (a comma between two) that abort as soon as they have taken the
    // last of them.
    void crashWhenAsked() const
    {
        const char* at = std::getenv("VARNEL_EXPLORE_CRASH_AT");
        if (!at) return;
        const std::string mine = picksText(options_.picks);
        std::string_view list(at);
        while (!list.empty()) {
            const size_t comma = list.find(',');
            if (list.substr(0, comma) == mine) std::abort();
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
    }

    // A click in the upper middle of the picture, away from the window's buttons.
    void click()
    {
        constexpr int kX = 400, kY = 200;
        platform_.setPointerPosition(kX, kY);
        engine_.onMouseMove(kX, kY);
        engine_.onMouseDown(MouseButton::Left, kX, kY);
        if (!done_) engine_.onMouseUp(MouseButton::Left, kX, kY);
    }

    Engine& engine_;
    RoutePlatform& platform_;
    QtSettingsBackend& settings_;
    ExploreRouteOptions options_;
    std::chrono::steady_clock::time_point wallStart_;
    bool done_ = false;
    bool written_ = false;
    bool titleReached_ = false;
    bool titleSeen_ = false;
    bool gameClear_ = false;
    size_t picksDone_ = 0;
    uint64_t lastPickAt_ = 0;
    uint64_t replayWallMs_ = 0;
    std::vector<std::string> pickTexts_;
    EndingTracker ending_;
    std::map<std::string, std::set<int>> lines_;
    std::set<std::string> loadedMain_, loadedAux_;
    std::string lineStartsName_;
    uint64_t lineStartsGeneration_ = ~uint64_t{0};
    std::vector<int> lineStarts_;
    ExploreGlobals globals_;
};

}  // namespace

int runExploreRoute(const ExploreRouteOptions& options)
{
    if (options.channel >= 0 && !routefork::attach(options.channel, options.explorerPid)) return 1;
    g_traceEnabled = true;
    std::error_code ec;
    std::filesystem::create_directories(options.saveDir, ec);
    std::filesystem::create_directories(options.configDir, ec);
    QtSettingsBackend settings(options.configDir);
    HeadlessOptions headless;
    headless.epoch = options.epoch;
    // One wait as long as the clock allows keeps the window open: the pilot closes it.
    InputCommand hold;
    hold.kind = InputCommand::Kind::Wait;
    hold.a = INT_MAX;
    headless.input.push_back(hold);
    headless.haveInput = true;
    RoutePlatform platform(std::move(headless));
    PassingMoviePlayer movies;
    platform.setMoviePlayer(&movies);
    EngineOptions engineOptions;
    engineOptions.gameDir = options.gameDir;
    engineOptions.saveDir = options.saveDir;
    engineOptions.configDir = options.configDir;
    engineOptions.trace = true;
    Engine engine(platform, settings, engineOptions);
    RoutePilot pilot(engine, platform, settings, options);
    engine.state.script.registry.watcher = &pilot;
    engine.startUp();
    if (engine.startFailed) {
        pilot.finish("start-failed", "the game did not start");
    } else {
        platform.run(pilot);
        if (!pilot.done()) pilot.finish(engine.startFailed ? "start-failed" : "exit", "the window closed");
    }
    engine.state.script.registry.watcher = nullptr;
    // A copy ends here: what it inherited is torn down by the process that made it.
    if (routefork::isCopy()) routefork::endCopy(pilot.written() ? 0 : 1);
    return pilot.written() ? 0 : 1;
}

}  // namespace varnel
