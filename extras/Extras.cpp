/*
 * Reads the gallery, recollection and flowchart definitions and the saved play lists at start-up,
 * then keeps the gallery and scene flags as pictures are shown and scripts are loaded. StartExtras
 * must read "sys_flashbak" before "kaiso.dat", because the play lists are checked against the
 * recollection entries just read. Both definitions are read from the archives and their problems
 * go to the trace. When "kaiso.dat" is unusable, kaisoHeld is set. MayWriteKaiso then holds back
 * the global-data sync from writing that file until the play lists differ from the empty ones.
 */
#include "extras/Extras.h"

#include <cstdio>
#include <optional>

#include "data/AtomicFile.h"
#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "data/SystemData.h"
#include "engine/Engine.h"
#include "engine/SaveGame.h"
#include "extras/Flowchart.h"
#include "extras/ViewDefinition.h"
#include "common/Trace.h"
#include "script/VariableBank.h"

namespace varnel {

namespace {

// A definition entry's decoded bytes, or nullopt when the game has none. Read straight
// from the archives: at start-up no script image is needed for them.
std::optional<std::vector<uint8_t>> definitionBytes(const EngineState& s, std::string_view name)
{
    // The name is upper-cased before the lookup, so "view" finds the entry however it is cased. An
    // entry over kMaxScriptEntrySize is treated as absent.
    const std::optional<ArchiveLocation> where = s.archives.findScript(upperSjis(name));
    if (!where || s.archives.entry(*where).size > kMaxScriptEntrySize) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = s.archives.read(*where);
    if (bytes) negateBytes(bytes->data(), bytes->size());
    return bytes;
}

std::string_view asText(const std::vector<uint8_t>& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void traceProblems(std::string_view entry, const std::vector<DefinitionProblem>& problems)
{
    for (const DefinitionProblem& p : problems) traceLog(sjisToUtf8(problemText(entry, p)));
}

void addPictures(ExtrasState& x, const View* view)
{
    if (!view) return;
    for (const std::string& name : view->pictures) {
        // Each picture takes the next gallery flag, so once the list reaches kGalleryFlagCount no
        // flag is left for the rest.
        if (static_cast<int>(x.pictures.size()) == kGalleryFlagCount) {
            traceLog("view:" + std::to_string(view->line) + ": more than 2000 gallery pictures: the rest have no flag");
            return;
        }
        // A name listed twice keeps both positions, so showing it once sets both gallery flags.
        x.pictureNumbers[name].push_back(static_cast<int>(x.pictures.size()));
        x.pictures.push_back(name);
    }
}

void readGalleryLists(EngineState& s)
{
    ExtrasState& x = s.extras;
    // Everything is cleared first, so a game without "view" ends with an empty picture list and no
    // scene scripts.
    x.pictures.clear();
    x.pictureNumbers.clear();
    x.mappedScenes = 0;
    s.script.registry.galleryScripts.clear();
    const std::optional<std::vector<uint8_t>> bytes = definitionBytes(s, "view");
    if (!bytes) return;
    const ViewDefinition def = readViewDefinition(asText(*bytes));
    traceProblems("view", def.problems);
    addPictures(x, def.find("VIEW_1"));
    addPictures(x, def.find("2_VIEW_1"));
    const View* scenes = def.find("VIEW_2");
    // Only a "VIEW_2" of the Scenes type gives the scene map; any other type leaves galleryScripts
    // empty.
    if (!scenes || scenes->type != ViewType::Scenes) return;
    for (const ViewSet& set : scenes->sets)
        for (const ViewItem& item : set.items) {
            // Undefined cells are skipped and not counted in mappedScenes.
            if (!item.defined) continue;
            // The script part alone: a label after it is where the replay starts, and a
            // load names the script without it.
            s.script.registry.galleryScripts.push_back({item.script, item.eFlag});
            ++x.mappedScenes;
        }
}

void sceneEntered(EngineState& s, std::string_view upperName) { UnlockScene(s, upperName); }

void readRecollection(EngineState& s)
{
    ExtrasState& x = s.extras;
    x.recollection = FlashbackDefinition{};
    // The hook is cleared first and set again only once "sys_flashbak" has been read, so a game
    // without it unlocks nothing on script loads.
    s.script.registry.sceneEntered = nullptr;
    const std::optional<std::vector<uint8_t>> bytes = definitionBytes(s, "sys_flashbak");
    if (!bytes) return;
    traceProblems("sys_flashbak", readFlashbackDefinition(asText(*bytes), x.recollection));
    // The hook is registered even when the definition had problems, since the entries that were
    // read stay usable.
    s.script.registry.sceneEntered = sceneEntered;
}

// The play lists of the last session. A file that is there but unusable leaves the
// lists empty and is kept: the sync writes it only once the player changes a list.
void readPlayLists(Engine& e)
{
    EngineState& s = e.state;
    // Play lists and hold are reset first, so a missing file simply means empty lists that may be
    // written.
    s.extras.kaisoHeld = false;
    s.saves.recollection = RecollectionSlots{};
    const std::string path = saveFolder(e) + "/kaiso.dat";
    const std::optional<std::vector<uint8_t>> bytes = readWholeFile(path, kKaisoSize + 1);
    if (!bytes) return;
    RecollectionSlots slots;
    std::string problem;
    // kaisoProblem checks the slots against x.recollection, which is why readRecollection must run
    // first.
    if (!readKaiso(*bytes, slots)) problem = "not a play-list file of " + std::to_string(kKaisoSize) + " bytes";
    else problem = kaisoProblem(slots, s.extras.recollection);
    if (problem.empty()) {
        s.saves.recollection = slots;
        return;
    }
    // The slots stay at their empty default, and the hold keeps the sync from overwriting the file
    // with them.
    s.extras.kaisoHeld = true;
    std::fprintf(stderr, "kaiso.dat: %s; the play lists start empty and the file is kept until one is changed\n",
                 problem.c_str());
    std::fflush(stderr);
}

}  // namespace

void StartExtras(Engine& engine)
{
    readGalleryLists(engine.state);
    readRecollection(engine.state);
    readPlayLists(engine);
    LoadFlowTrees(engine);
}

void MarkPictureSeen(EngineState& s, std::string_view upperName)
{
    const auto found = s.extras.pictureNumbers.find(std::string(upperName));
    if (found == s.extras.pictureNumbers.end()) return;
    // Every position of the picture is set, bounded by kGalleryFlagCount.
    for (int n : found->second) setFlag(s.vars.galleryFlags, n, true, kGalleryFlagCount);
}

void UnlockAllPictures(EngineState& s)
{
    // Flags exist only for positions in the picture list, so a game without "view" unlocks
    // nothing.
    for (size_t n = 0; n < s.extras.pictures.size(); ++n)
        setFlag(s.vars.galleryFlags, static_cast<int>(n), true, kGalleryFlagCount);
}

void UnlockScene(EngineState& s, std::string_view upperName)
{
    unlockScene(s.extras.recollection, s.vars.sceneFlags, upperName);
}

bool MayWriteKaiso(EngineState& s)
{
    if (!s.extras.kaisoHeld) return true;
    // While the lists still equal the empty default, writing would replace the kept file with
    // nothing, so it is refused.
    if (s.saves.recollection == RecollectionSlots{}) return false;
    // The first change releases the hold for good, and later syncs write without checking again.
    s.extras.kaisoHeld = false;
    return true;
}

}  // namespace varnel
