#pragma once
// The log window: the backlog as a scrolling list over the darkened scene, with a
// scroll bar, its arrows and knob, and voice marks a click plays again. While it is
// open the story stands still and the menus are off.

#include "platform/Platform.h"

namespace varnel {

class Engine;
struct EngineState;

// Opens the window (only while a story is in progress and no other screen is up).
void openLogWindow(Engine& engine);
void closeLogWindow(Engine& engine);
// Draws the list at the current scroll position and shows it.
void drawLogWindow(Engine& engine);

// Scrolls by `lines` (positive: older lines), kept inside the backlog.
void scrollLogWindow(Engine& engine, int lines);

void onLogWindowWheel(Engine& engine, int delta);
void onLogWindowMouseMove(Engine& engine, int x, int y);
void onLogWindowMouseDown(Engine& engine, MouseButton button, int x, int y);
void onLogWindowMouseUp(Engine& engine);
// Up/Down a line, PageUp/PageDown a screen, Home/End the oldest/newest lines,
// Escape closes.
void onLogWindowKey(Engine& engine, Key key);

// The largest scroll position: lines above the 29 the window shows.
int logWindowMaxScroll(const EngineState& state);

}  // namespace varnel
