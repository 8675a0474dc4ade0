// The smooth enlargement of the picture for large windows and screens.

#include <QImage>

#include <gtest/gtest.h>

#include "common/TestSurfaces.h"
#include "platform/desktop/PictureScaler.h"

namespace varnel {
namespace {

// The pixels are seeded random noise, so each test always sees the same picture. Alpha is forced
// to 0xFF and only the low 24 bits vary.
QImage randomImage(int w, int h, uint32_t seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    test::TestRandom r(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | (r.next() & 0xFFFFFFu));
    return image;
}

// The whole source is enlarged into a black RGB32 image of the given size, with the whole output
// as the part to write.
QImage enlarged(const QImage& source, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(0);
    PictureScaler().scale(source, out, out.rect());
    return out;
}

TEST(PictureScaler, SameSizeIsAnExactCopy)
{
    const QImage source = randomImage(800, 600, 1);
    // At the same size, each window pixel's centre lands on a picture pixel's centre, so all of
    // the weight falls on one pixel.
    EXPECT_EQ(enlarged(source, source.size()), source);
}

TEST(PictureScaler, DoubleSizeWeighsTheNeighboursByDistance)
{
    // At twice the size each window pixel's centre lies a quarter of a picture
    // pixel from the nearest centre: 3/4 of that one, 1/4 of the next, across
    // and down; the outermost half pixels repeat the edge.
    const QImage source = randomImage(8, 6, 2);
    const QImage out = enlarged(source, QSize(16, 12));
    const auto channel = [&](int x, int y, int shift) {
        return static_cast<int>((source.pixel(x, y) >> shift) & 0xFF);
    };
    for (int shift : {0, 8, 16}) {
        // (3, 3): between picture pixels (1, 1) and (2, 2), nearer (1, 1).
        const int across1 = (channel(1, 1, shift) * 192 + channel(2, 1, shift) * 64) >> 8;
        const int across2 = (channel(1, 2, shift) * 192 + channel(2, 2, shift) * 64) >> 8;
        EXPECT_EQ(static_cast<int>((out.pixel(3, 3) >> shift) & 0xFF), (across1 * 192 + across2 * 64) >> 8);
        // The centre of window pixel 0 maps to picture x -0.25, and the centre of pixel 15 maps to
        // 7.75; both lie past the edge centres, so the corners repeat the corner pixels exactly.
        EXPECT_EQ((out.pixel(0, 0) >> shift) & 0xFF, (source.pixel(0, 0) >> shift) & 0xFF);
        EXPECT_EQ((out.pixel(15, 11) >> shift) & 0xFF, (source.pixel(7, 5) >> shift) & 0xFF);
    }
}

TEST(PictureScaler, OneColourStaysThatColourAndOpaque)
{
    QImage source(800, 600, QImage::Format_RGB32);
    source.fill(QColor(0x12, 0xFE, 0x80));
    // Even at a 3.6-times enlargement the weights of one colour add up to the whole, so the colour
    // is unchanged. The loops sample every 7th row and every 5th column to keep the test quick.
    const QImage out = enlarged(source, QSize(2880, 2160));
    for (int y = 0; y < out.height(); y += 7)
        for (int x = 0; x < out.width(); x += 5) ASSERT_EQ(out.pixel(x, y), 0xFF12FE80u) << x << "," << y;
}

TEST(PictureScaler, APartIsTheSameAsThatPartOfTheWhole)
{
    // Repaints enlarge only the part that changed; it must match the whole.
    const QImage source = randomImage(800, 600, 3);
    struct Case {
        QSize size;
        QRect part;
    };
    // The cases include a single pixel, the last column, sizes that are not whole factors, and
    // parts that reach past the image on the top-left and bottom-right.
    const Case cases[] = {
        {{1440, 1080}, {0, 0, 1440, 1080}},  {{1440, 1080}, {1, 1, 1, 1}},          {{1440, 1080}, {333, 97, 401, 203}},
        {{1440, 1080}, {1439, 0, 1, 1080}},  {{2880, 2160}, {2000, 2100, 880, 60}}, {{1037, 707}, {3, 5, 1031, 699}},
        {{1037, 707}, {-20, -20, 100, 100}}, {{803, 601}, {790, 590, 100, 100}},
    };
    for (const Case& c : cases) {
        const QImage whole = enlarged(source, c.size);
        QImage part(c.size, QImage::Format_RGB32);
        part.fill(0);
        PictureScaler().scale(source, part, c.part);
        // The part is clipped to the image. Outside it the fill(0) black must remain, so scale
        // must write nothing beyond the part.
        const QRect inside = c.part & part.rect();
        int mismatches = 0;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                const QRgb want = inside.contains(x, y) ? whole.pixel(x, y) : qRgb(0, 0, 0);
                if (part.pixel(x, y) != want) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << c.size.width() << "x" << c.size.height() << " part " << c.part.x() << ","
                                 << c.part.y() << " " << c.part.width() << "x" << c.part.height();
    }
}

TEST(PictureScaler, WritesAtTheGivenPlaceWithTheGivenRowLength)
{
    // Straight into a larger image (a window's backing store) at an offset.
    const QImage source = randomImage(800, 600, 4);
    const QImage whole = enlarged(source, QSize(1000, 750));
    QImage store(1200, 800, QImage::Format_RGB32);
    store.fill(0xFF0000FFu);
    const QRect part(10, 20, 500, 300);
    // The target size is given separately from the buffer. The pointer starts at row 40+20 and at
    // byte (100+10)*4, 4 bytes per RGB32 pixel, which places the picture at 100,40 in the store;
    // each row steps by the store's bytesPerLine.
    PictureScaler().scale(source, QSize(1000, 750), part, store.scanLine(40 + 20) + (100 + 10) * 4,
                          store.bytesPerLine());
    for (int y = 0; y < store.height(); ++y)
        for (int x = 0; x < store.width(); ++x) {
            const QPoint in(x - 100, y - 40);
            // Every pixel outside the part must keep the blue fill.
            const QRgb want = part.contains(in) ? whole.pixel(in) : 0xFF0000FFu;
            ASSERT_EQ(store.pixel(x, y), want) << x << "," << y;
        }
}

}  // namespace
}  // namespace varnel
