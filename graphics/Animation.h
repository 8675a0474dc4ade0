#pragma once
// Pre-rendered animations: JPEG frames with an optional sound track, drawn straight
// onto the screen at a fixed frame rate. A frame that falls behind makes the player
// skip frames rather than slow down; catch-up records repaint the key frames that
// were skipped. The enlarged kind stores half-size frames and doubles them with
// smoothing as they play.

#include <cstdint>
#include <string_view>

namespace varnel {

class Engine;

// "anim" NAME,X,Y,EXPR (enlarged = false) and "animq" (enlarged = true).
void PlayAnimation(Engine& engine, std::string_view argument, bool enlarged);

// The smooth x2 enlargement: `half` is w x h pixels of 4 bytes, `full` 2w x 2h.
// Neighbouring pixels are averaged byte by byte as (a >> 1) + (b >> 1).
void EnlargeFrame(const uint32_t* half, int w, int h, uint32_t* full);

// The due time of frame p from the start, in milliseconds: the interval in
// microseconds, with 33 ms taken as 33 333 us and 15 ms as 66 666 us.
int64_t EnlargedFrameDue(int64_t p, uint32_t interval);

}  // namespace varnel
