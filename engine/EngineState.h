#pragma once
// All run-time state of the engine, owned by the one Engine object. Each
// subsystem keeps its record here and nowhere else.

#include <array>
#include <cstdint>
#include <string>

#include "audio/AudioState.h"
#include "config/ConfigScreenState.h"
#include "data/Archive.h"
#include "data/GameDefinition.h"
#include "data/SettingsStore.h"
#include "engine/MenuState.h"
#include "engine/PadState.h"
#include "graphics/EffectsState.h"
#include "engine/SaveState.h"
#include "extras/ExtrasState.h"
#include "extras/MovieState.h"
#include "extras/RollState.h"
#include "graphics/SceneState.h"
#include "graphics/Surfaces.h"
#include "script/Prompt.h"
#include "script/ScriptImage.h"
#include "script/ScriptState.h"
#include "script/VariableBank.h"
#include "text/BacklogState.h"
#include "text/GlyphRenderer.h"
#include "text/ReadAloudState.h"
#include "text/ReadingAidState.h"
#include "text/MessageWindowState.h"
#include "text/TextFlowState.h"

namespace varnel {

enum class RunMode : int {
    Story = 0,
    WindowHidden = 1,
    StaffRoll = 3,
    ScrollingRoll = 5,
    GalleryViewer = 6,
    PictureScroll = 7,
    Recollection = 8,
    LogView = 9,
};

struct EngineState {
    // Engine-wide fields.
    RunMode runMode = RunMode::Story;
    bool quitRequested = false;
    bool firstIdlePass = false;
    bool interpreterEnabled = false;
    bool modalBusy = false;
    bool effectBusy = false;
    int interruptRequest = 0;  // 1 skip the running effect, 2 a close was asked meanwhile
    bool menuLock = false;
    int promptKind = 0;
    bool logWindowOpen = false;
    int choiceMode = 0;
    int extrasMode = 0;
    bool skipActive = false;
    int clickCooldown = 0;
    int idlePassCount = 0;
    int tickCount = 0;
    bool soundDevicePresent = false;
    int screenMode = 0;
    bool fullScreenActive = false;
    // Alt+Enter or F11 pressed while a transition, effect or dialog held the engine:
    // the switch is made when it has ended (the main loop's next idle pass).
    bool pendingFullScreenToggle = false;
    std::array<int, 4> savedWindowRect{};
    std::array<int, 2> mouse{};
    bool mouseMoved = false;
    std::array<int, 2> screenToClient{};
    bool popupOpen = false;
    uint32_t randomState = 0;

    // Subsystem records.
    ArchiveSet archives;
    GameDefinition definition;
    SettingsStore settings;
    ScriptImage mainImage;
    ScriptImage auxImage;
    ScriptState script;
    VariableBank vars;
    TextFlowState textFlow;
    Surfaces surfaces;
    SceneState scene;
    GlyphRenderer glyphs;
    MessageWindowState messageWindow;
    MenuState menus;
    AudioState audio;
    PromptState prompt;
    EffectState effects;
    AnimationState animation;
    ObjectTable objects;
    BackgroundAnimation backgroundAnimation;
    SaveState saves;
    BacklogState backlog;
    ReadingAidState aids;
    ExtrasState extras;
    RollState roll;
    ConfigScreenState configScreen;
    MovieState movie;
    ReadAloudState readAloud;
    // The game controller.
    PadState pad;
};

// A screen that took over the picture: the panic screen, the log window, the log view,
// a yes/no prompt, the save and load dialog or the config screen. Nothing animates over it (the background
// animation, the blinking emotion mark); they go on once it has gone.
inline bool pictureTakenOver(const EngineState& s)
{
    return s.backlog.panicShown || s.logWindowOpen || s.runMode == RunMode::LogView || s.promptKind != 0 ||
           s.saves.dialogOpen || s.configScreen.open;
}

// Alt+Enter and F11 wait while this holds: a transition, an effect or another modal
// operation runs, or a dialog is open (the save and load dialog sets no modal flag).
inline bool fullScreenHeld(const EngineState& s)
{
    return s.modalBusy || s.effectBusy || s.saves.dialogOpen;
}

}  // namespace varnel
