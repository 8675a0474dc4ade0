#pragma once
// Rectangle copies, fills and colour-keyed drawing between surfaces, clipped to both
// sides. These are the plain 2-D services the scene, the message window and the extras
// build on.

#include <cstdint>

#include "graphics/Surface.h"

namespace varnel {

// A colour as one integer: red in the low byte, green next, blue third.
constexpr uint32_t packColour(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// The key colour of colour-keyed drawing: cyan.
constexpr uint32_t kKeyColour = packColour(0, 255, 255);

// Copies the `from` rectangle of `source` to (x, y) of `destination`, clipped to both
// surfaces. Source and destination may be the same surface (the copy then behaves as if
// through a temporary buffer).
void CopyRect(Surface& destination, int x, int y, const Surface& source, Rect from);

// Copies the whole of `source` to (x, y) of `destination`, clipped.
void DrawSurface(Surface& destination, const Surface& source, int x, int y);

// Fills a rectangle, clipped, with a packed colour.
void FillRect(Surface& destination, Rect area, uint32_t colour);

// Copies the `from` rectangle of `source` to (x, y) but leaves destination pixels alone
// wherever the source pixel is exactly cyan.
void DrawColourKeyed(Surface& destination, int x, int y, const Surface& source, Rect from);
void DrawColourKeyed(Surface& destination, const Surface& source, int x, int y);

}  // namespace varnel
