/*
 * Runs the engine without a window on the flags that explored routes gathered, opens each extras
 * screen the game's scripts offer, and writes what each screen counts as reached and missing to
 * "extras.json". ExploreGlobals joins those flags: take() pulls them from one run's variables,
 * merge() joins two records, and toJson()/fromJson() carry them between runs as hex strings.
 * runExploreExtras must write the joined flags as "save0.dat" before the engine starts, because
 * start-up reads them from there. The T flags and G values go straight into the variables after
 * start-up. Only then are the views settled and each screen reported.
 */
#include "engine/ExploreExtras.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "common/Trace.h"
#include "data/Archive.h"
#include "data/MemorySettingsBackend.h"
#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "data/SystemData.h"
#include "engine/Engine.h"
#include "extras/Flowchart.h"
#include "extras/GalleryScreen.h"
#include "extras/RecollectionScreen.h"
#include "graphics/Picture.h"
#include "platform/headless/HeadlessPlatform.h"
#include "script/CommandTable.h"
#include "script/VariableBank.h"

namespace varnel {

namespace {

// Two lowercase hex digits per byte, high nibble first: {0x0a, 0xff} gives "0aff".
template <size_t N>
std::string hexOfBytes(const std::array<uint8_t, N>& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(N * 2);
    for (uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Accepts exactly 2*N lowercase hex digits; upper-case digits or a wrong length return false. On
// failure `out` may already hold some decoded bytes, so fromJson decodes into a scratch record.
template <size_t N>
bool bytesOfHex(const std::string& text, std::array<uint8_t, N>& out)
{
    if (text.size() != N * 2) return false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < N; ++i) {
        const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// Only the first `limit` bytes are joined; bytes from `limit` onward keep what `into` held.
template <size_t N>
void orInto(std::array<uint8_t, N>& into, const std::array<uint8_t, N>& from, size_t limit = N)
{
    for (size_t i = 0; i < limit; ++i) into[i] |= from[i];
}

// Bytes 250-255 of the gallery area are no flags (the statistics counter lives there).
constexpr size_t kPictureFlagBytes = 250;

// What the scripts of the game offer: the views "viewer" opens, whether "kaisou" opens
// the recollection screen, the trees "seltree" shows (all of them when one is chosen
// by an expression).
struct ExtrasOffer {
    std::set<std::string> views;
    bool recollection = false;
    std::set<int> trees;
    bool anyTree = false;
};

// A command line starts with '*' or '@'. Up to eight characters after that sign are lower-cased
// and matched by prefix. A "seltree" argument of one to three digits names one tree, e.g.
// "*seltree 2" adds tree 2. Any other argument, such as an expression, sets anyTree.
void noteOffer(std::string_view line, ExtrasOffer& offer)
{
    if (line.size() < 2 || (line[0] != '*' && line[0] != '@')) return;
    std::string word;
    for (size_t i = 1; i < line.size() && i < 9; ++i)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
    if (word.rfind("viewer", 0) == 0) {
        std::string_view name = commandArgument(line, 8);
        name = name.substr(0, name.find_first_of(" \t"));
        if (!name.empty()) offer.views.insert(upperSjis(name));
    } else if (word.rfind("kaisou", 0) == 0) {
        offer.recollection = true;
    } else if (word.rfind("seltree", 0) == 0) {
        const std::string_view arg = commandArgument(line, 9);
        const std::string number(arg.substr(0, arg.find_first_of(" \t")));
        if (!number.empty() && number.size() < 4 && number.find_first_not_of("0123456789") == std::string::npos)
            offer.trees.insert(std::stoi(number));
        else
            offer.anyTree = true;
    }
}

// Scans every script entry of both data archives. Data2 is scanned first, and names are compared
// upper-cased, so a Data archive entry with a name already seen is skipped. The bytes are negated
// back to text, then split at each NUL into lines.
ExtrasOffer readOffer(const ArchiveSet& archives)
{
    ExtrasOffer offer;
    std::set<std::string> read;
    for (ArchiveId id : {ArchiveId::Data2, ArchiveId::Data}) {
        const Archive& a = archives.archive(id);
        for (size_t i = 0; i < a.entries.size(); ++i) {
            // The second data archive's entry replaces the first's of the same name.
            if (!read.insert(upperSjis(a.entries[i].name)).second) continue;
            std::optional<std::vector<uint8_t>> bytes = archives.read({id, static_cast<int>(i)});
            if (!bytes) continue;
            negateBytes(bytes->data(), bytes->size());
            const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            for (size_t at = 0; at < text.size();) {
                // A last line with no NUL after it ends at the text's end; `at` then passes the
                // size and the loop stops.
                const size_t end = std::min(text.find('\0', at), text.size());
                noteOffer(text.substr(at, end - at), offer);
                at = end + 1;
            }
        }
    }
    return offer;
}

// The "note" key is written only when a note is given.
nlohmann::json missingEntry(const std::string& key, const std::string& text, int line, int count,
                            const std::string& note = "")
{
    nlohmann::json j = {{"key", key}, {"text", text}, {"line", line}, {"count", count}};
    if (!note.empty()) j["note"] = note;
    return j;
}

// The views the scripts open and those their menu buttons lead to, in the order the
// definition gives them.
std::vector<const View*> offeredViews(const ViewDefinition& def, const ExtrasOffer& offer)
{
    // Works from a list: each name the scripts open is looked up once. A name the definition lacks
    // is dropped. Menu button d of a reached view adds "VIEW_d" when either the shared menu or
    // that view's own menu defines it.
    std::set<std::string> reached;
    std::vector<std::string> todo(offer.views.begin(), offer.views.end());
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        const View* v = def.find(name);
        if (!v || !reached.insert(name).second) continue;
        for (size_t d = 0; d < kViewMenuButtons; ++d)
            if (def.sharedMenus[d].defined || v->menus[d].defined) todo.push_back("VIEW_" + std::to_string(d));
    }
    // The result follows the definition's order, not the order in which views were reached.
    std::vector<const View*> out;
    for (const View& v : def.views)
        if (reached.count(v.name)) out.push_back(&v);
    return out;
}

// Opens every view once; with automatic unlocking an item with one picture seen
// unlocks its others, which another view may count: opened again until nothing changes.
void settleViews(Engine& e, const std::vector<const View*>& views)
{
    EngineState& s = e.state;
    // At most views.size()+1 passes run. The loop stops after the first pass that leaves the
    // gallery flags unchanged.
    for (size_t pass = 0; pass <= views.size(); ++pass) {
        const auto before = s.vars.galleryFlags;
        for (const View* v : views) {
            OpenView(e, v->name);
            ForgetGallery(e);
        }
        if (s.vars.galleryFlags == before) return;
    }
}

// Opens the view, reports its items, then closes the gallery and puts the run mode and extras mode
// back to the story's, so the next report starts from the same state.
nlohmann::json viewReport(Engine& e, const View& v)
{
    EngineState& s = e.state;
    OpenView(e, v.name);
    GalleryState& g = s.extras.gallery;
    // Every page drawn as the player turns to it: a page picture or a plate the game
    // lacks shows here.
    for (size_t k = 1; k < v.sets.size(); ++k) {
        g.set = static_cast<int>(k);
        DrawGalleryPage(e);
    }
    const char* type = v.type == ViewType::Pictures ? "gallery" : v.type == ViewType::Scenes ? "scenes" : "music";
    nlohmann::json out = {{"kind", type}, {"name", sjisToUtf8(v.name)}, {"line", v.line}};
    nlohmann::json missing = nlohmann::json::array();
    int total = 0, reached = 0;
    // Only sets that both the definition and the gallery's state table hold are counted.
    for (size_t k = 0; k < v.sets.size() && k < g.states.size(); ++k)
        for (int n = 1; n <= kViewItemCount; ++n) {
            const ViewItem& item = v.sets[k].items[static_cast<size_t>(n)];
            if (!item.defined) continue;
            const std::string key = "set " + std::to_string(k + 1) + " item " + std::to_string(n);
            const int state = g.states[k][static_cast<size_t>(n)];
            // A picture counts as seen when any gallery flag number mapped to its name is set.
            // Each item lists its unseen pictures, and separately those the archives lack.
            if (v.type == ViewType::Pictures) {
                std::string names, absent;
                int unseen = 0;
                for (const std::string& p : item.pictures) {
                    const auto numbers = s.extras.pictureNumbers.find(p);
                    bool seen = false;
                    if (numbers != s.extras.pictureNumbers.end())
                        for (int number : numbers->second) seen = seen || testFlag(s.vars.galleryFlags, number);
                    if (seen) continue;
                    ++unseen;
                    names += (names.empty() ? "" : ", ") + sjisToUtf8(p);
                    if (!PictureExists(s.archives, p)) absent += (absent.empty() ? "" : ", ") + sjisToUtf8(p);
                }
                // With automatic unlocking one seen picture counts the item whole.
                if (state == kItemComplete) unseen = 0;
                if (unseen > 0)
                    missing.push_back(missingEntry(key, names, item.line, unseen,
                                                   absent.empty() ? "" : "no such picture: " + absent));
            } else if (v.type == ViewType::Scenes) {
                ++total;
                if (state == kItemComplete) {
                    ++reached;
                    continue;
                }
                char flag[16];
                // E.g. eFlag 7 is written as "E007".
                std::snprintf(flag, sizeof flag, "E%03d", item.eFlag);
                missing.push_back(missingEntry(key, sjisToUtf8(item.caption) + " (" + flag + ", " +
                                                        sjisToUtf8(item.script) + ")",
                                               item.line, 1));
            } else {
                ++total;
                ++reached;  // a music item is always available
            }
        }
    // For picture views the totals are the gallery's own picture counts, not the per-item tallies
    // made above.
    if (v.type == ViewType::Pictures) {
        total = g.pictures;
        reached = g.picturesSeen;
        out["counter"] = galleryPercent(g.picturesSeen, g.pictures);
    }
    out["unit"] = v.type == ViewType::Pictures ? "pictures" : v.type == ViewType::Scenes ? "scenes" : "items";
    out["total"] = total;
    out["reached"] = reached;
    out["missing"] = std::move(missing);
    ForgetGallery(e);
    s.runMode = RunMode::Story;
    s.extrasMode = 0;
    return out;
}

// Draws every tab of every row as the player would pick them. It then counts only the entries the
// definition marks as scenes, each reached when its scene flag is set.
nlohmann::json recollectionReport(Engine& e)
{
    EngineState& s = e.state;
    const FlashbackDefinition& def = s.extras.recollection;
    EnterRecollection(e);
    // Every row and tab drawn as the player picks them.
    RecollectionScreenState& screen = s.extras.recollectionScreen;
    for (size_t r = 0; r < def.rows.size(); ++r)
        for (size_t t = 0; t < def.rows[r].size(); ++t) {
            screen.row = static_cast<int>(r);
            screen.tabs[r] = static_cast<int>(t);
            drawRecollectionScreen(e);
        }
    nlohmann::json missing = nlohmann::json::array();
    int total = 0, reached = 0;
    for (int i = 0; i < def.size(); ++i) {
        if (!def.isScene(i)) continue;
        ++total;
        // The flag index is bounded by kGalleryFlagCount.
        if (testFlag(s.vars.sceneFlags, i, kGalleryFlagCount)) {
            ++reached;
            continue;
        }
        const size_t k = static_cast<size_t>(i);
        missing.push_back(missingEntry("entry " + std::to_string(i),
                                       sjisToUtf8(def.display[k]) + " (" + sjisToUtf8(def.script[k]) + ")",
                                       def.lines[k], 1));
    }
    LeaveRecollection(e);
    s.runMode = RunMode::Story;
    return {{"kind", "recollection"}, {"name", "sys_flashbak"}, {"line", 0},      {"unit", "scenes"},
            {"total", total},         {"reached", reached},      {"missing", missing}};
}

// A node is lit when the chart can show it: its T flag is set, and for a child, the
// heading above it is lit as well.
nlohmann::json flowchartReport(Engine& e, int tree)
{
    // Node 0 is never counted; counting starts at node 1.
    EngineState& s = e.state;
    ShowFlowchart(e, tree);
    const std::vector<FlowNode>& nodes = s.extras.flowchart.trees.trees[static_cast<size_t>(tree)].nodes;
    std::vector<bool> lit(nodes.size(), false);
    nlohmann::json missing = nlohmann::json::array();
    int total = 0, reached = 0;
    for (size_t k = 1; k < nodes.size(); ++k) {
        const FlowNode& node = nodes[k];
        bool parentLit = true;
        // Walks back to the nearest earlier node with a smaller depth, which is the parent. With
        // depths 0, 1, 2, node 2 takes node 1's lit state. A node with no shallower node above it
        // counts as having a lit parent.
        for (size_t up = k; up-- > 1;)
            if (nodes[up].depth < node.depth) {
                parentLit = lit[up];
                break;
            }
        // A node with a negative flag is never lit, and neither is any child under it.
        lit[k] = parentLit && node.flag >= 0 && testFlag(s.vars.T, node.flag);
        ++total;
        if (lit[k]) {
            ++reached;
            continue;
        }
        char flag[16];
        // E.g. flag 12 is written as "T0012".
        std::snprintf(flag, sizeof flag, "T%04d", node.flag);
        missing.push_back(missingEntry("node " + std::to_string(k),
                                       sjisToUtf8(node.text) + " (" + (node.flag >= 0 ? flag : "no flag") + ")",
                                       node.line, 1));
    }
    CloseFlowchart(e);
    return {{"kind", "flowchart"}, {"name", "tree " + std::to_string(tree)}, {"line", 0},
            {"unit", "nodes"},     {"total", total},                         {"reached", reached},
            {"missing", missing}};
}

}  // namespace

// E and T are joined whole, while picture and scene flags are joined only over their flag bytes.
// For each G index the larger value is kept.
void ExploreGlobals::take(const VariableBank& v)
{
    orInto(E, v.E);
    orInto(pictures, v.galleryFlags, kPictureFlagBytes);
    orInto(scenes, v.sceneFlags, kPictureFlagBytes);
    orInto(T, v.T);
    for (size_t i = 0; i < G.size(); ++i) G[i] = std::max(G[i], v.G[i]);
}

// Joins every byte, because records built by take() or fromJson() hold zero in the counter bytes.
void ExploreGlobals::merge(const ExploreGlobals& o)
{
    orInto(E, o.E);
    orInto(pictures, o.pictures);
    orInto(scenes, o.scenes);
    orInto(T, o.T);
    for (size_t i = 0; i < G.size(); ++i) G[i] = std::max(G[i], o.G[i]);
}

nlohmann::json ExploreGlobals::toJson() const
{
    return {{"E", hexOfBytes(E)},
            {"pictures", hexOfBytes(pictures)},
            {"scenes", hexOfBytes(scenes)},
            {"T", hexOfBytes(T)},
            {"G", std::vector<int32_t>(G.begin(), G.end())}};
}

// Decodes into a scratch record, so on any failure *this stays as it was. A missing key or a wrong
// JSON type throws, and that is caught and returned as false. G must have exactly as many values
// as the record holds.
bool ExploreGlobals::fromJson(const nlohmann::json& j)
{
    ExploreGlobals g;
    try {
        if (!bytesOfHex(j.at("E").get<std::string>(), g.E) ||
            !bytesOfHex(j.at("pictures").get<std::string>(), g.pictures) ||
            !bytesOfHex(j.at("scenes").get<std::string>(), g.scenes) || !bytesOfHex(j.at("T").get<std::string>(), g.T))
            return false;
        const std::vector<int32_t> values = j.at("G").get<std::vector<int32_t>>();
        if (values.size() != g.G.size()) return false;
        std::copy(values.begin(), values.end(), g.G.begin());
    } catch (const std::exception&) {
        return false;
    }
    // Only flags: never the counter bytes behind them.
    std::fill(g.pictures.begin() + kPictureFlagBytes, g.pictures.end(), 0);
    std::fill(g.scenes.begin() + kPictureFlagBytes, g.scenes.end(), 0);
    *this = g;
    return true;
}

// Returns 1 when start-up fails or the report file cannot be written, else 0.
int runExploreExtras(const ExploreExtrasOptions& options)
{
    namespace fs = std::filesystem;
    g_traceEnabled = true;
    const fs::path result(options.resultDir);
    const std::string saveDir = (result / "save").string();
    std::error_code ec;
    // An error making the folder is ignored here.
    fs::create_directories(saveDir, ec);
    // The joined flags are the save folder's global data, as a player's own would be:
    // the engine's start-up takes them in like any "save0.dat".
    SystemData data;
    data.E = options.globals.E;
    data.pictures = options.globals.pictures;
    data.scenes = options.globals.scenes;
    const std::vector<uint8_t> image = writeSystemData(data);
    // Written before the engine is built, so the call to startUp() below loads these flags.
    std::ofstream(fs::path(saveDir) / "save0.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    MemorySettingsBackend settings;
    HeadlessOptions headless;
    headless.epoch = options.epoch;
    HeadlessPlatform platform(std::move(headless));
    EngineOptions engineOptions;
    engineOptions.gameDir = options.gameDir;
    engineOptions.saveDir = saveDir;
    engineOptions.configDir = (result / "config").string();
    engineOptions.trace = true;
    Engine engine(platform, settings, engineOptions);
    engine.startUp();
    if (engine.startFailed) return 1;
    EngineState& s = engine.state;
    // The T flags and G0-G9 live outside "save0.dat": the flowchart and conditions read
    // them from the variables.
    s.vars.T = options.globals.T;
    s.vars.G = options.globals.G;
    // Flushed at once so the line is already on stderr before the screens are opened.
    std::fprintf(stderr, "%s\n", kExtrasOpenLine);
    std::fflush(stderr);

    const ExtrasOffer offer = readOffer(s.archives);
    nlohmann::json screens = nlohmann::json::array();
    ViewDefinition views;
    // The view definition comes from the script named "VIEW", negated like the other scripts.
    // Without it, `views` stays empty and no view screens are reported.
    if (const std::optional<ArchiveLocation> where = s.archives.findScript(upperSjis("view"))) {
        if (std::optional<std::vector<uint8_t>> bytes = s.archives.read(*where)) {
            negateBytes(bytes->data(), bytes->size());
            views = readViewDefinition(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
    }
    // Settling runs before any report, so every report counts the flags that all views together
    // unlock.
    const std::vector<const View*> shown = offeredViews(views, offer);
    settleViews(engine, shown);
    for (const View* v : shown) screens.push_back(viewReport(engine, *v));
    // The recollection screen is reported only when a script opens it and the game defines one.
    if (offer.recollection && s.extras.recollection.present) screens.push_back(recollectionReport(engine));
    const FlowTrees& trees = s.extras.flowchart.trees;
    // A tree is reported when the trees exist and a script offers this tree or any tree. It must
    // also hold more than node 0.
    for (int t = 0; t < kFlowTreeCount; ++t)
        if (trees.present && (offer.anyTree || offer.trees.count(t)) && trees.trees[static_cast<size_t>(t)].nodes.size() > 1)
            screens.push_back(flowchartReport(engine, t));
    // A view a script names that the definition lacks is not opened here: the route that
    // runs that "viewer" line says so in its trace.
    nlohmann::json out = {{"screens", screens}};
    std::ofstream file(result / "extras.json", std::ios::binary);
    // Indented by one space per level. Invalid UTF-8 in names is replaced instead of making the
    // dump throw.
    file << out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    file.close();
    // The stream's state is checked after close, so a failed write or flush returns 1.
    return file ? 0 : 1;
}

}  // namespace varnel
