#include "engine/Engine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "config/SettingsDialog.h"
#include "data/SettingsBackend.h"
#include "data/ShiftJis.h"
#include "engine/SaveGame.h"
#include "engine/SoundLink.h"
#include "extras/Extras.h"
#include "extras/StaffRoll.h"
#include "extras/MoviePlayback.h"
#include "graphics/Scene.h"
#include "common/Trace.h"
#include "script/Choice.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"
#include "text/CursorsAndMeter.h"
#include "text/QuickButtons.h"
#include "text/ReadAloud.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

constexpr int kDrawWidth = 800;
constexpr int kDrawHeight = 600;

void copyName(std::array<char, kScriptNameSize>& dst, const char* name)
{
    std::strncpy(dst.data(), name, dst.size() - 1);
    dst[dst.size() - 1] = '\0';
}

void copyString(std::array<char, kStringVarSize>& dst, const std::string& text)
{
    dst.fill('\0');
    std::memcpy(dst.data(), text.data(), std::min(text.size(), dst.size() - 1));
}

}  // namespace

Engine::Engine(Platform& platform_, SettingsBackend& settingsBackend_, EngineOptions options_)
    : platform(platform_), settingsBackend(settingsBackend_), options(std::move(options_))
{
}

Engine::~Engine() = default;

int Engine::run()
{
    startUp();
    const int code = platform.run(*this);
    // A game that could not start ends with a failure code even though its window
    // closed normally after the message.
    return startFailed ? 1 : code;
}

bool Engine::showMessage(const std::string& text, const std::string& caption, MessageIcon icon, bool okCancel)
{
    return platform.messageBox(text, caption, icon, okCancel);
}

void Engine::startUp()
{
    // The system pictures, cursors and definition entries a game may leave out are
    // named in one trace line at the end, not one line each.
    const AbsentFileSummary optionalFiles;
    EngineState& s = state;
    seedRandom(s, static_cast<uint32_t>(platform.currentTime()));
    s.vars.S.fill(0);
    s.soundDevicePresent = platform.soundDevice() != nullptr;

    // A missing, unreadable or damaged data archive all mean the same to the player:
    // there is no game here. The message names the file so it can be found.
    std::error_code ec;
    // The archives are looked up in the game folder itself, so an engine run inside
    // another program (a test, a fuzzer) needs no change of the working folder.
    const std::filesystem::path dataFile = std::filesystem::path(options.gameDir) / "vn_data.vrl";
    const std::filesystem::path dataPath = std::filesystem::absolute(dataFile, ec).lexically_normal();
    bool haveData = std::filesystem::exists(dataFile, ec);
    if (haveData) {
        s.archives.openDataArchives(options.gameDir);
        const Archive& data = s.archives.archive(ArchiveId::Data);
        haveData = !data.path.empty() && !data.damaged;
    }
    if (!haveData) {
        showMessage("ゲームデータを読み込めません。\n" + dataPath.string(), "Error!", MessageIcon::Stop);
        s.quitRequested = true;
        startFailed = true;
    } else if (auto error = s.definition.read(s.archives)) {
        // A malformed or undrawable integer in the game definition ends the program.
        showMessage(sjisToUtf8(*error), "Error!", MessageIcon::Stop);
        s.quitRequested = true;
        s.firstIdlePass = true;
        startFailed = true;
        return;
    }

    int screenW = 0, screenH = 0, windowW = 0, windowH = 0;
    platform.screenSize(screenW, screenH);
    platform.windowSize(windowW, windowH);
    if (auto error = s.settings.readAll(settingsBackend, s.definition, screenW, screenH, windowW, windowH)) {
        showMessage(sjisToUtf8(*error), "Error!", MessageIcon::Stop);
        s.quitRequested = true;
        s.firstIdlePass = true;
        startFailed = true;
        return;
    }
    // A hand-edited value the engine cannot use takes its default; the player is told
    // which, one line each, and the other values stand.
    for (const std::string& note : s.settings.rejectedValues)
        std::fprintf(stderr, "varnel: settings: %s\n", sjisToUtf8(note).c_str());
    platform.setCaption(sjisToUtf8(s.definition.title));
    platform.moveWindow(s.settings.left, s.settings.top);
    // The player chooses between the window (0) and full screen (1) only. A 2 (the
    // borderless window of older files, or a hand edit) covers the screen like full
    // screen: it is read as 1, said once, and stored so, so that the screen, the stored
    // value and the options the config screen and the dialog show always agree.
    if (s.settings.sMode != 0 && s.settings.sMode != 1) {
        const int taken = screenModeSetting(s.settings.sMode);
        std::fprintf(stderr, "varnel: settings: SMode %d is no screen mode the player can choose; using %d (%s)\n",
                     s.settings.sMode, taken, taken ? "full screen" : "window");
        s.settings.sMode = taken;
        s.settings.writeInt(settingsBackend, "SMode", taken);
    }
    s.screenMode = s.settings.sMode;
    // A screen too narrow for the framed window gets the borderless one, which covers
    // the screen: full screen for this session (the stored choice stays).
    if (s.screenMode == 0 && screenW <= 600) {
        s.screenMode = 2;
        s.settings.sMode = 1;
    }
    s.fullScreenActive = false;
    startReadAloud(*this);

    AlternativeDirCounts counts;
    counts.gra = s.definition.vndGra;
    counts.gjp = s.definition.vndGjp;
    counts.wav = s.definition.vndWav;
    counts.se = s.definition.vndSe;
    counts.ogg = s.definition.vndOgg;
    counts.anim = s.definition.vndAnim;
    s.archives.openTypedArchives(s.settings.cdDir, counts, options.gameDir);

    // The long-lived surfaces, then the message window with its pictures and the
    // glyph renderer (which needs the font settings read above).
    CreateSurfaces(s.surfaces);
    initMessageWindow(*this);
    loadQuickButtons(*this);
    loadCursorsAndMeter(*this);
    noteAbsentChoiceButtons(*this);

    resetInterpreter(*this);

    s.vars.F.fill(0);
    s.vars.E.fill(0);
    s.vars.galleryFlags.fill(0);
    s.vars.sceneFlags.fill(0);
    s.vars.V.fill(0);
    s.vars.scratch.fill(0);
    for (size_t i = 0; i < s.vars.G.size(); ++i) s.vars.G[i] = s.settings.gv[i];

    // "gameclr" counts clears under the shared key; reading the count from there
    // keeps it across runs (the game's own "Clear" value is the fallback).
    s.vars.S[100] = readSettingInt(settingsBackend, kClearCounterKeyPath, kClearCounterSection, kClearCounterName,
                                   s.settings.clear);

    s.vars.S[0] = 3;
    s.vars.S[5] = 0;
    s.vars.S[8] = 8;
    refreshMenus();

    s.vars.S[20] = 250;
    s.vars.S[21] = 550;
    s.vars.S[27] = 5;
    s.vars.S[32] = 520;
    s.vars.S[33] = 30;
    s.vars.S[37] = 0xFFFFFF;

    s.vars.S[150] = 0;
    s.promptKind = 0;
    s.logWindowOpen = false;
    s.vars.S[151] = s.vars.S[152] = s.vars.S[153] = 0;
    s.effectBusy = false;
    s.interruptRequest = 0;

    for (auto& str : s.vars.strings) str.fill('\0');
    copyString(s.vars.strings[0], s.settings.playerName);
    copyString(s.vars.strings[1], s.settings.playerName2);
    s.vars.S[31] = 0;
    // Scripts test these two settings through their system integers.
    s.vars.S[kSDatePanel] = s.settings.datePanel;
    s.vars.S[kSWindowStyle] = s.settings.txwStyle;
    // Sprite cache, layout table, composite sprites, overlay defaults.
    InitScene(*this);
    s.vars.S[6] = (s.settings.playerName != s.definition.defaultName ||
                   s.settings.playerName2 != s.definition.defaultName2) ? 1 : 0;

    // The global data: flags and read marks of every earlier session.
    s.saves.lastSaveSlot = s.settings.lastSaveSlot;
    if (!s.quitRequested) {
        chooseSaveFolder(*this);
        // Only this engine writes its save folder (one copy runs per session): any
        // temporary file there was left by a save that never finished.
        removeStaleTemporaries(*this);
        // The gallery and recollection lists, and the play lists before the sync writes them.
        StartExtras(*this);
    }
    if (!s.quitRequested) SyncSystemData(*this, true);

    s.firstIdlePass = true;
}

void Engine::bootScript()
{
    EngineState& s = state;
    if (s.quitRequested) {
        platform.requestClose();
        return;
    }
    Surface black(kDrawWidth, kDrawHeight);
    platform.present(black, Rect{0, 0, kDrawWidth, kDrawHeight});
    if (s.screenMode != 0) enterFullScreen();
    s.script.callDepth = 0;
    copyName(s.script.currentScript, "main");
    if (!loadScript(*this, "main", ScriptTarget::Main)) traceLog("main: script not found");
    openSoundOutput(*this);
}

bool Engine::requestClose()
{
    platform.requestClose();
    return state.quitRequested;
}

void Engine::enterFullScreen()
{
    if (state.fullScreenActive || state.screenMode == 0) return;
    int w = 0, h = 0;
    platform.windowSize(w, h);
    state.savedWindowRect = {w, h, state.settings.left, state.settings.top};
    // Both full-screen modes become a borderless window covering the screen with
    // the picture scaled; the display mode itself is never changed.
    platform.setFullScreen(true);
    // Both full-screen kinds cover the screen: both count as full screen, so the first
    // Alt+Enter or F11 leaves it.
    state.fullScreenActive = true;
}

void Engine::leaveFullScreen()
{
    platform.setFullScreen(false);
    state.fullScreenActive = false;
}

bool Engine::onCloseQuery()
{
    EngineState& s = state;
    if (s.quitRequested) return true;
    // Flags and read marks reach the global data whether or not the player then stays,
    // also when a modal operation refuses the close below.
    SyncSystemData(*this, false);
    if (s.effectBusy) s.interruptRequest = 2;
    // A movie runs no loop of its own that a close could cut short: the player may
    // leave during a long ending movie as at any other time.
    if (s.modalBusy && !movieActive(*this)) return false;
    s.interpreterEnabled = false;
    pauseRoll(s);
    bool ok = showMessage("ゲームを終了しますか？", sjisToUtf8(s.definition.title), MessageIcon::Question, true);
    if (ok) requestRollStop(s);
    resumeRoll(s);
    // The scrolling credits end on the question whatever the answer.
    if (s.runMode == RunMode::ScrollingRoll) requestRollStop(s);
    s.interpreterEnabled = true;
    return ok;
}

void Engine::onClosed()
{
    // A window may go without the close question (the session logging out, Ctrl+C in the
    // terminal): what the player unlocked since the last write must not go with it.
    if (!startFailed) SyncSystemData(*this, false);
    // A run still waiting inside a handler (an effect, an object wait) ends at its next step.
    state.quitRequested = true;
    stopMusic(state.audio);
    if (state.fullScreenActive) leaveFullScreen();
}

void Engine::onActivate(bool) {}

void Engine::onPaint()
{
    if (movieActive(*this)) {
        repaintMovie(*this);
        return;
    }
    const Surface& frame = state.surfaces.FrameSurface;
    if (!frame.empty()) platform.present(frame, Rect{0, 0, frame.width, frame.height});
}

}  // namespace varnel
