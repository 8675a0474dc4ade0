/*
 * Centres a dialog over its parent window and keeps it on the parent's screen.
 */
#include "platform/desktop/DialogPlacement.h"

#include <algorithm>

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace varnel {

void placeOverParent(QWidget& dialog, const QWidget* parent)
{
    if (!parent) return;
    QRect frame(QPoint(0, 0), dialog.size());
    frame.moveCenter(parent->geometry().center());
    if (QScreen* screen = parent->screen()) {
        const QRect area = screen->availableGeometry();
        if (frame.right() > area.right()) frame.moveRight(area.right());
        if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    }
    // Applied last, so a dialog whose centring puts its left edge at -100 starts at 0, even past
    // the screen area's edge.
    frame.moveLeft(std::max(frame.left(), 0));
    frame.moveTop(std::max(frame.top(), 0));
    dialog.move(frame.topLeft());
}

}  // namespace varnel
