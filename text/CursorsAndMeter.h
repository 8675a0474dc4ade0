#pragma once
// The game's twelve animated pointer shapes ("icon/MSCUR01.ani"-"MSCUR12.ani" in the
// game folder, shapes 30-41 for the click maps) and the status meter: a picture of
// eleven levels in the upper right corner of the window layout, its level chosen by
// a variable, its changes made to blink by "chgprm".

namespace varnel {

class Engine;
struct EngineState;

inline constexpr int kFirstGameCursor = 30;
inline constexpr int kGameCursorCount = 12;

// Start-up: the cursors (a damaged file is left out with one line on stderr) and the
// meter's levels from "sys_meter".
void loadCursorsAndMeter(Engine& engine);

// Whether the meter shows (S004 and V800 not 0), and its level 0-10 (the variable
// 800 + V800; values outside 0-10 count as 0).
bool meterOn(const EngineState& state);
int meterLevel(const EngineState& state);

// Draws the meter over the frame at (670, 10); shows it when `show`.
void drawMeter(Engine& engine, bool show);
// "chgprm": the old level and the new one blink five times.
void changeMeter(Engine& engine);

}  // namespace varnel
