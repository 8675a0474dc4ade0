#pragma once
// The log view: the last 50 pages as they looked (background, sprites, layout, text in
// yellow) paged with Left/Right and the wheel, each page's first voice played again;
// leaving it rebuilds the scene the story was on.

#include "platform/Platform.h"

namespace varnel {

class Engine;
struct EngineState;

void openLogView(Engine& engine);
void closeLogView(Engine& engine);
// One page older (the wheel away from the player, Left) or newer (closes when it
// reaches the page being read).
void logViewOlder(Engine& engine);
void logViewNewer(Engine& engine);
// The ring slot of the page shown at `position` pages back, or -1 when there is none.
int logViewSlot(const EngineState& state, int position);

void onLogViewWheel(Engine& engine, int delta);
void onLogViewMouseDown(Engine& engine, MouseButton button, int x, int y);
void onLogViewKey(Engine& engine, Key key);

}  // namespace varnel
