#pragma once
// The notice banner: a short message ("セーブしました" after a save) that fades in on a
// dark blue band across the middle of the screen, stays, and fades out again, all in
// engine time, then leaves the picture as it was.

#include <string_view>

#include "graphics/Surface.h"

namespace varnel {

class Engine;

constexpr int kNoticeTop = 214;
constexpr int kNoticeHeight = 52;

// Shows `text` (Shift-JIS) for `holdMs` milliseconds between the fades. Returns when
// the banner has gone.
void showNotice(Engine& engine, std::string_view text, int holdMs);

// The banner's background: `strip` blended toward dark blue (red 0, green 64, blue
// 128), weight 20 i for row i of the first and last 8 rows (i from the edge) and 160
// between them.
void tintNoticeStrip(Surface& strip);

}  // namespace varnel
