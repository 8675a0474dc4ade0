// The headless platform blends a cross-fade step only when the screen is looked at:
// whoever looks must see exactly the bytes of CrossFadeScreen, and nothing of a step
// that a whole picture replaced first.

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/PixelOps.h"
#include "graphics/Surface.h"
#include "platform/headless/HeadlessPlatform.h"

namespace varnel {
namespace {

Surface pattern(int w, int h, int seed)
{
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) s.row(y)[x] = static_cast<uint8_t>((x * 7 + y * 13 + seed * 31) ^ (x >> 3));
    return s;
}

Surface faded(const Surface& a, const Surface& b, int weight)
{
    Surface out(800, 600);
    CrossFadeScreen(a, b, weight, out);
    return out;
}

TEST(HeadlessCrossFade, WhoeverLooksSeesTheBytesOfCrossFadeScreen)
{
    HeadlessPlatform platform{HeadlessOptions{}};
    const Surface a = pattern(800, 600, 1), b = pattern(800, 600, 2), c = pattern(800, 600, 3);

    // Read back by the engine.
    ASSERT_TRUE(platform.presentCrossFade(a, b, 77));
    Surface read;
    ASSERT_TRUE(platform.readScreen(read));
    EXPECT_TRUE(read.pixels == faded(a, b, 77).pixels);

    // Looked at by a test or the driver; only the newest step counts.
    ASSERT_TRUE(platform.presentCrossFade(a, b, 10));
    ASSERT_TRUE(platform.presentCrossFade(a, b, 200));
    EXPECT_TRUE(platform.screen().pixels == faded(a, b, 200).pixels);

    // A rectangle drawn over a pending step lands on the blended step.
    ASSERT_TRUE(platform.presentCrossFade(a, b, 128));
    platform.present(c, Rect{10, 20, 30, 40});
    Surface expected = faded(a, b, 128);
    for (int y = 20; y < 60; ++y)
        for (int x = 10 * 3; x < 40 * 3; ++x) expected.row(y)[x] = c.row(y)[x];
    EXPECT_TRUE(platform.screen().pixels == expected.pixels);

    // A picture over the whole screen replaces a pending step unseen: what the faded
    // surfaces hold afterwards never shows.
    Surface changing = pattern(800, 600, 4);
    ASSERT_TRUE(platform.presentCrossFade(changing, b, 128));
    platform.present(c, Rect{0, 0, 800, 600});
    changing = pattern(800, 600, 5);
    EXPECT_TRUE(platform.screen().pixels == c.pixels);

    // A start over forgets a pending step.
    ASSERT_TRUE(platform.presentCrossFade(a, b, 50));
    platform.restart(HeadlessOptions{});
    for (uint8_t v : platform.screen().pixels) ASSERT_EQ(v, 0);
}

TEST(HeadlessCrossFade, OnlyScreenSizedSurfacesAreTaken)
{
    HeadlessPlatform platform{HeadlessOptions{}};
    const Surface whole = pattern(800, 600, 1), small = pattern(400, 300, 2), wide = pattern(801, 600, 3);
    EXPECT_FALSE(platform.presentCrossFade(small, whole, 5));
    EXPECT_FALSE(platform.presentCrossFade(whole, wide, 5));
    for (uint8_t v : platform.screen().pixels) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace varnel
