// Where the engine's dialogs open over the main window: centred on it, pulled back
// inside the screen at the right and bottom, never past the origin, and left alone
// with no parent.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "platform/desktop/DialogPlacement.h"

namespace varnel {
namespace {

struct PlacementCase {
    const char* name;
    QRect parent;    // in screen coordinates, relative to the available area's bottom-right when `fromEnd`
    bool fromEnd;
    QPoint expected; // likewise relative
};

TEST(DialogPlacement, CentredOverTheParentAndKeptOnItsScreen)
{
    QWidget probe;
    ASSERT_NE(probe.screen(), nullptr);
    const QRect area = probe.screen()->availableGeometry();
    const QSize dialogSize(200, 100);
    const QPoint end = area.bottomRight();
    const std::vector<PlacementCase> cases = {
        {"centred", QRect(100, 50, 400, 300), false, QPoint(200, 150)},
        {"left of and above the origin", QRect(-300, -200, 200, 100), false, QPoint(0, 0)},
        {"past the right and bottom", QRect(-100, -50, 200, 100), true, QPoint(-199, -99)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.setGeometry(c.fromEnd ? c.parent.translated(end) : c.parent);
        QWidget dialog;
        dialog.resize(dialogSize);
        placeOverParent(dialog, &parent);
        EXPECT_EQ(dialog.pos(), c.fromEnd ? c.expected + end : c.expected);
    }
}

TEST(DialogPlacement, WithoutParentTheDialogStaysWhereItIs)
{
    QWidget dialog;
    dialog.setGeometry(37, 41, 200, 100);
    placeOverParent(dialog, nullptr);
    EXPECT_EQ(dialog.pos(), QPoint(37, 41));
}

}  // namespace
}  // namespace varnel
