#include "engine/SaveGame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "data/AtomicFile.h"
#include "data/ShiftJis.h"
#include "data/SystemData.h"
#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "extras/Extras.h"
#include "graphics/Canvas.h"
#include "graphics/Picture.h"
#include "graphics/Scene.h"
#include "graphics/Thumbnail.h"
#include "common/Trace.h"
#include "script/Choice.h"
#include "script/NoticeBanner.h"
#include "script/Prompt.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"
#include "text/MessageWindow.h"
#include "text/QuickButtons.h"
#include "text/ReadAloud.h"
#include "text/TextFlow.h"

namespace varnel {

namespace {

template <size_t N, size_t M>
void copyField(std::array<char, N>& dst, const std::array<char, M>& src)
{
    dst.fill('\0');
    const size_t n = std::min({N - 1, M, static_cast<size_t>(strnlen(src.data(), M))});
    std::memcpy(dst.data(), src.data(), n);
}

template <size_t N>
void copyField(std::array<char, N>& dst, std::string_view src)
{
    dst.fill('\0');
    const size_t n = std::min({N - 1, src.size(), src.find('\0')});
    std::memcpy(dst.data(), src.data(), n);
}

std::string sjis(const char* utf8)
{
    return utf8ToSjis(utf8).value_or(std::string());
}

std::string titleCaption(const Engine& e)
{
    return sjisToUtf8(e.state.definition.title);
}

// The map screen is not part of this engine; a save never happens on it.
bool onMapScreen(const EngineState&)
{
    return false;
}

void tellSaveFailed(Engine& e, const std::string& why)
{
    e.state.saves.lastWriteError = why;
    e.showMessage("ゲームをセーブできませんでした。\n" + why, titleCaption(e), MessageIcon::Warning);
}

void tellDamaged(Engine& e, int slot, const std::string& why)
{
    traceLog("load: slot " + std::to_string(slot) + " is damaged: " + why);
    e.showMessage("セーブデータが壊れているため、ロードできません。", titleCaption(e), MessageIcon::Warning);
}

int colourDigit(char c)
{
    if (c >= '0' && c <= '9') return (c - '0') * 16;
    if (c >= 'a' && c <= 'f') return (c - 'a' + 10) * 16;
    if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
    if (c == 'g' || c == 'G') return 255;
    return 0;
}

}  // namespace

std::string saveFolder(const Engine& engine)
{
    return engine.options.saveDir.empty() ? std::string(".") : engine.options.saveDir;
}

std::string saveFolderName(const std::string& gameId)
{
    std::string name;
    for (const char c : sjisToUtf8(gameId)) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = byte >= 0x20 && byte != 0x7F && c != '/' && c != '\\';
        name += plain ? c : '_';
    }
    // A hidden folder would be lost to a player looking for the saves.
    if (!name.empty() && name[0] == '.') name[0] = '_';
    // Far below any file system's limit on a name, cut between whole characters.
    if (name.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name.empty() ? std::string("unnamed") : name;
}

void chooseSaveFolder(Engine& engine)
{
    EngineOptions& o = engine.options;
    if (!o.saveDir.empty() || o.dataHome.empty()) return;
    if (engine.platform.folderWritable(o.gameDir.empty() ? std::string(".") : o.gameDir)) {
        o.saveDir = o.gameDir;
        return;
    }
    o.saveDir = (std::filesystem::path(o.dataHome) / "varnel" / saveFolderName(engine.state.definition.gameId)).string();
    traceLog("saves: the game folder cannot be written; saving in " + o.saveDir);
}

std::string slotPath(const Engine& engine, int slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "save%02d.dat", slot);
    return saveFolder(engine) + "/save/" + name;
}

SlotFileState slotFileState(const std::string& path, std::string* why)
{
    // Never the throwing overloads: a save folder without read or search permission
    // is something the player can do, not a reason to end the program.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status)) return SlotFileState::Present;
    if (!ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return SlotFileState::Absent;
    if (why) *why = ec.message();
    return SlotFileState::Unreadable;
}

namespace {

// A name writeFileAtomically gives its temporary file: `base` + ".tmp" and the six
// characters mkstemp puts in.
bool isTemporaryOf(std::string_view name, std::string_view base)
{
    if (name.size() != base.size() + 10 || name.substr(0, base.size()) != base) return false;
    if (name.substr(base.size(), 4) != ".tmp") return false;
    for (char c : name.substr(base.size() + 4))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

bool isSlotTemporary(std::string_view name)
{
    return name.size() > 10 && name.substr(0, 4) == "save" && name[4] >= '0' && name[4] <= '9' && name[5] >= '0' &&
           name[5] <= '9' && isTemporaryOf(name, name.substr(0, 10)) && name.substr(6, 4) == ".dat";
}

int removeMatching(const std::filesystem::path& folder, bool (*matches)(std::string_view))
{
    int removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!matches(name) || !it->is_regular_file(typeError)) continue;
        std::error_code removeError;
        if (std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace

int removeStaleTemporaries(const Engine& e)
{
    const std::filesystem::path folder = saveFolder(e);
    int removed = removeMatching(folder / "save", isSlotTemporary);
    removed += removeMatching(folder, [](std::string_view name) {
        return isTemporaryOf(name, "save0.dat") || isTemporaryOf(name, "kaiso.dat");
    });
    if (removed > 0) traceLog("saves: removed " + std::to_string(removed) + " temporary files left by a crash");
    return removed;
}

std::string slotGameProblem(const Engine& e, const SaveSlot& in)
{
    const std::string script = slotFieldText(in.names.loadedScript);
    std::optional<ArchiveLocation> where = e.state.archives.findScript(upperSjis(script));
    if (!where) return "its script '" + sjisToUtf8(script) + "' is not in the game";
    const auto size = static_cast<int32_t>(e.state.archives.entry(*where).size);
    if (in.snapshot[snap::resumePos] > size || in.snapshot[snap::lineStart] > size)
        return "its read position lies past the end of '" + sjisToUtf8(script) + "'";
    return {};
}

std::string slotProblem(const Engine& e, std::span<const uint8_t> bytes)
{
    SlotReadResult read = readSaveSlot(bytes);
    if (!read.slot) return read.error;
    return slotGameProblem(e, *read.slot);
}

std::unique_ptr<SaveSlot> captureSlot(Engine& e)
{
    EngineState& s = e.state;
    auto slot = std::make_unique<SaveSlot>();
    SaveSlot& o = *slot;

    const auto now = static_cast<time_t>(e.platform.currentTime());
    std::tm local{};
    localtime_r(&now, &local);
    o.header.summary = formatSlotSummary(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                         local.tm_min, local.tm_sec, getString(s.vars, 9), onMapScreen(s));

    o.F = s.vars.F;
    o.reserved = s.vars.scratch;
    o.V = s.vars.V;
    o.S = s.vars.S;
    std::memcpy(o.readMarks.data(), s.textFlow.readMarks.data(), s.textFlow.readMarks.size());
    o.T = s.vars.T;

    auto& n = o.snapshot;
    const ScriptState& sc = s.script;
    n[snap::callDepth] = std::clamp(sc.callDepth, 0, kMaxCallDepth);
    for (int d = 0; d < kMaxCallDepth; ++d)
        n[static_cast<size_t>(snap::returnPos + d)] = sc.returnPos[static_cast<size_t>(d)];
    n[snap::windowOpen] = s.messageWindow.open;
    n[snap::waitTicks] = s.textFlow.waitTicks;
    n[snap::charDelay] = s.textFlow.charDelay;
    n[snap::clickWait] = static_cast<int32_t>(s.textFlow.clickWait);
    n[snap::runMode] = onMapScreen(s) ? 0 : static_cast<int32_t>(s.runMode);
    n[snap::deferredUpdate] = s.scene.deferredUpdate;
    n[snap::column] = s.messageWindow.column;
    n[snap::row] = std::clamp(s.messageWindow.row, 0, kMaxCursorRow);
    n[snap::wideSpacing] = s.messageWindow.wideSpacing;
    n[snap::colourTag] = s.messageWindow.colourTag;
    n[snap::backlogLines] = s.saves.backlogLines;
    n[snap::backlogOffset] = s.saves.backlogOffset;
    // Opening the dialog pauses the interpreter; the game resumes as it was before.
    n[snap::interpreterEnabled] = s.saves.dialogOpen ? s.saves.interpreterBeforeDialog : s.interpreterEnabled;
    n[snap::needLine] = sc.needLine;
    n[snap::lineStart] = sc.lineStart;
    int resume = sc.readPos;
    if (s.choiceMode != 0) {
        // A pending choice is offered again: its command line runs once more.
        resume = s.vars.S[kSBacktrack] != 0 ? s.vars.S[kSBacktrack] : sc.lineStart;
        n[snap::needLine] = 1;
    }
    if (onMapScreen(s)) resume = sc.lineStart;
    n[snap::resumePos] = resume;
    n[snap::scriptSize] = s.mainImage.size;
    n[snap::linePos] = sc.linePos;
    n[snap::layout] = s.vars.S[kSTextLayout];
    n[snap::pageCounter] = s.saves.pageCounter;
    n[snap::pageEmpty] = s.messageWindow.pageEmpty;
    n[snap::latinPagesLow] = static_cast<int32_t>(static_cast<uint32_t>(s.saves.latinPages));
    n[snap::latinPagesHigh] = static_cast<int32_t>(static_cast<uint32_t>(s.saves.latinPages >> 32));

    o.backlog = *s.saves.backlog;
    o.lineBuffer = sc.lineBuffer;
    o.lineBuffer.back() = '\0';
    for (int d = 0; d < kMaxCallDepth; ++d)
        copyField(o.names.callStack[static_cast<size_t>(d)], sc.callerName[static_cast<size_t>(d)]);
    copyField(o.names.currentScript, sc.currentScript);
    copyField(o.names.loadedScript, sc.loadedScript);
    copyField(o.names.background, s.scene.backgroundName);
    copyField(o.names.spriteList, s.scene.spriteList);
    copyField(o.names.overlay, s.scene.overlayName);
    copyField(o.names.loopedEffect, std::string_view(s.audio.loopedEffectName));
    copyField(o.names.lastVoice, std::string_view(s.audio.lastVoice));
    copyField(o.names.speaker, std::string_view(s.messageWindow.speaker));
    o.strings = s.vars.strings;
    for (int r = 0; r < kTextGridRows; ++r) {
        std::memcpy(o.pageChars.data() + r * kTextGridColumns, s.messageWindow.grid.text[static_cast<size_t>(r)].data(),
                    kTextGridColumns);
        std::memcpy(o.pageColours.data() + r * kTextGridColumns,
                    s.messageWindow.grid.colour[static_cast<size_t>(r)].data(), kTextGridColumns);
    }
    makeThumbnail(s.surfaces.SceneSurface, kThumbnailWidth, kThumbnailHeight, o.thumbnail);
    return slot;
}

bool SaveGame(Engine& e, int slot, bool fromDialog, std::string_view comment)
{
    EngineState& s = e.state;
    if (slot < kFirstSlot || slot > kLastSlot) return false;
    if (!fromDialog) {
        // Automatic advance ends with a save from the keys and menus; its button and
        // speed bar show it at once.
        s.vars.S[kSAutoSpeed] = 0;
        drawQuickButtons(e, QuickButtonTarget::Screen);
    }

    const bool wasBusy = s.modalBusy;
    s.modalBusy = true;
    if (!fromDialog && slot <= 20) effectForScript(e, "SSE05");
    std::unique_ptr<SaveSlot> record = captureSlot(e);
    // The comment is part of the one write: a second write of the whole slot for it
    // could fail after the save itself succeeded, and the player would hear of a
    // failed save that was not.
    record->header.comment = slotCommentField(comment);
    const std::vector<uint8_t> bytes = writeSaveSlot(*record);

    std::error_code ec;
    std::filesystem::create_directories(saveFolder(e) + "/save", ec);
    std::optional<std::string> error = writeFileAtomically(slotPath(e, slot), bytes);
    SyncSystemData(e, false);
    if (error) {
        s.modalBusy = wasBusy;
        tellSaveFailed(e, *error);
        return false;
    }
    if (!fromDialog) showNotice(e, sjis("セーブしました"), 500);
    s.modalBusy = wasBusy;
    if (slot <= 60) {
        s.saves.lastSaveSlot = slot;
        s.settings.lastSaveSlot = slot;
        s.settings.writeInt(e.settingsBackend, "LastSaveSlot", slot);
    }
    return true;
}

void RebuildScene(Engine& e)
{
    EngineState& s = e.state;
    SceneState& scene = s.scene;
    const std::string background = slotFieldText(scene.backgroundName);
    if (!background.empty()) {
        if (background[0] == 'S' || background[0] == 's') {
            Surface& bg = s.surfaces.BackgroundSurface;
            if (bg.width != 800 || bg.height != 600) bg.resize(800, 600);
            auto digit = [&](size_t i) {
                return static_cast<uint8_t>(i < background.size() ? colourDigit(background[i]) : 0);
            };
            FillRect(bg, Rect{0, 0, bg.width, bg.height}, packColour(digit(1), digit(2), digit(3)));
        } else {
            LoadPicture(s.archives, background, s.surfaces.BackgroundSurface);
        }
    }
    // The overlay picture is not part of the slot, only its name: a fresh engine has
    // to load it again for the overlay to show.
    const std::string overlay = slotFieldText(scene.overlayName);
    if (s.vars.S[kSOverlayOn] == 1 && !overlay.empty()) LoadPicture(s.archives, overlay, s.surfaces.OverlaySurface);
    invalidateWindowLayer(e);
    const std::string sprites = slotFieldText(scene.spriteList);
    SpriteCommand(e, sprites);
    // The sprite command rewrites the list from what it placed; a list the engine kept
    // whole (up to its 60 bytes) stays as saved.
    copyField(scene.spriteList, std::string_view(sprites));
}

// The music, looping effect and scene a load restarts were asked for by the story before
// the slot was saved; the place the loaded game resumes at is where they belong. Their
// trace lines (a sound or picture the game lacks) name it, "story:12: load slot 3: ", as a script line that asks for a sound
// names itself. The line is counted in the slot's own script, which is not yet in the
// main image when the music restarts.
std::string loadedPlace(const Engine& e, const SaveSlot& in, int slot)
{
    const std::string name = slotFieldText(in.names.currentScript);
    if (name.empty()) return {};
    int line = 1;
    const ArchiveSet& archives = e.state.archives;
    if (const auto where = archives.findScript(upperSjis(slotFieldText(in.names.loadedScript)))) {
        if (const auto bytes = archives.read(*where)) {
            // Lines end in NUL bytes, which the stored negation leaves as they are.
            const int end = std::clamp(in.snapshot[snap::lineStart], 0, static_cast<int>(bytes->size()));
            line += static_cast<int>(std::count(bytes->begin(), bytes->begin() + end, uint8_t{0}));
        }
    }
    return sjisToUtf8(name) + ":" + std::to_string(line) + ": load slot " + std::to_string(slot) + ": ";
}

bool LoadGame(Engine& e, int slot, bool fromDialog)
{
    EngineState& s = e.state;
    if (slot < kFirstSlot || slot > kLastSlot) return false;
    const std::string path = slotPath(e, slot);
    if (slotFileState(path) == SlotFileState::Absent) return false;

    // Everything is read and checked before anything changes, so a damaged slot leaves
    // the game exactly as it was.
    std::optional<std::vector<uint8_t>> bytes = readWholeFile(path, kSlotFileSize);
    if (!bytes) {
        tellDamaged(e, slot, "cannot be read");
        return false;
    }
    SlotReadResult read = readSaveSlot(*bytes);
    if (!read.slot) {
        tellDamaged(e, slot, read.error);
        return false;
    }
    const SaveSlot& in = *read.slot;
    const auto& n = in.snapshot;
    if (std::string bad = slotGameProblem(e, in); !bad.empty()) {
        tellDamaged(e, slot, bad);
        return false;
    }

    // 2.
    stopAllSound(e);
    s.messageWindow.open = false;
    endSkipAndAuto(e);
    stopLoopedEffectForScript(e);
    s.audio.loopedEffectName.clear();
    if (s.choiceMode == 1) s.choiceMode = 0;
    // A map's labels and its area's pointer shape do not outlive it.
    leaveClickMap(e);
    // 3.
    const bool wasBusy = s.modalBusy;
    s.modalBusy = true;
    s.interpreterEnabled = false;
    // 4. The read marks gathered so far reach the global data before the slot's replace them.
    SyncSystemData(e, false);
    // 6-8.
    musicForScript(e, 0);
    if (slot <= 20) effectForScript(e, "SSE06");
    if (!fromDialog) showNotice(e, sjis("ロードします"), 300);
    const int trackBefore = s.vars.S[kSMusicPlaying];

    readAloudForgetPage(e);
    // 10.
    s.vars.F = in.F;
    s.vars.scratch = in.reserved;
    s.vars.V = in.V;
    s.vars.S = in.S;
    std::memcpy(s.textFlow.readMarks.data(), in.readMarks.data(), s.textFlow.readMarks.size());
    s.vars.T = in.T;
    // 11.
    s.vars.S[kSAutoSpeed] = 0;
    s.vars.S[kSQuickButtonFirst] = 0;
    s.skipActive = false;
    // 12.
    ScriptState& sc = s.script;
    sc.callDepth = n[snap::callDepth];
    for (int d = 0; d < kMaxCallDepth; ++d)
        sc.returnPos[static_cast<size_t>(d)] = n[static_cast<size_t>(snap::returnPos + d)];
    s.messageWindow.open = n[snap::windowOpen] != 0;
    s.textFlow.waitTicks = n[snap::waitTicks];
    s.textFlow.charDelay = n[snap::charDelay];
    s.textFlow.clickWait = static_cast<ClickWaitKind>(n[snap::clickWait]);
    s.runMode = static_cast<RunMode>(n[snap::runMode]);
    s.scene.deferredUpdate = n[snap::deferredUpdate] != 0;
    s.messageWindow.column = n[snap::column];
    s.messageWindow.row = n[snap::row];
    s.messageWindow.wideSpacing = n[snap::wideSpacing] != 0;
    s.messageWindow.colourTag = n[snap::colourTag];
    s.saves.backlogLines = n[snap::backlogLines];
    s.saves.backlogOffset = n[snap::backlogOffset];
    sc.lineStart = n[snap::lineStart];
    sc.linePos = n[snap::linePos];
    s.vars.S[kSTextLayout] = n[snap::layout];
    s.saves.pageCounter = n[snap::pageCounter];
    s.messageWindow.pageEmpty = n[snap::pageEmpty] != 0;
    s.saves.latinPages = (uint64_t{static_cast<uint32_t>(n[snap::latinPagesHigh])} << 32 |
                          static_cast<uint32_t>(n[snap::latinPagesLow])) &
                         ((uint64_t{1} << kPageRecords) - 1);
    s.choiceMode = 0;
    // 13-14.
    *s.saves.backlog = in.backlog;
    // With 200 lines kept, the line being written lies beyond the stored lines and is
    // not in the slot: what the running game was typing there belongs to another moment
    // of the story.
    s.backlog.spare.fill('\0');
    s.backlog.lineCut = false;
    sc.lineBuffer = in.lineBuffer;
    for (int d = 0; d < kMaxCallDepth; ++d)
        copyField(sc.callerName[static_cast<size_t>(d)], in.names.callStack[static_cast<size_t>(d)]);
    copyField(sc.currentScript, in.names.currentScript);
    copyField(sc.loadedScript, in.names.loadedScript);
    copyField(s.scene.backgroundName, in.names.background);
    copyField(s.scene.spriteList, in.names.spriteList);
    copyField(s.scene.overlayName, in.names.overlay);
    s.audio.loopedEffectName = slotFieldText(in.names.loopedEffect);
    s.audio.lastVoice = slotFieldText(in.names.lastVoice);
    s.textFlow.lastVoice = s.audio.lastVoice;
    s.messageWindow.speaker = slotFieldText(in.names.speaker);
    s.vars.strings = in.strings;
    for (int r = 0; r < kTextGridRows; ++r) {
        std::memcpy(s.messageWindow.grid.text[static_cast<size_t>(r)].data(),
                    in.pageChars.data() + r * kTextGridColumns, kTextGridColumns);
        std::memcpy(s.messageWindow.grid.colour[static_cast<size_t>(r)].data(),
                    in.pageColours.data() + r * kTextGridColumns, kTextGridColumns);
    }
    // 15. The player's names are the ones set now, not the ones of the slot.
    setString(s.vars, 0, s.settings.playerName);
    setString(s.vars, 1, s.settings.playerName2);
    s.vars.S[kSNamesChanged] =
        (s.settings.playerName != s.definition.defaultName || s.settings.playerName2 != s.definition.defaultName2) ? 1
                                                                                                                   : 0;
    // 16.
    invalidateWindowLayer(e);
    SyncSystemData(e, false);
    const std::string place = g_traceEnabled ? loadedPlace(e, in, slot) : std::string();
    const TraceScope restarted([](const void* user) { return *static_cast<const std::string*>(user); }, &place);
    // 17. The music was stopped above, so a slot saved with music playing restarts it.
    if (s.vars.S[kSMusicPlaying] != trackBefore) {
        const int track = s.vars.S[kSMusicPlaying];
        s.vars.S[kSMusicPlaying] = 0;
        musicForScript(e, track);
    }
    // 18.
    if (onMapScreen(s)) {
        s.messageWindow.open = false;
    } else {
        RebuildScene(e);
        UpdateScreen(e, 7);
    }
    // 19-20.
    invalidateWindowLayer(e);
    loadScript(e, slotFieldText(in.names.loadedScript), ScriptTarget::Main);
    sc.needLine = n[snap::needLine] != 0;
    s.interpreterEnabled = n[snap::interpreterEnabled] != 0;
    sc.readPos = n[snap::resumePos];
    // 21.
    s.textFlow.textRead = testFlag(s.textFlow.readMarks, s.vars.S[kSReadMarkTested], kReadMarkCount);
    if (!s.textFlow.textRead) s.skipActive = false;
    // 22.
    const std::string loop = s.audio.loopedEffectName;
    s.audio.loopedEffectName.clear();
    if (!loop.empty()) {
        bool categoryOff = false;
        if (loop.size() > 3 && loop.compare(0, 3, "SEH") == 0 && loop[3] >= '0' && loop[3] <= '4')
            categoryOff = s.settings.se[static_cast<size_t>(loop[3] - '0')] == 0;
        if (!categoryOff) loopedEffectForScript(e, loop);
    }
    // 23.
    s.modalBusy = wasBusy;
    e.refreshMenus();
    return true;
}

bool WriteSlotComment(Engine& e, int slot, std::string_view text)
{
    if (slot < kFirstSlot || slot > kLastSlot) return false;
    const std::string path = slotPath(e, slot);
    std::optional<std::vector<uint8_t>> bytes = readWholeFile(path, kSlotFileSize);
    if (!bytes || bytes->size() < 128) return false;
    const std::array<char, 32> field = slotCommentField(text);
    std::memcpy(bytes->data() + slot_offset::comment, field.data(), field.size());
    if (std::optional<std::string> error = writeFileAtomically(path, *bytes)) {
        tellSaveFailed(e, *error);
        return false;
    }
    return true;
}

void QuickSave(Engine& e)
{
    SaveGame(e, kQuickSaveSlot, false, "Quick Save");
}

void QuickLoad(Engine& e)
{
    if (e.state.modalBusy || e.state.effectBusy) return;
    showPrompt(e, sjis("クイックロードしますか？"), kPromptQuickLoad);
}

bool SyncSystemData(Engine& e, bool adoptCounter)
{
    EngineState& s = e.state;
    const std::string folder = saveFolder(e);
    SystemData file;
    bool valid = false;
    if (std::optional<std::vector<uint8_t>> bytes = readWholeFile(folder + "/save0.dat", kSystemDataSize))
        valid = readSystemData(*bytes, file);
    if (!valid) {
        // A missing or damaged file resets the read marks only: the flags the engine
        // holds are written back below.
        s.textFlow.readMarks.fill(0);
        file = SystemData{};
    }
    for (size_t i = 0; i < 128; ++i) s.vars.E[i] |= file.E[i];
    for (size_t i = 0; i < 250; ++i) s.vars.galleryFlags[i] |= file.pictures[i];
    for (size_t i = 0; i < 250; ++i) s.vars.sceneFlags[i] |= file.scenes[i];
    for (size_t i = 0; i < s.textFlow.readMarks.size(); ++i) s.textFlow.readMarks[i] |= file.readMarks[i];
    if (adoptCounter) s.scene.spriteShowCounter = file.counter();

    // The player's own save folder of an installed game is made by its first write.
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);

    SystemData out;
    out.E = s.vars.E;
    std::memcpy(out.pictures.data(), s.vars.galleryFlags.data(), 250);
    out.setCounter(s.scene.spriteShowCounter);
    std::memcpy(out.scenes.data(), s.vars.sceneFlags.data(), 250);
    std::memcpy(out.readMarks.data(), s.textFlow.readMarks.data(), s.textFlow.readMarks.size());

    // Unchanged files are not written again: this runs at start-up and at every sync.
    std::optional<std::string> error = writeFileIfChanged(folder + "/save0.dat", writeSystemData(out));
    std::vector<std::pair<std::string, int32_t>> globals;
    for (int i = 0; i < 10; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "GV%02d", i);
        globals.emplace_back(name, s.vars.G[static_cast<size_t>(i)]);
    }
    s.settings.writeInts(e.settingsBackend, globals);
    if (!error && MayWriteKaiso(s)) error = writeFileIfChanged(folder + "/kaiso.dat", writeKaiso(s.saves.recollection));
    if (error) {
        s.saves.lastWriteError = *error;
        traceLog("global data: " + *error);
        // Said once until a sync succeeds again, so a full disk does not nag at every step.
        if (!s.saves.syncFailed)
            e.showMessage("システムデータを保存できませんでした。\n" + *error, titleCaption(e), MessageIcon::Warning);
        s.saves.syncFailed = true;
        return false;
    }
    s.saves.syncFailed = false;
    return true;
}

}  // namespace varnel
