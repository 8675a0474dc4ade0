#pragma once
// Surface pixels (blue, green, red bytes) to the 32-bit pixels a window system
// shows without any further conversion: 0xFFRRGGBB in a native 32-bit word,
// which is blue, green, red, 255 in memory on a little-endian machine. This is
// the one pass every presented frame takes on its way to the screen.

#include <cstdint>

#include "graphics/Surface.h"

namespace varnel {

// dst[i] = 0xFF000000 | R << 16 | G << 8 | B of source pixel i.
void ConvertRowToXrgb32(const uint8_t* src, uint32_t* dst, int pixels);

// The other way: blue, green, red bytes of 32-bit pixels whose fourth byte is
// ignored (what a picture decoded for the window system holds), into surface pixels.
void ConvertRowFromXrgb32(const uint32_t* src, uint8_t* dst, int pixels);

// Converts the part of `rect` that lies on the surface and on a destination of
// `width` x `height` 32-bit pixels whose rows are `stride` bytes apart, into the
// same place of the destination. Only rows that really exist in the surface's
// buffer are read, whatever its fields claim. Returns the rectangle written
// (width 0 when nothing was).
Rect PresentToXrgb32(const Surface& surface, const Rect& rect, uint8_t* bits, int stride, int width, int height);
// The same, writing only pixels that differ from what the destination holds: returns
// the smallest rectangle around those (width 0 when every pixel was the same), so a
// window repaints only what really changed and nothing for a frame it already shows.
Rect PresentChangesToXrgb32(const Surface& surface, const Rect& rect, uint8_t* bits, int stride, int width,
                            int height);

namespace reference {

// The plain one-pixel-at-a-time version, frozen: the fast one is tested against it.
void ConvertRowToXrgb32(const uint8_t* src, uint32_t* dst, int pixels);

}  // namespace reference

}  // namespace varnel
