#pragma once
// The looping background animation: frames stepped by the idle loop while the script
// goes on, with the message window and its text kept over every frame; also a
// sequence played once, frames synthesised from the current picture with offsets,
// stopping on the current frame, and releasing the frames.

#include <string_view>

namespace varnel {

class Engine;

// "bg_anim" with its comma-separated fields.
void BackgroundAnimationCommand(Engine& engine, std::string_view argument);

// One idle pass's step (the caller passes the idle pass counter); does nothing
// while no animation runs.
void StepBackgroundAnimation(Engine& engine, int passCount);

// Stops a running animation without touching the screen (the return to the title).
void StopBackgroundAnimation(Engine& engine);

}  // namespace varnel
