#pragma once
// Where the 800 x 600 picture lands inside a drawing widget of any size, and
// the mapping of points between the two. All values are device pixels, so the
// same arithmetic serves plain and high-density screens; the widget converts
// to and from its logical coordinates with its device pixel ratio.

#include "graphics/Surface.h"

namespace varnel {

inline constexpr int kPictureWidth = 800;
inline constexpr int kPictureHeight = 600;

struct Viewport {
    int width = 0;   // the whole widget
    int height = 0;
    Rect picture;    // the scaled picture, centred; the rest is black bars
};

// The largest 4:3 rectangle that fits, centred (odd leftovers go right and down).
Viewport computeViewport(int width, int height);

// A device pixel of the widget to a drawing-area pixel. Points on the black
// bars or outside the widget are clamped to the nearest edge of the picture.
void viewportToDrawing(const Viewport& viewport, int deviceX, int deviceY, int& x, int& y);

// The device pixel at the centre of a drawing-area pixel (clamped to the picture).
void drawingToViewport(const Viewport& viewport, int x, int y, int& deviceX, int& deviceY);

// The device pixel where the top-left corner of drawing-area pixel (x, y)
// lies, without clamping: points off the picture (the button bar above it,
// for a menu under a bar button) map to where they would be at this scale.
void drawingPointToViewport(const Viewport& viewport, int x, int y, int& deviceX, int& deviceY);

// The device rectangle covering a drawing-area rectangle, for partial repaints.
Rect drawingRectToViewport(const Viewport& viewport, const Rect& rect);

}  // namespace varnel
