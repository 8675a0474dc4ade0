#pragma once
// Short picture effects the scripts play: colour and negative flashes and window
// shakes from the "effect" definitions, the direct window shake, scrolling across a
// picture larger than the screen, the emotion mark, sprites gliding to new places,
// numbered overlay frames over the current frame, and the sepia turn. Each runs as a
// loop inside the command that started it, paced by FramePacer, and leaves the screen
// showing FrameSurface (or the new scene).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/Surface.h"

namespace varnel {

class Engine;
struct FramePacer;

// One step of an "effect" definition.
struct EffectStep {
    enum Kind : int { MoveWindow = 1, Normal = 2, Solid = 3, Tint = 4, Negative = 5 };
    int kind = Normal;
    int duration = 0;  // milliseconds
    int a = 0;         // colour (packed, red low) or window offset x
    int b = 0;         // tint weight or window offset y
};

constexpr int kMaxEffectSteps = 200;

// The steps of the section ":" + name in the text of an "effect" entry (lines separated
// by NUL or newline bytes). No value when the section is missing; `problem` then stays
// empty. A section with a malformed line yields no value and says why in `problem`.
std::optional<std::vector<EffectStep>> ParseEffectSection(std::string_view text, std::string_view name,
                                                          std::string& problem);

// The pixel steps of the effects, as pure functions over 800 x 600 frames.
// out = 255 - frame for every byte (the negative flash).
void NegativeFrame(const Surface& frame, Surface& out);
// The tint flash: out = (colour * weight + frame * (256 - weight)) >> 8 per byte.
// `scratch` receives the plain colour.
void TintFrame(const Surface& frame, uint32_t colour, int weight, Surface& scratch, Surface& out);
// One overlay frame: the left 800 pixels of `sideBySide` blended over `frame` through
// its right 800 pixels, 8-byte groups as MaskBlendRow.
void BlendOverlayFrame(const Surface& frame, const Surface& sideBySide, Surface& out);

// "effect" NAME.
void EffectCommand(Engine& engine, std::string_view name);
// "shake" mode [, amplitude [, interval]].
void ShakeCommand(Engine& engine, std::string_view argument);
// "scroll " NAME, direction, interval, transition.
void ScrollCommand(Engine& engine, std::string_view argument);
// "manpu " NAME [, mode [, x, y]].
void EmotionMarkCommand(Engine& engine, std::string_view argument);
// The 55 ms tick's part: the blinking of a mode-2 mark.
void EmotionMarkTick(Engine& engine);
// A screen update ends the mark: the scene under it goes back on the screen.
void EndEmotionMark(Engine& engine);
// "sprmv " groups of NAME, x, y, frames; or "INIT".
void SpriteMoveCommand(Engine& engine, std::string_view argument);
// "efxanim " NAME [, interval [, frame numbers ...]].
void EffectAnimationCommand(Engine& engine, std::string_view argument);
// "special " 3 and 4: the whole picture turns sepia with a short fade.
void SepiaTurn(Engine& engine);

// Blocking runs and closing the window. A close while an effect runs asks it to end
// (interruptRequest 2); once the window is gone or a quit is due every run ends too.
// Waits and periods that scripts and entries give are kept to what a player can sit
// through.
constexpr int kLongestEffectWait = 60000;  // milliseconds, one step of a blocking run

bool closeAsked(const Engine& engine);
// FramePacer::wait that, for a long interval, takes window events every tenth of a
// second and gives 0 at once when a close asks the run to end.
int pacedWait(Engine& engine, FramePacer& pacer, int interval);
// Sleeps in the same slices; false when a close asked the run to end meanwhile.
bool sleepListening(Engine& engine, int64_t milliseconds);
// After a run that a close ended: asks the quit question the refused close could not.
void askQuitAfterClose(Engine& engine);
// `value` kept to `limit` at most (and 0 at least), with one trace line when it was not.
int clampedEffectTime(int64_t value, int limit, const std::string& what);

}  // namespace varnel
