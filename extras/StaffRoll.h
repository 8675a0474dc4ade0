#pragma once
// The three credit rolls. Each runs inside the command that started it, to its end, in
// a loop that keeps the window's events flowing: the scripted staff roll ("roll " NAME),
// the scrolling credits ("sroll") and the ending roll (effect 5 of "special ").

#include <string_view>

namespace varnel {

class Engine;
struct EngineState;

// "roll " NAME: runs the staff-roll script NAME. A missing script ends it at once.
void runStaffRoll(Engine& engine, std::string_view name);
// "sroll": the lines of "sroll" scrolling up through a window on a black screen.
void runScrollingCredits(Engine& engine);
// "special 5": the credits of "endroll" scrolling up the right edge with soft ends.
void runEndingRoll(Engine& engine);

// The quit confirmation: the roll stands still while it is asked, and ends when the
// player quits.
void requestRollStop(EngineState& state);
void pauseRoll(EngineState& state);
void resumeRoll(EngineState& state);

// A click (or its key) while a roll runs. Only the scrolling credits answer one, and
// only once the game has been finished (E999).
void rollClick(Engine& engine);
bool rollRunning(const EngineState& state);

}  // namespace varnel
