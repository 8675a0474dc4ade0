#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SurfaceTestUtil.h"
#include "graphics/PixelOps.h"
#include "graphics/PixelOpsReference.h"
#include "common/Trace.h"

namespace varnel {
namespace {

using test::maskSurface;
using test::randomSurface;

TEST(DrawMasked, ClipSweepMatchesReference)
{
    const Surface image = randomSurface(21, 13, 101);
    const Surface mask = maskSurface(21, 13, 102);
    const Surface background = randomSurface(47, 33, 103);
    // Every edge: fully outside, touching, partly in, inside, for both axes.
    for (int x : {-1000, -22, -21, -20, -10, -1, 0, 1, 7, 26, 27, 39, 40, 46, 47, 48, 1000})
        for (int y : {-1000, -14, -13, -12, -1, 0, 1, 19, 20, 21, 32, 33, 34, 1000}) {
            Surface fast = background;
            Surface ref = background;
            DrawMasked(fast, image, mask, x, y);
            reference::DrawMasked(ref, image, mask, x, y);
            ASSERT_EQ(fast.pixels, ref.pixels) << x << "," << y;
        }
}

TEST(DrawMasked, TailPixelsHaveNoZeroShortcut)
{
    // 201 pixels wide: 25 units of 8 pixels through MaskBlendRow, the last pixel byte by byte.
    Surface image(201, 2);
    std::fill(image.pixels.begin(), image.pixels.end(), 10);
    Surface mask(201, 2);  // all zero
    Surface dst(800, 4);
    std::fill(dst.pixels.begin(), dst.pixels.end(), 100);
    DrawMasked(dst, image, mask, 0, 1);
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ(dst.at(x, 1)[0], 100) << x;  // zero groups: untouched
    // The 201st pixel: (100 * 255 + 10 * 0) >> 8 = 99 for each byte.
    EXPECT_EQ(dst.at(200, 1)[0], 99);
    EXPECT_EQ(dst.at(200, 1)[1], 99);
    EXPECT_EQ(dst.at(200, 1)[2], 99);
    EXPECT_EQ(dst.at(201, 1)[0], 100);
    EXPECT_EQ(dst.at(0, 0)[0], 100);  // rows outside the picture untouched
    EXPECT_EQ(dst.at(0, 3)[0], 100);
}

TEST(DrawMasked, HandComputedEdges)
{
    Surface image(20, 2);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 2; ++y)
            image.at(x, y)[0] = image.at(x, y)[1] = image.at(x, y)[2] = static_cast<uint8_t>(x * 10 + y);
    Surface mask(20, 2);
    std::fill(mask.pixels.begin(), mask.pixels.end(), 255);

    // At x = -10 the left edge shows the image from its 11th column: (s * 255) >> 8.
    Surface dst(16, 4);
    DrawMasked(dst, image, mask, -10, 0);
    EXPECT_EQ(dst.at(0, 0)[0], (100 * 255) >> 8);  // image column 10
    EXPECT_EQ(dst.at(9, 1)[2], (191 * 255) >> 8);  // image column 19, row 1
    EXPECT_EQ(dst.at(10, 0)[0], 0);                // past the image
    EXPECT_EQ(dst.at(0, 2)[0], 0);

    // At y equal to the destination height, and at x equal to its width: nothing.
    for (auto [x, y] : {std::pair{0, 4}, {16, 0}, {-20, 0}, {0, -2}}) {
        Surface untouched(16, 4);
        std::fill(untouched.pixels.begin(), untouched.pixels.end(), 7);
        const Surface before = untouched;
        DrawMasked(untouched, image, mask, x, y);
        EXPECT_EQ(untouched.pixels, before.pixels) << x << "," << y;
    }

    // At the bottom-right corner only the image's top-left pixel lands, through the tail path.
    Surface corner(16, 4);
    DrawMasked(corner, image, mask, 15, 3);
    EXPECT_EQ(corner.at(15, 3)[0], 0);  // image (0, 0) is 0
    Surface corner2(16, 4);
    DrawMasked(corner2, image, mask, 14, 2);
    EXPECT_EQ(corner2.at(15, 3)[1], (11 * 255) >> 8);  // image (1, 1) = 11
}

TEST(DrawMaskedSideBySide, EqualsDrawMaskedOfTheTwoHalves)
{
    // 43 wide: image 21 pixels, mask from pixel 21 on; the odd last column is unused.
    const Surface sprite = randomSurface(43, 13, 111);
    Surface image(21, 13), mask(21, 13);
    for (int y = 0; y < 13; ++y) {
        std::copy(sprite.at(0, y), sprite.at(21, y), image.row(y));
        std::copy(sprite.at(21, y), sprite.at(42, y), mask.row(y));
    }
    const Surface background = randomSurface(47, 33, 112);
    for (int x : {-25, -3, 0, 5, 30, 46, 47})
        for (int y : {-20, -1, 0, 10, 32, 33}) {
            Surface a = background, b = background, c = background;
            DrawMaskedSideBySide(a, sprite, x, y);
            DrawMasked(b, image, mask, x, y);
            reference::DrawMaskedSideBySide(c, sprite, x, y);
            ASSERT_EQ(a.pixels, b.pixels) << x << "," << y;
            ASSERT_EQ(a.pixels, c.pixels) << x << "," << y;
        }
}

class TraceCapture : public ::testing::Test {
protected:
    void SetUp() override { g_traceEnabled = true; }
    void TearDown() override { g_traceEnabled = false; }
};

using DrawMaskedStackedTest = TraceCapture;

TEST_F(DrawMaskedStackedTest, RefusesWhatDoesNotFit)
{
    const Surface sprite = randomSurface(100, 200, 121);
    const Surface background = randomSurface(800, 200, 122);
    for (auto [x, y] : {std::pair{750, 0}, {701, 0}, {0, 101}, {-1, 0}, {0, -1}, {-100000, 0}, {2147483600, 0}}) {
        Surface dst = background;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(DrawMaskedStacked(dst, sprite, x, y, "scene01"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ILLEGAL BMP @ scene01\n") << x << "," << y;
        EXPECT_EQ(dst.pixels, background.pixels);
    }
}

TEST_F(DrawMaskedStackedTest, DrawsWholeGroupsOnly)
{
    const Surface sprite = randomSurface(100, 200, 131);
    Surface sprite2 = sprite;
    // Make the mask dense so every group is blended.
    for (int y = 100; y < 200; ++y)
        for (int i = 0; i < 300; ++i)
            sprite2.row(y)[i] = static_cast<uint8_t>(128 + (i % 7));
    const Surface background = randomSurface(800, 200, 132);
    Surface dst = background;
    Surface ref = background;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(DrawMaskedStacked(dst, sprite2, 700, 100, "s"));
    EXPECT_TRUE(reference::DrawMaskedStacked(ref, sprite2, 700, 100, "s"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dst.pixels, ref.pixels);
    // Row 0 of the sprite lands on row 100 through mask row 100; 300 bytes = 37 groups,
    // the last 4 bytes (pixel 98's last byte and pixel 99) are not drawn.
    const uint8_t d = background.at(700, 100)[0];
    const uint8_t s = sprite2.row(0)[0];
    const uint8_t m = sprite2.row(100)[0];
    EXPECT_EQ(dst.at(700, 100)[0], static_cast<uint8_t>((d * (255 - m) + s * m) >> 8));
    for (int i = 296; i < 300; ++i)
        EXPECT_EQ(dst.row(150)[2100 + i], background.row(150)[2100 + i]) << i;
    EXPECT_EQ(dst.row(99)[2100], background.row(99)[2100]);
    // Fast and reference agree across sprite widths that leave every possible remainder.
    for (int w = 1; w <= 17; ++w) {
        const Surface sp = randomSurface(w, 9, static_cast<uint32_t>(140 + w));
        Surface a = randomSurface(47, 33, 150);
        Surface b = a;
        DrawMaskedStacked(a, sp, 47 - w, 29);
        reference::DrawMaskedStacked(b, sp, 47 - w, 29);
        ASSERT_EQ(a.pixels, b.pixels) << w;
    }
}

TEST(Trace, SilentWhenDisabled)
{
    g_traceEnabled = false;
    Surface dst(10, 10);
    const Surface sprite(20, 20);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DrawMaskedStacked(dst, sprite, 0, 0, "x"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace varnel
