// The game controller: its buttons and sticks become the actions the keyboard and
// mouse already have, here and nowhere else, so every screen that answers those keys
// answers the controller too.
//
//   A            a click, or Enter where a screen takes Enter (confirm)
//   B            a right click (menu, back, cancel); Escape where that is the way back
//   D-pad, left stick   the arrow keys
//   shoulders, right stick   the wheel: the backlog up and down
//   a trigger held       Ctrl: skipping while it is held
//   Start        the right-click menu
//   Back         W: hide the message window and show it again

#include <algorithm>
#include <string>

#include "common/Trace.h"
#include "engine/Engine.h"
#include "engine/Gamepad.h"
#include "engine/Input.h"
#include "extras/MoviePlayback.h"
#include "script/Choice.h"
#include "text/PanicScreen.h"

namespace varnel {

namespace {

// A stick or trigger counts as pushed past this much of its travel and as let go
// below the lower mark, so a stick resting near the threshold does not chatter.
constexpr int kPadPress = 16384;
constexpr int kPadRelease = 8192;
constexpr int kWheelNotch = 120;

constexpr Key kPadArrows[4] = {Key::Left, Key::Right, Key::Up, Key::Down};

void padClick(Engine& e, MouseButton button)
{
    const int x = e.state.mouse[0], y = e.state.mouse[1];
    e.onMouseDown(button, x, y);
    e.onMouseUp(button, x, y);
}

void padKey(Engine& e, Key key)
{
    e.onKeyDown(key, false);
    e.onKeyUp(key);
}

// Skipping is Ctrl's, and stays so when the player swapped Shift and Ctrl on the
// keyboard: the trigger is the controller's skip either way.
Key padSkipKey(const EngineState& s) { return s.settings.csSwap == 1 ? Key::Shift : Key::Ctrl; }

// Held keeps repeating at this many ticks, then every kPadRepeatEvery.
constexpr int kPadRepeatAfter = 8;
constexpr int kPadRepeatEvery = 2;

bool arrowHeld(const PadState& p, int arrow)
{
    return p.stickArrows[static_cast<size_t>(arrow)] || p.dpadArrows[static_cast<size_t>(arrow)];
}

void setArrow(Engine& e, std::array<bool, 4>& held, int arrow, bool down)
{
    bool& h = held[static_cast<size_t>(arrow)];
    if (h == down) return;
    PadState& p = e.state.pad;
    // The D-pad and the stick pushed the same way are one arrow key: it goes down with
    // the first of them and up with the last.
    const bool wasHeld = arrowHeld(p, arrow);
    h = down;
    if (wasHeld == arrowHeld(p, arrow)) return;
    if (down) {
        p.repeatArrow = arrow;
        p.repeatTicks = 0;
        e.onKeyDown(kPadArrows[arrow], false);
    } else {
        if (p.repeatArrow == arrow) p.repeatArrow = -1;
        e.onKeyUp(kPadArrows[arrow]);
    }
}

// One axis of the left stick: `negative` is the arrow for the low end.
void stickAxis(Engine& e, int value, int negative)
{
    std::array<bool, 4>& held = e.state.pad.stickArrows;
    const int positive = negative + 1;
    if (value <= -kPadPress) {
        setArrow(e, held, positive, false);
        setArrow(e, held, negative, true);
    } else if (value >= kPadPress) {
        setArrow(e, held, negative, false);
        setArrow(e, held, positive, true);
    } else if (value > -kPadRelease && value < kPadRelease) {
        setArrow(e, held, negative, false);
        setArrow(e, held, positive, false);
    }
}

void setSkipHeld(Engine& e, bool held)
{
    PadState& p = e.state.pad;
    if (p.skipHeld == held) return;
    p.skipHeld = held;
    if (held)
        e.onKeyDown(padSkipKey(e.state), false);
    else
        e.onKeyUp(padSkipKey(e.state));
}

void padConfirm(Engine& e)
{
    // The panic screen and a movie answer a click only.
    if (panicShown(e) || movieActive(e)) {
        padClick(e, MouseButton::Left);
        return;
    }
    padKey(e, Key::Enter);
}

void padBack(Engine& e)
{
    const EngineState& s = e.state;
    if (panicShown(e) || movieActive(e)) {
        padClick(e, MouseButton::Left);
        return;
    }
    // Where a right click would pick what lies under the pointer, Escape is the way back.
    const bool galleryPage = s.runMode == RunMode::GalleryViewer && !s.extras.gallery.displaying;
    if (s.configScreen.open || s.promptKind != 0 || galleryPage || s.runMode == RunMode::Recollection) {
        padKey(e, Key::Escape);
        return;
    }
    // The flowchart takes a click of any button as its choice: there is nothing to go back to.
    if (s.runMode == RunMode::Story && s.choiceMode == kChoiceFlowchart) return;
    padClick(e, MouseButton::Right);
}

void padGarbage(Engine& e, const std::string& what)
{
    if (e.state.pad.garbageTraced) return;
    e.state.pad.garbageTraced = true;
    traceLog("gamepad: " + what + " ignored");
}

}  // namespace

void padRepeatTick(Engine& e)
{
    PadState& p = e.state.pad;
    if (p.repeatArrow < 0) return;
    if (!arrowHeld(p, p.repeatArrow)) {
        p.repeatArrow = -1;
        return;
    }
    ++p.repeatTicks;
    if (p.repeatTicks >= kPadRepeatAfter && (p.repeatTicks - kPadRepeatAfter) % kPadRepeatEvery == 0)
        e.onKeyDown(kPadArrows[p.repeatArrow], true);
}

void Engine::onPadButton(PadButton button, bool down)
{
    PadState& p = state.pad;
    switch (button) {
    case PadButton::A:
        // One confirm a press: the release ends it.
        if (down && !p.confirmHeld) padConfirm(*this);
        p.confirmHeld = down;
        break;
    case PadButton::B:
        if (down) padBack(*this);
        break;
    case PadButton::DpadLeft: setArrow(*this, p.dpadArrows, 0, down); break;
    case PadButton::DpadRight: setArrow(*this, p.dpadArrows, 1, down); break;
    case PadButton::DpadUp: setArrow(*this, p.dpadArrows, 2, down); break;
    case PadButton::DpadDown: setArrow(*this, p.dpadArrows, 3, down); break;
    case PadButton::LeftShoulder:
        if (down) onWheel(kWheelNotch);
        break;
    case PadButton::RightShoulder:
        if (down) onWheel(-kWheelNotch);
        break;
    case PadButton::Start:
        if (down) openRightClickMenu(*this);
        break;
    case PadButton::Back:
        if (down) onText("w");
        break;
    case PadButton::X:
        // The recollection screen's play-list key: scenes go into a play list without a drag.
        if (down && state.runMode == RunMode::Recollection) padKey(*this, Key::Space);
        break;
    case PadButton::Y:
    case PadButton::Guide:
    case PadButton::LeftStick:
    case PadButton::RightStick: break;
    default: padGarbage(*this, "button " + std::to_string(static_cast<int>(button))); break;
    }
}

void Engine::onPadAxis(PadAxis axis, int value)
{
    PadState& p = state.pad;
    value = std::clamp(value, -32768, 32767);
    switch (axis) {
    case PadAxis::LeftX: stickAxis(*this, value, 0); break;
    case PadAxis::LeftY: stickAxis(*this, value, 2); break;
    case PadAxis::RightX: break;
    case PadAxis::RightY: {
        const int pushed = value <= -kPadPress ? -1 : value >= kPadPress ? 1 : 0;
        if (pushed != 0 && p.rightStick == 0) {
            p.rightStick = pushed;
            onWheel(pushed < 0 ? kWheelNotch : -kWheelNotch);
        } else if (value > -kPadRelease && value < kPadRelease) {
            p.rightStick = 0;
        }
        break;
    }
    case PadAxis::LeftTrigger:
    case PadAxis::RightTrigger: {
        bool& held = p.triggers[axis == PadAxis::LeftTrigger ? 0 : 1];
        if (value >= kPadPress) held = true;
        else if (value < kPadRelease) held = false;
        setSkipHeld(*this, p.triggers[0] || p.triggers[1]);
        break;
    }
    default: padGarbage(*this, "axis " + std::to_string(static_cast<int>(axis))); break;
    }
}

void Engine::onPadLost()
{
    PadState& p = state.pad;
    // Whatever it held is let go, as if each were released: an arrow stays down or
    // skipping goes on for no one otherwise.
    for (int arrow = 0; arrow < 4; ++arrow) {
        setArrow(*this, p.stickArrows, arrow, false);
        setArrow(*this, p.dpadArrows, arrow, false);
    }
    p.triggers = {};
    setSkipHeld(*this, false);
    p.rightStick = 0;
    p.confirmHeld = false;
    p.repeatArrow = -1;
}

}  // namespace varnel
