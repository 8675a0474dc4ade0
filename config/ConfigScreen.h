#pragma once
// The in-game config screen: a full-window page drawn from the game's "CFG_GRA"
// pictures with the screen, graphics, text and skip options and four volume knobs.
// Opened by the "設定" button, menu entry and key; falls back to the settings dialog
// when the game has no config pictures or the player asked for the dialog.

#include "platform/Platform.h"

namespace varnel {

class Engine;

// The "設定" button, menu entry and key.
void openConfig(Engine& engine);

// Mouse events while the screen is open (the input router sends them here).
void configMouseMove(Engine& engine, int x, int y);
void configMouseDown(Engine& engine, MouseButton button, int x, int y);
void configMouseUp(Engine& engine, int x, int y);
// The arrow keys move the highlight between the controls (and turn the volume knob
// under it); Enter clicks the control under it.
void configKey(Engine& engine, Key key);
// Escape: closes the screen as its "CFG_DETAIL" button does.
void closeConfigFromPlayer(Engine& engine);
// Draws the open screen again (the screen mode changed under it); nothing when closed.
void redrawConfigScreen(Engine& engine);

// The silent end of every volume setting, on the config screen and in the dialog
// alike; 0 is full.
inline constexpr int kVolumeMin = -3000;

// Knob position and volume (-3000 silent end .. 0 full) on a bar at barX of barWidth
// with a knob knobWidth wide. A knob wider than its bar stays at the bar's start.
int knobLeft(int barX, int barWidth, int knobWidth, int volume);
// The volume for the pointer at x, pinned at both ends.
int volumeAtPointer(int x, int barX, int barWidth, int knobWidth);

}  // namespace varnel
