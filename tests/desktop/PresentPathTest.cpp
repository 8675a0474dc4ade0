// The road of a presented frame to the window: one conversion into the back
// image, then plain painting.

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "common/TestSurfaces.h"
#include "graphics/Canvas.h"
#include "graphics/PixelOps.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/MainWindow.h"
#include "platform/desktop/PictureScaler.h"
#include "desktop/ProgramArguments.h"

namespace varnel {
namespace {

// A shown main window whose picture is painted one to one.
class PresentPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = platform.mainWindow();
        area = window->drawingArea();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        if (area->devicePixelRatioF() != 1.0) GTEST_SKIP() << "the screen is scaled; pixels cannot be compared one to one";
    }
    bool rasterStore() const { return dynamic_cast<const QImage*>(window->backingStore()->paintDevice()) != nullptr; }

    DesktopPlatform platform{test::desktopArgc, test::desktopArgv};
    MainWindow* window = nullptr;
    DrawingArea* area = nullptr;
};

// The back image as Qt paints it smooth-scaled into the drawing area's picture
// rectangle, with black bars around it.
QImage qtSmoothPicture(DrawingArea& area)
{
    QImage want(area.size(), QImage::Format_RGB32);
    want.fill(Qt::black);
    const Viewport v = area.viewport();
    QPainter painter(&want);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(v.picture.x, v.picture.y, v.picture.width, v.picture.height), area.backImage());
    return want;
}

TEST_F(PresentPath, BackImageHasTheFormatOfTheWindowsBackingStore)
{
    // Painting is a plain copy only when the back image has the pixel format of
    // the window's backing store; any other format makes Qt convert the whole
    // picture at each paint (on pooled worker threads, for a picture this size).
    const QImage back = window->drawingArea()->backImage();
    EXPECT_EQ(back.format(), QImage::Format_RGB32);
    QBackingStore* store = window->backingStore();
    ASSERT_NE(store, nullptr);
    const auto* storeImage = dynamic_cast<const QImage*>(store->paintDevice());
    ASSERT_NE(storeImage, nullptr) << "not a raster backing store";
    const QImage::Format native = storeImage->format();
    // An opaque picture in a store with an alpha channel is copied as it is too.
    EXPECT_TRUE(native == back.format() ||
                (native == QImage::Format_ARGB32_Premultiplied && back.format() == QImage::Format_RGB32))
        << "backing store format " << native;
}

TEST_F(PresentPath, PresentedRectangleReachesTheWidgetWithExactBytes)
{

    // An odd rectangle of an odd surface, over a black picture.
    const Surface s = test::randomSurface(801, 601, 5);
    const Rect rect{13, 7, 333, 251};
    platform.present(s, rect);
    const QImage shown = area->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(800, 600));
    int mismatches = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            const uint8_t* p = s.at(x, y);
            const QRgb want = inside ? qRgb(p[2], p[1], p[0]) : qRgb(0, 0, 0);
            const QRgb got = shown.pixel(x, y);
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << " want " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// The window's pixels `shown` against the back image enlarged by PictureScaler to
// the picture's place in `v`, with black bars around it: the count of differing pixels.
int mismatchesWithEnlarged(const QImage& shown, const Viewport& v, const QImage& back)
{
    QImage enlarged(v.picture.width, v.picture.height, QImage::Format_RGB32);
    PictureScaler().scale(back, enlarged, enlarged.rect());
    int mismatches = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint in(x - v.picture.x, y - v.picture.y);
            const QRgb want = enlarged.rect().contains(in) ? enlarged.pixel(in) : qRgb(0, 0, 0);
            if (shown.pixel(x, y) != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown.pixel(x, y) << " want "
                              << want;
        }
    return mismatches;
}

TEST_F(PresentPath, EnlargedPictureIsTheScalersEnlargementWithBlackBars)
{
    // Neither a whole factor nor the picture's aspect; the painted picture is the
    // scaler's, pixel for pixel, whether enlarged straight into the window's store
    // or through a copy (grab), and whether painted whole or in parts.
    window->resize(1037, 731);
    QCoreApplication::processEvents();
    ASSERT_EQ(area->scaling(), DrawingArea::Scaling::Enlarge);
    const Viewport v = area->viewport();
    ASSERT_GT(v.picture.width, 800);
    platform.present(test::randomSurface(800, 600, 9), Rect{0, 0, 800, 600});
    QCoreApplication::processEvents();
    EXPECT_EQ(mismatchesWithEnlarged(area->grab().toImage().convertToFormat(QImage::Format_RGB32), v,
                                     area->backImage()),
              0);

    // A part presented later changes only its part, in the window's own store.
    ASSERT_TRUE(rasterStore()) << "not a raster backing store";
    const Surface over = test::randomSurface(800, 600, 10);
    platform.present(over, Rect{301, 177, 93, 61});
    area->paintHeldRepaint();
    QCoreApplication::processEvents();
    const auto* store = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
    const QPoint at = area->mapTo(window, QPoint(0, 0));
    const QImage inStore = store->copy(QRect(at, area->size())).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(mismatchesWithEnlarged(inStore, v, area->backImage()), 0);
}

TEST_F(PresentPath, EnlargedPictureIsCloseToQtsSmoothScaling)
{
    // The enlargement is the bilinear one Qt paints, up to rounding: Qt's fast
    // path weighs with fewer bits (differences up to 5 here). A pixel centre
    // mapped half a picture pixel off would differ by up to 255 on this noise.
    window->resize(1037, 731);
    QCoreApplication::processEvents();
    platform.present(test::randomSurface(800, 600, 9), Rect{0, 0, 800, 600});
    const QImage shown = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage want = qtSmoothPicture(*area);
    ASSERT_EQ(shown.size(), want.size());
    int far = 0;
    int most = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = want.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            most = std::max(most, d);
            if (d > 6 && ++far <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << a << " Qt paints " << b;
        }
    EXPECT_EQ(far, 0) << "largest difference " << most;
}

TEST_F(PresentPath, QtScalingsCanBeChosenInstead)
{
    // VARNEL_SCALING=qt-smooth paints one smooth scaled blit of the back image
    // (in bands, which must not show).
    window->resize(1037, 731);
    QCoreApplication::processEvents();
    area->setScaling(DrawingArea::Scaling::QtSmooth);
    platform.present(test::randomSurface(800, 600, 9), Rect{0, 0, 800, 600});

    const QImage shown = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage want = qtSmoothPicture(*area);
    ASSERT_EQ(shown.size(), want.size());
    int mismatches = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (shown.pixel(x, y) != want.pixel(x, y) && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown.pixel(x, y) << " want "
                              << want.pixel(x, y);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// Whether the drawing area's part of the window's backing store holds `s`
// (800 x 600, at 1:1) byte for byte.
bool storeShows(MainWindow* window, const Surface& s)
{
    const auto* store = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
    if (!store)
        return false;
    const QPoint at = window->drawingArea()->mapTo(window, QPoint(0, 0));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint8_t* p = s.at(x, y);
            if (store->pixel(at.x() + x, at.y() + y) != qRgb(p[2], p[1], p[0]))
                return false;
        }
    return true;
}

TEST_F(PresentPath, PresentsFasterThanTheDisplayPaintOnlyTheNewestPictureOncePerInterval)
{
    ASSERT_TRUE(rasterStore()) << "not a raster backing store";
    // A long interval keeps the test clear of the machine's timing.
    area->setRepaintInterval(400'000);

    // A lone present is painted by the next pass of the event loop, without waiting.
    const Surface first = test::randomSurface(800, 600, 21);
    platform.present(first, Rect{0, 0, 800, 600});
    QCoreApplication::processEvents();
    EXPECT_TRUE(storeShows(window, first)) << "a lone present was not painted at once";

    // Two more within the interval: held back, only the back image changes...
    const Surface second = test::randomSurface(800, 600, 22);
    const Surface third = test::randomSurface(800, 600, 23);
    platform.present(second, Rect{0, 0, 800, 600});
    platform.present(third, Rect{100, 50, 300, 200});
    QCoreApplication::processEvents();
    EXPECT_GT(area->heldRepaintDueIn(), 0);
    EXPECT_TRUE(storeShows(window, first)) << "a present within the interval was painted at once";

    // ...and when the interval is over the window shows exactly the newest
    // picture: the second one with the third's rectangle over it.
    Surface newest = second;
    CopyRect(newest, 100, 50, third, Rect{100, 50, 300, 200});
    EXPECT_TRUE(QTest::qWaitFor([&] { return storeShows(window, newest); }, 5000))
        << "the last presented picture never reached the window";
    EXPECT_EQ(area->heldRepaintDueIn(), -1);
}

TEST_F(PresentPath, PresentsBeforeAnAskedRepaintJoinItInsteadOfWaiting)
{
    // Several presents from one engine call (a picture and then a line of
    // text over it) are painted together, as one repaint, at the next event
    // pass: none is held back for a later one.
    ASSERT_TRUE(rasterStore()) << "not a raster backing store";
    area->setRepaintInterval(400'000);

    const Surface picture = test::randomSurface(800, 600, 41);
    const Surface text = test::randomSurface(800, 600, 42);
    platform.present(picture, Rect{0, 0, 800, 600});
    platform.present(text, Rect{40, 400, 700, 150});
    EXPECT_EQ(area->heldRepaintDueIn(), -1) << "the second present was held back";
    QCoreApplication::processEvents();
    Surface both = picture;
    CopyRect(both, 40, 400, text, Rect{40, 400, 700, 150});
    EXPECT_TRUE(storeShows(window, both));
}

TEST_F(PresentPath, HeldRepaintIsPaintedDuringASleepWithoutTheEventLoop)
{
    // An engine that presents the last frame of an animation and then sleeps
    // (or works) without pumping events must still get that frame on screen.
    ASSERT_TRUE(rasterStore()) << "not a raster backing store";
    area->setRepaintInterval(200'000);

    const Surface first = test::randomSurface(800, 600, 31);
    const Surface last = test::randomSurface(800, 600, 32);
    platform.present(first, Rect{0, 0, 800, 600});
    QCoreApplication::processEvents();
    ASSERT_TRUE(storeShows(window, first));
    platform.present(last, Rect{0, 0, 800, 600});
    ASSERT_GT(area->heldRepaintDueIn(), 0) << "the second present was not held back";
    platform.sleep(300);
    EXPECT_TRUE(storeShows(window, last)) << "the held picture was not painted during the sleep";
    EXPECT_EQ(area->heldRepaintDueIn(), -1);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// What the screen must hold: `s` converted to 0xFFRRGGBB, pixel by pixel.
int mismatchesWith(const QImage& shown, const Surface& s)
{
    int mismatches = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint8_t* p = s.at(x, y);
            if (shown.pixel(x, y) != qRgb(p[2], p[1], p[0]) && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    return mismatches;
}

TEST_F(PresentPath, ACrossFadeIsBlendedIntoThePictureWithTheBytesOfCrossFadeScreen)
{
    const Surface a = test::randomSurface(800, 600, 21), b = test::randomSurface(800, 600, 22);

    // Shown at the next paint.
    for (int weight : {0, 1, 100, 128, 255, 256}) {
        ASSERT_TRUE(platform.presentCrossFade(a, b, weight));
        Surface blend(800, 600);
        CrossFadeScreen(a, b, weight, blend);
        EXPECT_EQ(mismatchesWith(area->grab().toImage(), blend), 0) << "weight " << weight;
    }

    // Read back before any paint.
    ASSERT_TRUE(platform.presentCrossFade(a, b, 77));
    Surface blend(800, 600);
    CrossFadeScreen(a, b, 77, blend);
    Surface read;
    ASSERT_TRUE(platform.readScreen(read));
    EXPECT_TRUE(read.pixels == blend.pixels);

    // A part of another picture over a fade not yet shown: the rest is the fade.
    ASSERT_TRUE(platform.presentCrossFade(a, b, 200));
    CrossFadeScreen(a, b, 200, blend);
    const Surface over = test::randomSurface(800, 600, 23);
    const Rect rect{100, 50, 301, 77};
    platform.present(over, rect);
    CopyRect(blend, rect.x, rect.y, over, rect);
    EXPECT_EQ(mismatchesWith(area->grab().toImage(), blend), 0);

    // A whole picture over it replaces it.
    ASSERT_TRUE(platform.presentCrossFade(a, b, 30));
    platform.present(over, Rect{0, 0, 800, 600});
    EXPECT_EQ(mismatchesWith(area->grab().toImage(), over), 0);

    // Only whole pictures are taken.
    EXPECT_FALSE(platform.presentCrossFade(test::randomSurface(400, 300, 1), b, 10));
}

}  // namespace
}  // namespace varnel
