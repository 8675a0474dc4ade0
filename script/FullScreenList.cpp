// The choice list of the full-screen text layout under the keyboard and a controller:
// Up and Down put the pointer on a button the way the window layout's list does, and
// its hover lights the button, so Enter (or A) then chooses as a click would.

#include "engine/Engine.h"
#include "script/Choice.h"

namespace varnel {

void onFullScreenListKey(Engine& e, Key key)
{
    EngineState& s = e.state;
    const ChoiceState& c = s.script.choice;
    if (s.choiceMode != kChoiceFullScreenList || (key != Key::Up && key != Key::Down) || c.count <= 0) return;
    const int row = choiceKeyRow(c.highlighted < 0 ? 0 : c.highlighted, c.count, key == Key::Down);
    // Inside the button's hit test (its border is outside it), near its right end as
    // in the window layout, so the pointer does not hide the option's text.
    const MapRect& r = c.rects[static_cast<size_t>(row)];
    const int x = r.x1 - 7 > r.x0 ? r.x1 - 7 : (r.x0 + r.x1) / 2;
    const int y = (r.y0 + r.y1) / 2;
    e.platform.setPointerPosition(x, y);
    s.mouse = {x, y};
    onChoiceHover(e, x, y);
}

}  // namespace varnel
