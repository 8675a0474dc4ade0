// Mouse, keyboard and wheel input.
//
// Clicks answer the click wait and end a "sleep" that waits for a click; the
// full routing (right-click actions, the popup menu, skip and automatic advance
// keys) arrives with the message window and text flow.

#include "engine/Engine.h"
#include "text/TextFlow.h"

namespace varnel {

void Engine::onMouseMove(int x, int y)
{
    state.mouse = {x, y};
    state.mouseMoved = true;
}

void Engine::onMouseDown(MouseButton button, int x, int y)
{
    EngineState& s = state;
    s.mouse = {x, y};
    if (s.modalBusy) {
        if (s.effectBusy && button == MouseButton::Left) s.interruptRequest = 1;
        return;
    }
    if (button != MouseButton::Left || s.runMode != RunMode::Story) return;
    clickStopsVoice(*this);
    if (s.script.sleepCounter != 0) s.vars.S[19] = 1;
    onAdvance(*this, x, y);
}

void Engine::onMouseUp(MouseButton, int x, int y)
{
    state.mouse = {x, y};
}

void Engine::onWheel(int) {}

void Engine::onKeyDown(Key key, bool)
{
    if (key == Key::Enter) onMouseDown(MouseButton::Left, state.mouse[0], state.mouse[1]);
}

void Engine::onKeyUp(Key) {}

void Engine::onText(const std::string&) {}

}  // namespace varnel
