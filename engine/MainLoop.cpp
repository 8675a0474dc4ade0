// The idle pass (every 20 ms) and the 55 ms timer tick.

#include "config/SettingsDialog.h"
#include "engine/Engine.h"
#include "engine/Gamepad.h"
#include "engine/SoundLink.h"
#include "extras/GalleryScreen.h"
#include "extras/RecollectionScreen.h"
#include "extras/MoviePlayback.h"
#include "graphics/BackgroundAnimation.h"
#include "graphics/Effects.h"
#include "script/Choice.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"
#include "text/ReadAloud.h"
#include "text/TextFlow.h"

namespace varnel {

namespace {

constexpr uint32_t kPassMs = 20;

// Sleeps out what is left of a pass that began at `start` and lasts `length` ms. Unlike
// waitUntil it pumps no events: the idle pass is itself called from the event loop.
void sleepOutPass(Platform& platform, uint32_t start, uint32_t length)
{
    const int32_t ahead = static_cast<int32_t>(start + length - platform.tickCount());
    if (ahead > 0) platform.sleep(ahead);
}

}  // namespace

void Engine::onIdle()
{
    EngineState& s = state;
    ++s.idlePassCount;
    const uint32_t passStart = platform.tickCount();
    if (s.clickCooldown > 0) --s.clickCooldown;
    if (movieActive(*this)) movieIdleStep(*this);
    // A full-screen key pressed while a transition ran or a dialog was open takes
    // effect once nothing modal is left.
    if (s.pendingFullScreenToggle && !fullScreenHeld(s)) {
        s.pendingFullScreenToggle = false;
        toggleFullScreen(*this);
    }

    // While the config screen is open nothing of the story moves or draws: it covers
    // the whole picture and takes every click until it closes.
    if (s.configScreen.open) {
        sleepOutPass(platform, passStart, kPassMs);
        return;
    }

    if (!s.logWindowOpen && !s.backlog.panicShown && s.promptKind == 0) {
        switch (s.runMode) {
        case RunMode::Story:
            if (s.firstIdlePass) {
                s.firstIdlePass = false;
                bootScript();
                break;
            }
            if (s.modalBusy) break;
            nextRandom(s);  // every story pass stirs the generator
            if (s.quitRequested) {
                platform.requestClose();
                break;
            }
            if (s.skipActive) skipAnswersClickWait(*this);
            if (mayRunScript(s)) {
                if (s.script.sleepCounter == 0) {
                    if (s.interpreterEnabled) runScript(*this);
                    // The speed may come from a loaded game as well as from a script, so
                    // it is clamped here too before it times anything.
                    const int autoSpeed = kAutoSpeedRange.clamp(s.vars.S[kSAutoSpeed]);
                    if (autoSpeed > 0) {
                        // Automatic advance runs the interpreter at most every 4·s + 15 ms.
                        const uint32_t passLength = static_cast<uint32_t>(4 * autoSpeed + 15);
                        sleepOutPass(platform, passStart, passLength);
                        return;
                    }
                } else if (s.script.sleepCounter > 0) {
                    --s.script.sleepCounter;
                }
            }
            break;
        case RunMode::GalleryViewer:
            GalleryIdle(*this);
            break;
        default:
            break;
        }
    }

    StepBackgroundAnimation(*this, s.idlePassCount);
    sleepOutPass(platform, passStart, kPassMs);
}

void Engine::onTimer()
{
    EngineState& s = state;
    ++s.tickCount;
    soundTimerStep(*this);
    readAloudTick(*this);
    padRepeatTick(*this);
    // A movie's countdown comes first, and while it plays nothing else happens.
    if (movieActive(*this)) {
        movieTimerStep(*this);
        return;
    }
    // The config screen stops the rest of the tick: no wait, choice timer,
    // click-wait icon, effect mark or recollection step runs or draws under it.
    if (s.configScreen.open) return;
    EmotionMarkTick(*this);
    if (s.runMode == RunMode::Recollection && !s.modalBusy) onRecollectionTick(*this);
    if (s.runMode != RunMode::Story || s.logWindowOpen || s.backlog.panicShown || s.modalBusy) return;
    if (s.choiceMode != 0 && s.promptKind == 0) {
        onChoiceTick(*this);
        return;
    }
    // A music start put off while the window was inactive counts down with the text
    // flow's part of the tick, and only while no text wait is counting.
    if (s.textFlow.waitTicks == 0) pendingMusicStep(*this);
    onTimerTick(*this);
}

bool Engine::isWaitingForPlayer() const
{
    const EngineState& s = state;
    if (s.firstIdlePass) return false;
    // A full-screen key kept for the end of a transition or dialog is still to be taken.
    if (s.pendingFullScreenToggle) return false;
    if (s.quitRequested) return true;
    // The reading aids hold the screen until the player leaves them.
    if (s.logWindowOpen || s.backlog.panicShown || s.runMode == RunMode::LogView ||
        s.runMode == RunMode::WindowHidden || s.runMode == RunMode::GalleryViewer)
        return true;
    // A choice that is still being drawn, blinking or replaying is not waiting yet, and
    // neither is a page whose key or click started something that runs on its own (a
    // save with its notice, an effect, a load).
    if (s.modalBusy || s.effectBusy) return false;
    if (s.runMode == RunMode::Recollection) return true;
    // A credit roll plays to its end by itself (a click ends only finished credits).
    if (s.roll.running) return false;
    if (s.choiceMode != 0 || s.promptKind != 0) return true;
    // In automatic advance the timer turns the page by itself: nobody needs to click.
    if (s.textFlow.clickWait != ClickWaitKind::None) return s.vars.S[kSAutoSpeed] <= 0;
    if (s.script.sleepCounter == -1) return true;
    if (!s.interpreterEnabled) return true;
    // Nothing left to run: the end of the image at the top level.
    return s.script.needLine && s.script.callDepth == 0 && s.script.readPos >= s.mainImage.size &&
           s.textFlow.waitTicks == 0 && s.script.sleepCounter == 0 && !s.script.voiceWait;
}

}  // namespace varnel
