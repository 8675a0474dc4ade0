/*
 * Tests the desktop window's picture geometry and its key mapping. computeViewport fits the
 * largest centred 4:3 picture rectangle into a widget of any size. The tests then check the
 * mappings built on that rectangle: viewportToDrawing turns device pixels into picture coordinates
 * and clamps them, drawingToViewport and drawingPointToViewport go the other way (the point form
 * unclamped), and drawingRectToViewport scales repaint rectangles. keyFromQt turns Qt key codes
 * into engine keys. Every test is table-driven and reports the failing widget size or point
 * through the trace.
 */
#include <gtest/gtest.h>

#include "platform/desktop/KeyMap.h"
#include "platform/desktop/Viewport.h"

#include <Qt>

namespace varnel {
namespace {

TEST(Viewport, FitsTheLargestCentredFourByThreeRectangle)
{
    struct Case {
        int w, h;
        Rect picture;
    };
    // Worked case: 1920x1080 is limited by its height, so the width is 1080*4/3=1440 and the 480
    // spare pixels split into 240 on each side. At 401x301 the height is 401*3/4 rounded down to
    // 300 and the odd row goes below. A negative width gives an empty picture centred at
    // y=(20-0)/2=10.
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}},
        {1600, 1200, {0, 0, 1600, 1200}},
        {1700, 1200, {50, 0, 1600, 1200}},   // bars left and right
        {1600, 1300, {0, 50, 1600, 1200}},   // bars above and below
        {1920, 1080, {240, 0, 1440, 1080}},
        {801, 600, {0, 0, 800, 600}},        // odd leftover goes right
        {400, 300, {0, 0, 400, 300}},
        {401, 301, {0, 0, 401, 300}},
        {0, 0, {0, 0, 0, 0}},
        {-5, 20, {0, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        const Viewport v = computeViewport(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(v.picture.x, c.picture.x);
        EXPECT_EQ(v.picture.y, c.picture.y);
        EXPECT_EQ(v.picture.width, c.picture.width);
        EXPECT_EQ(v.picture.height, c.picture.height);
    }
}

TEST(Viewport, MapsDevicePixelsToPictureCoordinatesWithClamping)
{
    struct Case {
        int w, h, dx, dy, x, y;
    };
    // The picture side runs from 0..799 by 0..599. At 1700x1200 the scale is 2 after a 50-pixel
    // bar, so device 52 maps to (52-50)/2=1. Points in the bars or past the edges clamp to the
    // nearest picture pixel.
    const Case cases[] = {
        // 1:1
        {800, 600, 0, 0, 0, 0},
        {800, 600, 123, 456, 123, 456},
        {800, 600, 799, 599, 799, 599},
        {800, 600, 800, 600, 799, 599},
        {800, 600, -10, -3, 0, 0},
        // 2x with 50-pixel bars left and right
        {1700, 1200, 50, 0, 0, 0},
        {1700, 1200, 51, 1, 0, 0},
        {1700, 1200, 52, 2, 1, 1},
        {1700, 1200, 53, 3, 1, 1},
        {1700, 1200, 49, 10, 0, 5},       // left bar
        {1700, 1200, 0, 0, 0, 0},
        {1700, 1200, 1649, 1199, 799, 599},
        {1700, 1200, 1650, 1199, 799, 599},  // right bar
        {1700, 1200, 1699, 5000, 799, 599},
        {1700, 1200, 850, 600, 400, 300},
        // 2x with bars above and below
        {1600, 1300, 10, 49, 5, 0},
        {1600, 1300, 10, 50, 5, 0},
        {1600, 1300, 10, 1249, 5, 599},
        {1600, 1300, 10, 1250, 5, 599},
        // degenerate widget
        {0, 0, 10, 10, 0, 0},
    };
    for (const Case& c : cases) {
        const Viewport v = computeViewport(c.w, c.h);
        int x = -1;
        int y = -1;
        viewportToDrawing(v, c.dx, c.dy, x, y);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.dx << "," << c.dy);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(Viewport, PictureToDeviceRoundTrips)
{
    for (const auto& size : {std::pair{800, 600}, std::pair{1700, 1200}, std::pair{1013, 777}, std::pair{300, 700}}) {
        const Viewport v = computeViewport(size.first, size.second);
        for (int x : {0, 1, 2, 399, 400, 798, 799}) {
            for (int y : {0, 1, 299, 598, 599}) {
                int dx = 0;
                int dy = 0;
                drawingToViewport(v, x, y, dx, dy);
                int bx = -1;
                int by = -1;
                viewportToDrawing(v, dx, dy, bx, by);
                // Exact round trips hold only when the picture is at least full size; a shrunken
                // picture merges source pixels, so only the device point's containment is checked
                // for those sizes.
                if (v.picture.width >= kPictureWidth)
                    EXPECT_EQ(bx, x) << size.first << "x" << size.second;
                if (v.picture.height >= kPictureHeight)
                    EXPECT_EQ(by, y) << size.first << "x" << size.second;
                EXPECT_GE(dx, v.picture.x);
                EXPECT_LT(dx, v.picture.x + v.picture.width);
                EXPECT_GE(dy, v.picture.y);
                EXPECT_LT(dy, v.picture.y + v.picture.height);
            }
        }
    }
    // At 1:1 the centre of a pixel is the pixel itself.
    int dx = 0;
    int dy = 0;
    drawingToViewport(computeViewport(800, 600), 17, 33, dx, dy);
    EXPECT_EQ(dx, 17);
    EXPECT_EQ(dy, 33);
}

TEST(Viewport, AnchorPointsAreNotClamped)
{
    struct Case {
        int w, h, x, y, dx, dy;
    };
    // Anchor points may lie off the picture, for example on the button bar, so they are scaled
    // without clamping. At 1700x1200, (4,-3) becomes 50+4*2=58 and -3*2=-6. At 1600x1300, (10,-1)
    // becomes 20 and 50-2=48. At scale 1.5, -1 gives -1.5, which rounds down to -2.
    const Case cases[] = {
        {800, 600, 0, 0, 0, 0},
        {800, 600, 4, -3, 4, -3},          // on the button bar above the picture
        {800, 600, 810, 700, 810, 700},
        {1700, 1200, 4, -3, 58, -6},
        {1700, 1200, -1, 0, 48, 0},
        {1600, 1300, 10, -1, 20, 48},
        {1200, 900, -1, -1, -2, -2},       // 1.5x: floor, away from the picture
        {1200, 900, 3, 3, 4, 4},
    };
    for (const Case& c : cases) {
        int dx = 0;
        int dy = 0;
        drawingPointToViewport(computeViewport(c.w, c.h), c.x, c.y, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.w << "x" << c.h << " " << c.x << "," << c.y;
        EXPECT_EQ(dy, c.dy) << c.w << "x" << c.h << " " << c.x << "," << c.y;
    }
}

TEST(Viewport, RepaintRectangleCoversTheScaledPixels)
{
    const Viewport v = computeViewport(1700, 1200);
    // The rectangle is offset by the 50-pixel bar and doubled: x=50+10*2=70, y=20*2=40, and the
    // size 3x4 becomes 6x8.
    const Rect r = drawingRectToViewport(v, Rect{10, 20, 3, 4});
    EXPECT_EQ(r.x, 70);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.height, 8);
    // Rectangles reaching outside the picture are cut to it.
    const Rect c = drawingRectToViewport(computeViewport(800, 600), Rect{-10, 590, 30, 50});
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 590);
    EXPECT_EQ(c.width, 20);
    EXPECT_EQ(c.height, 10);
}

TEST(KeyMap, QtKeysMapToEngineKeys)
{
    struct Case {
        int qt;
        Key key;
    };
    // Both Return and Enter map to Enter, and Backtab shares Tab. Letters, digits, F13, Alt, Meta
    // and Insert have no engine key and map to Other.
    const Case cases[] = {
        {Qt::Key_Return, Key::Enter},     {Qt::Key_Enter, Key::Enter},       {Qt::Key_Escape, Key::Escape},
        {Qt::Key_Space, Key::Space},      {Qt::Key_Tab, Key::Tab},           {Qt::Key_Backtab, Key::Tab},
        {Qt::Key_Backspace, Key::Backspace}, {Qt::Key_Shift, Key::Shift},    {Qt::Key_Control, Key::Ctrl},
        {Qt::Key_Left, Key::Left},        {Qt::Key_Right, Key::Right},       {Qt::Key_Up, Key::Up},
        {Qt::Key_Down, Key::Down},        {Qt::Key_PageUp, Key::PageUp},     {Qt::Key_PageDown, Key::PageDown},
        {Qt::Key_Home, Key::Home},        {Qt::Key_End, Key::End},           {Qt::Key_Delete, Key::Delete},
        {Qt::Key_F1, Key::F1},            {Qt::Key_F2, Key::F2},             {Qt::Key_F3, Key::F3},
        {Qt::Key_F4, Key::F4},            {Qt::Key_F5, Key::F5},             {Qt::Key_F6, Key::F6},
        {Qt::Key_F7, Key::F7},            {Qt::Key_F8, Key::F8},             {Qt::Key_F9, Key::F9},
        {Qt::Key_F10, Key::F10},          {Qt::Key_F11, Key::F11},           {Qt::Key_F12, Key::F12},
        {Qt::Key_F13, Key::Other},        {Qt::Key_A, Key::Other},           {Qt::Key_Z, Key::Other},
        {Qt::Key_Alt, Key::Other},        {Qt::Key_Meta, Key::Other},        {Qt::Key_unknown, Key::Other},
        {Qt::Key_Insert, Key::Other},     {Qt::Key_1, Key::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyFromQt(c.qt), c.key) << std::hex << c.qt;
}

}  // namespace
}  // namespace varnel
