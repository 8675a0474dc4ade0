#pragma once
// The script engine as the rest of the engine sees it: loading scripts into the two
// images, the call stack, the line interpreter and the random generator.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/Expression.h"

namespace varnel {

class Engine;
struct EngineState;

enum class ScriptTarget { Main, Aux };

// Loads a script entry ("vn_data2.vrl" first, then "vn_data.vrl") into an image.
// False when the name is in neither archive or the entry cannot be loaded; nothing
// changes then. The main target also records the name in `loadedScript`, starts
// reading at offset 0, enables the interpreter and clears S010.
bool loadScript(Engine& engine, std::string_view name, ScriptTarget target);

// "call", "chain" and "end". `arg` is the command argument: a script name (for
// "call" also "$" and a digit: string variable n), optionally ":" and a label,
// ending at the first blank.
void callScript(Engine& engine, std::string_view arg);
void chainScript(Engine& engine, std::string_view arg);
// Back to the caller; at depth 0 the command "end" leaves the extras mode and running
// off the end of the image does nothing.
void returnFromScript(Engine& engine, bool fromEndCommand);

// Lines one call runs at most: a script that loops without ever waiting would
// otherwise hold the one engine thread (and the window) for good.
constexpr int kMaxLinesPerCall = 100000;

// Runs lines of the main image until one needs time (one idle pass's worth), at most
// `maxLines` of them; the next call carries on where this one stopped.
void runScript(Engine& engine, int maxLines = kMaxLinesPerCall);
// Text delay 1, no waits, no choice, text cursor home.
void resetInterpreter(Engine& engine);
// Continues after the first ":" + label line of the main image; false (and nothing
// changes) when there is none.
bool jumpToLabel(Engine& engine, std::string_view label);

// The engine's random generator, its state in EngineState::randomState.
void seedRandom(EngineState& state, uint32_t seed);
uint32_t nextRandom(EngineState& state);

// True when nothing the text flow waits for is pending: no choice, no wait ticks, no
// click wait, no voice wait.
bool mayRunScript(const EngineState& state);

// Expression services bound to the engine: the context reports faults to the
// developer trace with the script name and line number.
ExprContext expressionContext(Engine& engine);
// After an evaluation: a malformed number is shown in a message box, and a change of
// S000/S028 refreshes the menus. Returns false when the statement was abandoned.
bool finishExpression(Engine& engine, const ExprContext& ctx);

// One developer-trace line "<script>:<line>: <what>" with the 1-based line number of the
// line being run (only with tracing on).
void scriptTrace(const Engine& engine, std::string_view what);
// "<script>:<line>: ", the place scriptTrace names.
std::string scriptTracePlace(const Engine& engine);

}  // namespace varnel
