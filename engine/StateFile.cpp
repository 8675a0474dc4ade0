// The state file written by scripted runs: a JSON picture of the engine state
// that tests and game makers read. Field names are an interface: keep them.

#include <algorithm>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "audio/Audio.h"
#include "config/SettingsDialog.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/SaveGame.h"
#include "engine/SaveLoadDialog.h"
#include "engine/StateFile.h"
#include "extras/GalleryScreen.h"
#include "extras/RecollectionScreen.h"
#include "extras/Flowchart.h"
#include "script/SystemIntegers.h"

namespace varnel {

namespace {

// Copies the characters of a fixed char field up to its first NUL. strnlen stops at N, so a field
// filled to the end with no NUL yields all N characters; an 8-byte field holding "AB" then NULs
// yields "AB".
template <size_t N>
std::string cString(const std::array<char, N>& field)
{
    return std::string(field.data(), strnlen(field.data(), N));
}

// Lists the numbers of the set flags below `limit` as a JSON array in rising order, so a bank with
// nothing set writes []. Each bank is passed its own limit: 1024 for F and E, 10000 for T.
template <size_t N>
nlohmann::json setFlags(const std::array<uint8_t, N>& bank, int limit)
{
    nlohmann::json out = nlohmann::json::array();
    for (int n = 0; n < limit; ++n)
        if (testFlag(bank, n)) out.push_back(n);
    return out;
}

}  // namespace

// Only reads the engine state and returns one JSON object. Every Shift-JIS text in the state goes
// through sjisToUtf8, so the file is UTF-8 throughout.
nlohmann::json engineStateJson(const Engine& engine)
{
    const EngineState& s = engine.state;
    nlohmann::json j;
    j["timeMs"] = engine.platform.tickCount();
    j["idlePassCount"] = s.idlePassCount;
    j["tickCount"] = s.tickCount;
    j["runMode"] = static_cast<int>(s.runMode);
    j["quitRequested"] = s.quitRequested;
    j["modalBusy"] = s.modalBusy;
    j["interpreterEnabled"] = s.interpreterEnabled;
    j["choiceMode"] = s.choiceMode;
    j["skipActive"] = s.skipActive;
    j["title"] = sjisToUtf8(s.definition.title);

    nlohmann::json script;
    script["current"] = sjisToUtf8(cString(s.script.currentScript));
    script["loaded"] = sjisToUtf8(cString(s.script.loadedScript));
    script["readPos"] = s.script.readPos;
    script["lineStart"] = s.script.lineStart;
    script["callDepth"] = s.script.callDepth;
    script["sleepCounter"] = s.script.sleepCounter;
    script["voiceWait"] = s.script.voiceWait;
    nlohmann::json stack = nlohmann::json::array();
    // One entry per call level, oldest first. The loop stops at callDepth or kMaxCallDepth,
    // whichever comes first, so callerName and returnPos are never indexed past their size; a
    // callDepth of 2 gives entries for levels 0 and 1.
    for (int d = 0; d < s.script.callDepth && d < kMaxCallDepth; ++d)
        stack.push_back({{"name", sjisToUtf8(cString(s.script.callerName[static_cast<size_t>(d)]))},
                         {"returnPos", s.script.returnPos[static_cast<size_t>(d)]}});
    script["stack"] = stack;
    j["script"] = script;

    j["S"] = s.vars.S;
    nlohmann::json v = nlohmann::json::object();
    // V is written sparsely: only nonzero values, keyed by their index as a string. If only V[3]
    // is 7, the result is {"3": 7}, and an all-zero V writes {}.
    for (size_t i = 0; i < s.vars.V.size(); ++i)
        if (s.vars.V[i] != 0) v[std::to_string(i)] = s.vars.V[i];
    j["V"] = v;
    j["G"] = s.vars.G;
    j["F"] = setFlags(s.vars.F, 1024);
    j["E"] = setFlags(s.vars.E, 1024);
    j["T"] = setFlags(s.vars.T, 10000);
    nlohmann::json strings = nlohmann::json::array();
    for (const auto& str : s.vars.strings) strings.push_back(sjisToUtf8(cString(str)));
    j["strings"] = strings;

    j["textFlow"] = {{"clickWait", static_cast<int>(s.textFlow.clickWait)},
                     {"waitTicks", s.textFlow.waitTicks},
                     {"charDelay", s.textFlow.charDelay},
                     {"autoSpeed", s.vars.S[26]},
                     {"autoTicks", s.textFlow.autoTicks},
                     {"textRead", s.textFlow.textRead}};

    const MessageWindowState& w = s.messageWindow;
    j["window"] = {{"open", w.open},
                   {"layout", s.vars.S[150]},
                   {"row", w.row},
                   {"column", w.column},
                   {"speaker", sjisToUtf8(w.speaker)}};
    // The text rows of the page, each up to its last character; empty columns inside
    // a row (indentation) read as blanks.
    nlohmann::json page = nlohmann::json::array();
    for (const auto& row : w.grid.text) {
        // Trailing NULs are cut first and the remaining inner NULs then become spaces, so a row
        // "A\0B\0\0" reads "A B" and an all-NUL row reads as an empty string.
        size_t end = row.size();
        while (end > 0 && row[end - 1] == '\0') --end;
        std::string bytes(row.data(), end);
        for (char& c : bytes)
            if (c == '\0') c = ' ';
        page.push_back(sjisToUtf8(bytes));
    }
    j["page"] = page;

    const SceneState& sc = s.scene;
    nlohmann::json sprites = nlohmann::json::array();
    // Bounded by both spriteCount and kSpritePositions, so a count above the array size never
    // reads past positionNames.
    for (int k = 0; k < sc.spriteCount && k < kSpritePositions; ++k)
        sprites.push_back(sjisToUtf8(sc.positionNames[static_cast<size_t>(k)]));
    j["scene"] = {{"background", sjisToUtf8(cString(sc.backgroundName))},
                  {"spriteList", sjisToUtf8(cString(sc.spriteList))},
                  {"sprites", sprites},
                  {"overlay", sjisToUtf8(cString(sc.overlayName))},
                  {"overlayShown", s.vars.S[35] == 1}};

    // The open choice (list or click map) and the yes/no prompt.
    const ChoiceState& choice = s.script.choice;
    nlohmann::json options = nlohmann::json::array();
    // Options, count, highlighted and timer are filled only while a choice is open (choiceMode
    // nonzero), so data left from a closed choice reads as zeros and an empty list. The timer also
    // needs timedOption above 0.
    if (s.choiceMode != 0)
        for (int k = 0; k < choice.count && k < kMaxChoices; ++k)
            options.push_back(sjisToUtf8(cString(choice.texts[static_cast<size_t>(k)])));
    j["choice"] = {{"count", s.choiceMode != 0 ? choice.count : 0},
                   {"highlighted", s.choiceMode != 0 ? choice.highlighted : 0},
                   {"options", options},
                   {"mode", s.choiceMode},
                   {"timer", s.choiceMode != 0 && choice.timedOption > 0 ? choice.timer : 0}};
    j["promptKind"] = s.promptKind;

    // The extras: the mode of a replayed scene and the gallery view that is open.
    {
        const GalleryState& g = s.extras.gallery;
        // While the gallery is closed, name, set and percent read as "", 0 and 0 whatever the
        // closed view still holds.
        nlohmann::json view = {{"name", g.open ? sjisToUtf8(g.name) : std::string()},
                               {"set", g.open ? g.set : 0},
                               {"percent", g.open ? galleryPercent(g.picturesSeen, g.pictures) : 0}};
        j["extras"]["mode"] = s.extrasMode;
        j["extras"]["view"] = view;
    }
    // yesHighlighted is true only while a prompt is open (promptKind nonzero).
    j["prompt"] = {{"kind", s.promptKind}, {"yesHighlighted", s.promptKind != 0 && s.prompt.yesHighlighted}};

    const AudioState& a = s.audio;
    // The music volume as now applied: the fade level while a fade runs on the stream.
    const int musicVolume = a.stream.active() && a.fadeLevel != 0 ? a.fadeLevel : a.musicVolume;
    j["audio"] = {{"available", a.soundAvailable},
                  {"track", s.vars.S[5]},
                  {"requested", s.vars.S[3]},
                  {"voice", sjisToUtf8(a.lastVoice)},
                  {"loop", sjisToUtf8(a.loopedEffectName)},
                  {"voicePlaying", isVoicePlaying(a)},
                  {"musicVolume", musicVolume}};

    j["effects"] = {{"shakeX", s.effects.shakeX}, {"shakeY", s.effects.shakeY}, {"active", s.effects.active},
                    {"markShown", s.effects.mark.shown}, {"lastOffsets", s.effects.lastOffsets}};
    {
        // The credit roll running now, or the last one run.
        const char* kind = s.roll.kind == RollKind::Roll               ? "roll"
                           : s.roll.kind == RollKind::ScrollingCredits ? "sroll"
                           : s.roll.kind == RollKind::Ending           ? "ending"
                                                                       : "none";
        // A RollKind not matched above is written as "none".
        j["roll"] = {{"kind", kind}, {"running", s.roll.running}, {"line", s.roll.line}};
    }
    j["animation"] = {{"playing", s.animation.playing},
                      {"frame", s.animation.frame},
                      {"interrupted", s.vars.S[kSAnimationInterrupted] != 0}};
    nlohmann::json objects = nlohmann::json::array();
    for (size_t i = 0; i < s.objects.entries.size(); ++i) {
        const ObjectEntry& o = s.objects.entries[i];
        // Unloaded entries are skipped, but "index" keeps each entry's position in the whole list.
        // With entries 0 and 2 loaded, the array holds indexes 0 and 2.
        if (!o.loaded) continue;
        objects.push_back({{"index", i},
                           {"picture", sjisToUtf8(o.name)},
                           {"width", o.save.width},
                           {"height", o.save.height}});
    }
    j["objects"] = objects;
    j["objectBackBuffer"] = s.objects.backBufferExists;
    // A countdown of 0 means no movie: playing is false and the name is written as "".
    j["movie"] = {{"playing", s.movie.countdown != 0},
                  {"name", s.movie.countdown != 0 ? sjisToUtf8(s.movie.name) : std::string()},
                  {"countdown", s.movie.countdown}};
    const BackgroundAnimation& bga = s.backgroundAnimation;
    // The frame name is looked up by currentFrame only while runningFrameCount is nonzero;
    // otherwise name and mode are empty, while frame is written in every case.
    j["backgroundAnimation"] = {
        {"name", bga.runningFrameCount != 0 ? sjisToUtf8(bga.frames[static_cast<size_t>(bga.currentFrame)].name) : ""},
        {"frame", bga.currentFrame},
        {"mode", bga.runningFrameCount != 0 ? bga.mode : std::string()},
        {"running", bga.runningFrameCount != 0}};
    // The save slots that exist, in slot order.
    j["lastSaveSlot"] = s.saves.lastSaveSlot;
    nlohmann::json slots = nlohmann::json::array();
    // Only used slots appear. The title is the detail without its first character (" Chapter"
    // gives "Chapter"), an empty detail stays empty, and a damaged slot's title is always "".
    for (const SaveSlotRow& row : listSlotRows(engine, false))
        if (row.used)
            slots.push_back({{"slot", row.slot},
                             {"date", row.date},
                             {"title", row.damaged ? std::string() : row.detail.substr(row.detail.empty() ? 0 : 1)},
                             {"comment", row.comment},
                             {"damaged", row.damaged}});
    j["slots"] = slots;
    // The recollection screen: the row, tab and play list chosen, and the ten play lists
    // with their names as shown and the display texts of their scenes.
    {
        const RecollectionScreenState& r = s.extras.recollectionScreen;
        const FlashbackDefinition& def = s.extras.recollection;
        nlohmann::json lists = nlohmann::json::array();
        // Ten play lists. Each list is read up to its first 0 index. An index that def.isScene
        // rejects is kept as "", so entries stay in line with the stored scene order.
        for (int slot = 0; slot < 10; ++slot) {
            nlohmann::json entries = nlohmann::json::array();
            for (int32_t index : s.saves.recollection.scenes[static_cast<size_t>(slot)]) {
                if (index == 0) break;
                entries.push_back(def.isScene(index) ? sjisToUtf8(def.display[static_cast<size_t>(index)]) : std::string());
            }
            lists.push_back({{"name", sjisToUtf8(slotDisplayName(cString(s.saves.recollection.names[static_cast<size_t>(slot)]), slot))},
                             {"entries", entries}});
        }
        // The row is clamped to 0..7 before it picks a tab, so row 9 reads tabs[7] and row -1
        // reads tabs[0]. The "row" field itself is written unclamped.
        j["extras"]["recollection"] = {{"row", r.row},
                                       {"tab", r.tabs[static_cast<size_t>(std::clamp(r.row, 0, 7))]},
                                       {"slot", r.slot},
                                       {"slots", lists}};
    }
    // Writes its own keys into the same object j, after every key set above.
    addReadingAidsJson(engine, j);
    // Self-voicing: what was handed to the speech service, oldest first, and the text
    // the copy key put on the clipboard.
    {
        const ReadAloudState& r = s.readAloud;
        nlohmann::json spoken = nlohmann::json::array();
        // Copied in the order r.recent holds them.
        for (const std::string& u : r.recent) spoken.push_back(u);
        j["speech"] = {{"on", r.on}, {"utterances", spoken}, {"noServiceNotices", r.noServiceNotices}};
        j["clipboard"] = r.copied;
    }

    // Name entry and the choice flowchart.
    j["names"] = {{"first", sjisToUtf8(getString(s.vars, 0))}, {"second", sjisToUtf8(getString(s.vars, 1))}};
    nlohmann::json left = nlohmann::json::array(), right = nlohmann::json::array();
    for (const std::string& t : flowchartLeftTexts(s)) left.push_back(sjisToUtf8(t));
    for (const std::string& t : flowchartRightTexts(s)) right.push_back(sjisToUtf8(t));
    // The flowchart counts as open only when the choice mode is exactly kChoiceFlowchart.
    j["flowchart"] = {{"open", s.choiceMode == kChoiceFlowchart},
                      {"tree", s.extras.flowchart.tree},
                      {"left", left},
                      {"right", right},
                      {"pending", sjisToUtf8(s.extras.flowchart.pending)}};
    // Every value of the settings store, and the config screen.
    nlohmann::json stored = nlohmann::json::object();
    // A text setting is written as a JSON string and any other as a number. If a name appears
    // twice in the snapshot, the later value replaces the earlier.
    for (const SettingValue& item : settingsSnapshot(engine))
        stored[item.name] = item.isText ? nlohmann::json(item.text) : nlohmann::json(item.number);
    j["settings"] = stored;
    // Indexed by the hover value: 0 gives "" and 1 gives "CFG_WM_WIN". The table has 17 entries,
    // so hover must lie in 0..16.
    static const char* const kConfigElements[] = {
        "", "CFG_WM_WIN", "CFG_WM_FULL", "CFG_GM_NORMAL", "CFG_GM_FAST", "CFG_TM_NORMAL", "CFG_TM_FAST",
        "CFG_MS_STOP", "CFG_MS_NONE", "CFG_CLOSE", "CFG_DETAIL", "CFG_VOL_CVTEST", "CFG_VOL_DEFAULT",
        "CFG_VOL1", "CFG_VOL2", "CFG_VOL3", "CFG_VOL4"};
    j["configScreen"] = {{"open", s.configScreen.open},
                         {"hover", kConfigElements[static_cast<int>(s.configScreen.hover)]},
                         {"masterVolume", s.audio.masterVolume},
                         {"fullScreen", s.fullScreenActive},
                         {"textLookRebuilds", s.configScreen.textLookRebuilds}};
    return j;
}

// Truncates the file and writes the state as JSON indented by two spaces, with a final newline.
// Binary mode keeps that newline as a single LF. Returns false when the file cannot be opened or
// when the stream has failed after the write.
bool Engine::writeStateFile(const std::string& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << engineStateJson(*this).dump(2) << '\n';
    return static_cast<bool>(out);
}

}  // namespace varnel
