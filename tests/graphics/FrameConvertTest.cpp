#include "graphics/FrameConvert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "SurfaceTestUtil.h"

namespace varnel {
namespace {

using test::randomSurface;
using test::TestRandom;

constexpr uint32_t kUntouched = 0x5A5A5A5Au;

TEST(ConvertRowToXrgb32, BytesFromTheFormula)
{
    // Blue, green, red in; 0xFF << 24 | R << 16 | G << 8 | B out, for the channel
    // values 0, 1, 127, 128, 254 and 255 in every position.
    const uint8_t values[] = {0, 1, 127, 128, 254, 255};
    std::vector<uint8_t> src;
    std::vector<uint32_t> want;
    for (uint8_t b : values)
        for (uint8_t g : values)
            for (uint8_t r : values) {
                src.insert(src.end(), {b, g, r});
                want.push_back(0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b);
            }
    const int pixels = static_cast<int>(want.size());
    std::vector<uint32_t> fast(want.size(), kUntouched), plain(want.size(), kUntouched);
    ConvertRowToXrgb32(src.data(), fast.data(), pixels);
    reference::ConvertRowToXrgb32(src.data(), plain.data(), pixels);
    EXPECT_EQ(fast, want);
    EXPECT_EQ(plain, want);

    // In memory on this machine: blue, green, red, 255 (what the window system reads).
    const uint8_t one[3] = {0x12, 0x34, 0x56};
    uint32_t out = 0;
    ConvertRowToXrgb32(one, &out, 1);
    uint8_t bytes[4];
    std::memcpy(bytes, &out, 4);
    if constexpr (std::endian::native == std::endian::little) {
        EXPECT_EQ(bytes[0], 0x12);
        EXPECT_EQ(bytes[1], 0x34);
        EXPECT_EQ(bytes[2], 0x56);
        EXPECT_EQ(bytes[3], 0xFF);
    }
}

// Blue, green and red bytes of each 32-bit pixel (its fourth byte ignored) in,
// three bytes a pixel out, on every width around the four-pixel groups; nothing
// past the row is written.
TEST(ConvertRowFromXrgb32, ThreeBytesOfEveryPixelOnEveryWidth)
{
    for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 799, 800, 801}) {
        SCOPED_TRACE(w);
        std::vector<uint32_t> src(static_cast<size_t>(w));
        std::vector<uint8_t> want;
        for (int i = 0; i < w; ++i) {
            const uint8_t b = static_cast<uint8_t>(i * 7 + 1), g = static_cast<uint8_t>(i * 13 + 2),
                          r = static_cast<uint8_t>(i * 29 + 3), x = static_cast<uint8_t>(i * 31 + 4);
            const uint8_t bytes[4] = {b, g, r, x};
            std::memcpy(&src[static_cast<size_t>(i)], bytes, 4);
            want.insert(want.end(), {b, g, r});
        }
        want.insert(want.end(), 5, 0x5A);
        std::vector<uint8_t> out(3 * static_cast<size_t>(w) + 5, 0x5A);
        ConvertRowFromXrgb32(src.data(), out.data(), w);
        EXPECT_EQ(out, want);
    }
}

TEST(ConvertRowToXrgb32, MatchesTheReferenceOnEveryWidthAndOffset)
{
    // Widths around the 16-pixel blocks and whole rows; sources starting at
    // every byte offset and destinations at every pixel offset, so neither
    // alignment nor the tail can hide a fault. Nothing past the row is written.
    std::vector<int> widths;
    for (int w = 0; w <= 70; ++w) widths.push_back(w);
    for (int w : {255, 256, 257, 799, 800, 801}) widths.push_back(w);
    TestRandom rng(12);
    for (int w : widths)
        for (int srcOffset = 0; srcOffset < 4; ++srcOffset)
            for (int dstOffset = 0; dstOffset < 4; ++dstOffset) {
                SCOPED_TRACE(testing::Message()
                             << "width " << w << " source +" << srcOffset << " destination +" << dstOffset);
                std::vector<uint8_t> src(static_cast<size_t>(3 * w + srcOffset));
                for (auto& b : src) b = rng.byte();
                std::vector<uint32_t> fast(static_cast<size_t>(w + dstOffset + 4), kUntouched);
                std::vector<uint32_t> plain = fast;
                ConvertRowToXrgb32(src.data() + srcOffset, fast.data() + dstOffset, w);
                reference::ConvertRowToXrgb32(src.data() + srcOffset, plain.data() + dstOffset, w);
                ASSERT_EQ(fast, plain);
                for (int i = 0; i < dstOffset; ++i) ASSERT_EQ(fast[static_cast<size_t>(i)], kUntouched);
                for (size_t i = static_cast<size_t>(w + dstOffset); i < fast.size(); ++i)
                    ASSERT_EQ(fast[i], kUntouched);
            }
}

// A destination of 32-bit pixels with a row padding, all of it marked untouched.
struct Target {
    int width, height, stride;
    std::vector<uint32_t> words;
    Target(int w, int h, int padPixels)
        : width(w),
          height(h),
          stride(4 * (w + padPixels)),
          words(static_cast<size_t>(w + padPixels) * static_cast<size_t>(h), kUntouched)
    {
    }
    uint8_t* bits() { return reinterpret_cast<uint8_t*>(words.data()); }
    uint32_t at(int x, int y) const
    {
        return words[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) + static_cast<size_t>(x)];
    }
};

uint32_t expectedPixel(const Surface& s, int x, int y)
{
    uint32_t v = 0;
    reference::ConvertRowToXrgb32(s.at(x, y), &v, 1);
    return v;
}

TEST(PresentToXrgb32, WritesExactlyTheClippedRectangle)
{
    // A 47 x 33 surface into a 40 x 50 destination: the surface is wider and
    // the destination taller, so rectangles meet each edge of both.
    struct Case {
        Rect rect;
        Rect written;
    };
    const Case cases[] = {
        {{0, 0, 47, 33}, {0, 0, 40, 33}},       // whole surface, cut at the destination's right
        {{5, 7, 11, 13}, {5, 7, 11, 13}},       // inside both
        {{-5, -3, 20, 10}, {0, 0, 15, 7}},      // over the left and top edges
        {{30, 20, 30, 30}, {30, 20, 10, 13}},   // over the destination's right, the surface's bottom
        {{39, 32, 5, 5}, {39, 32, 1, 1}},       // the last pixel both have
        {{0, 32, 47, 1}, {0, 32, 40, 1}},       // the last row
        {{39, 0, 1, 33}, {39, 0, 1, 33}},       // the last column of the destination
        {{40, 0, 7, 33}, {}},                   // on the surface, off the destination
        {{0, 33, 10, 10}, {}},                  // below the surface
        {{-10, -10, 10, 10}, {}},               // touching the top left corner from outside
        {{3, 3, 0, 5}, {}},                     // empty
        {{3, 3, -4, 5}, {}},                    // negative width
        {{3, 3, 5, -1}, {}},                    // negative height
        {{-2147483647, 0, 2147483647, 5}, {}},  // far off, sizes near the integer limits
        {{0, 0, 2147483647, 2147483647}, {0, 0, 40, 33}},
    };
    const Surface s = randomSurface(47, 33, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x"
                                        << c.rect.height);
        Target t(40, 50, 3);
        const Rect written = PresentToXrgb32(s, c.rect, t.bits(), t.stride, t.width, t.height);
        EXPECT_EQ(written.x, c.written.x);
        EXPECT_EQ(written.y, c.written.y);
        EXPECT_EQ(written.width, c.written.width);
        EXPECT_EQ(written.height, c.written.height);
        int mismatches = 0;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.stride / 4; ++x) {
                const bool inside = x >= c.written.x && x < c.written.x + c.written.width && y >= c.written.y &&
                                    y < c.written.y + c.written.height;
                const uint32_t want = inside ? expectedPixel(s, x, y) : kUntouched;
                if (t.at(x, y) != want && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << t.at(x, y) << " want " << want;
            }
    }
}

TEST(PresentToXrgb32, ReadsOnlyWhatTheSurfaceReallyHolds)
{
    // Rows missing from the buffer are not read; a stride too small for the
    // width, or a destination stride too small for its width, reads nothing.
    Surface shortBuffer = randomSurface(20, 10, 4);
    shortBuffer.pixels.resize(static_cast<size_t>(shortBuffer.stride) * 4 + 5);
    Target t(20, 10, 0);
    const Rect written = PresentToXrgb32(shortBuffer, {0, 0, 20, 10}, t.bits(), t.stride, t.width, t.height);
    EXPECT_EQ(written.height, 4);
    EXPECT_EQ(t.at(19, 3), expectedPixel(shortBuffer, 19, 3));
    EXPECT_EQ(t.at(0, 4), kUntouched);

    Surface badStride = randomSurface(20, 10, 5);
    badStride.stride = 8;
    Target u(20, 10, 0);
    EXPECT_EQ(PresentToXrgb32(badStride, {0, 0, 20, 10}, u.bits(), u.stride, u.width, u.height).width, 0);
    EXPECT_EQ(u.at(0, 0), kUntouched);

    const Surface fine = randomSurface(20, 10, 6);
    EXPECT_EQ(PresentToXrgb32(fine, {0, 0, 20, 10}, u.bits(), 20, u.width, u.height).width, 0);
    EXPECT_EQ(PresentToXrgb32(fine, {0, 0, 20, 10}, nullptr, u.stride, u.width, u.height).width, 0);
    EXPECT_EQ(u.at(0, 0), kUntouched);
}

// Presenting only what changed: the destination ends exactly as with PresentToXrgb32,
// and the rectangle returned is the smallest around the pixels that differed.
TEST(PresentChangesToXrgb32, WritesTheSameAndReturnsOnlyWhatChanged)
{
    const Surface shown = randomSurface(40, 30, 7);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> changedPixels;  // pixels of `shown` given another value
        Rect rect;
        Rect changed;
    };
    const Case cases[] = {
        {"the same frame again", {}, {0, 0, 40, 30}, {}},
        {"one pixel", {{12, 9}}, {0, 0, 40, 30}, {12, 9, 1, 1}},
        {"two corners", {{3, 4}, {20, 25}}, {0, 0, 40, 30}, {3, 4, 18, 22}},
        {"a change outside the rectangle", {{3, 4}}, {10, 10, 10, 10}, {}},
        {"the last pixel", {{39, 29}}, {-5, -5, 100, 100}, {39, 29, 1, 1}},
        {"off the destination", {{1, 1}}, {50, 50, 5, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target t(40, 30, 2);
        PresentToXrgb32(shown, {0, 0, 40, 30}, t.bits(), t.stride, t.width, t.height);
        Surface next = shown;
        for (const auto& [x, y] : c.changedPixels) next.at(x, y)[1] ^= 0x55;
        Target want = t;
        PresentToXrgb32(next, c.rect, want.bits(), want.stride, want.width, want.height);
        const Rect changed = PresentChangesToXrgb32(next, c.rect, t.bits(), t.stride, t.width, t.height);
        EXPECT_EQ(changed.x, c.changed.x);
        EXPECT_EQ(changed.y, c.changed.y);
        EXPECT_EQ(changed.width, c.changed.width);
        EXPECT_EQ(changed.height, c.changed.height);
        EXPECT_EQ(t.words, want.words);
    }
    // A bad surface or destination writes nothing, as PresentToXrgb32.
    Surface badStride = randomSurface(20, 10, 5);
    badStride.stride = 8;
    Target u(20, 10, 0);
    EXPECT_EQ(PresentChangesToXrgb32(badStride, {0, 0, 20, 10}, u.bits(), u.stride, u.width, u.height).width, 0);
    EXPECT_EQ(PresentChangesToXrgb32(shown, {0, 0, 20, 10}, nullptr, u.stride, u.width, u.height).width, 0);
    EXPECT_EQ(u.at(0, 0), kUntouched);
}

}  // namespace
}  // namespace varnel
