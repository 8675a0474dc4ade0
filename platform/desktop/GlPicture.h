#pragma once
// The picture scaled by the graphics processor: a child covering the drawing
// area that uploads the parts of the back image that changed into a texture and
// blits it, smooth, into the picture's place. Input still goes to the drawing
// area beneath (this widget is transparent to the mouse and takes no focus).

#include <QRect>
#include <QWidget>

#include "platform/desktop/DrawingSelection.h"

namespace varnel {

class DrawingArea;

// A trial context on the current platform (no window needed).
GlProbe probeOpenGl();

// Made only when the program was built with Qt's OpenGL widgets; null otherwise.
QWidget* makeGlPicture(DrawingArea& area);
// The part of the picture (picture pixels) to upload at the next paint.
void glPictureChanged(QWidget* glPicture, const QRect& changed);

}  // namespace varnel
