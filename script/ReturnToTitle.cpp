// The return to the title, step by step in the order the rest of the engine relies
// on: the story's sounds and screens end first, then the title script is loaded.

#include "script/ReturnToTitle.h"

#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "extras/Flowchart.h"
#include "extras/GalleryScreen.h"
#include "extras/RecollectionScreen.h"
#include "graphics/BackgroundAnimation.h"
#include "graphics/Canvas.h"
#include "script/Choice.h"
#include "script/ChoiceState.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "script/SystemIntegers.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {
constexpr const char* kTitleScript = "STITLE";
}

void returnToTitle(Engine& e)
{
    EngineState& s = e.state;
    ScriptState& sc = s.script;
    int32_t* S = s.vars.S.data();

    // 1. Background animation stopped, status meter off, music off.
    StopBackgroundAnimation(e);
    S[kSStatusMeter] = 0;
    musicForScript(e, 0);
    // 2. Recording goes on from the replay position.
    S[kSRecording] = 1;
    S[kSRecordedPicks] = S[kSReplayIndex];
    // 3. An open flowchart closes. 4. Out of the extras; the menus follow the
    // permission integers again.
    CloseFlowchart(e);
    s.extrasMode = 0;
    ForgetGallery(e);
    ForgetRecollection(e);
    e.refreshMenus();
    // 5. No prompt; a list in the window layout gives back the picture under it.
    s.promptKind = 0;
    if (s.choiceMode == kChoiceWindowList) {
        CopyRect(s.surfaces.FrameSurface, 0, 0, s.surfaces.PreviousFrameSurface,
                 Rect{0, 0, kScreenWidth, kScreenHeight});
        presentRect(e, s.surfaces.FrameSurface, 0, 0, kScreenWidth, kScreenHeight);
    }
    // A click map drew its labels into the frame: they go with it.
    leaveClickMap(e);
    s.choiceMode = kChoiceNone;
    sc.choice.timedOption = 0;
    sc.choice.highlighted = 0;
    e.platform.setCursorShape(0);
    // 6.
    closeWindow(e);
    // 7. The title script from its first line, with an empty call stack. A game
    // without one stays where it was (with the stack emptied); the current script's
    // name changes only when the load succeeded, so traces and saves keep naming the
    // script that is really in the image.
    sc.callDepth = 0;
    if (loadScript(e, kTitleScript, ScriptTarget::Main)) {
        copyToField(sc.currentScript, kTitleScript);
    } else {
        scriptTrace(e, "return to the title: no script \"STITLE\"");
    }
    // 8. No click wait, waits of the old story dropped, the story run mode. A pending
    // "sleep" or voice wait belonged to the story left behind: the title must not
    // wait for it.
    resetInterpreter(e);
    sc.sleepCounter = 0;
    sc.voiceWait = false;
    s.runMode = RunMode::Story;
}

}  // namespace varnel
