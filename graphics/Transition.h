#pragma once
// Bringing a new frame on screen: the 23 numbered transition patterns that turn the
// frame shown before a change (PreviousFrameSurface) into the new one (FrameSurface).
// Each pattern runs as a loop inside the command that asked for it, paced by the frame
// pacer or by per-step deadlines, pumping window events between steps so a click can
// cut it short.

#include "graphics/Surface.h"

namespace varnel {

class Engine;

constexpr int kTransitionPatternCount = 23;  // 0 .. 22

// The speed triple selected by S016: an amount per frame, a frame interval and a step
// delay in milliseconds. Indices outside 0-16 behave as 0.
struct TransitionSpeed {
    int amount = 4;
    int interval = 8;
    int delay = 20;
};
TransitionSpeed TransitionSpeedFor(int speedIndex);

// Shows FrameSurface with pattern `pattern` (below 0 means 1; 0 and above 22 show
// nothing). The "GMode" setting and skip mode turn every pattern into 4 (at once).
// Sets modalBusy and effectBusy for the whole run; a click or close request
// (interruptRequest) shows the new frame at once and sets S019 (patterns 1-3 and 17
// excepted). S016 is reset to 0 afterwards. interruptRequest is left for the caller.
void RunTransition(Engine& engine, int pattern);

// Cross-fades the screen from PreviousFrameSurface to FrameSurface, the weight growing
// by `step` per `interval` ms elapsed; ends early on interruptRequest. Ends with the
// new frame on screen.
void CrossFade(Engine& engine, int step, int interval);

// The picture now on the screen, as far as the engine knows it: the platform's own
// copy when it can give one, otherwise FrameSurface.
void ReadScreen(Engine& engine, Surface& out);

}  // namespace varnel
