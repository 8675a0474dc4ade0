/*
 * Checks DecodeJpegPicture against files made by test::encodeJpeg and against referenceDecode, a
 * direct libjpeg decode to RGB. Decoded surfaces must match the reference byte for byte with blue
 * and red swapped, for baseline and progressive files alike, and greyscale input must give three
 * equal channels. Damaged files must fail with an error carrying the jpeg prefix, truncated files
 * must either fail or decode at full size, and any failed decode must leave the target's pixels as
 * they were.
 */
#include "graphics/JpegPicture.h"

#include <gtest/gtest.h>

#include <vector>

#include <jpeglib.h>

#include "SurfaceTestUtil.h"
#include "common/TestJpeg.h"

namespace varnel {
namespace {

using Bytes = std::vector<uint8_t>;

// Decodes with plain library defaults into RGB, as an independent check.
Bytes referenceDecode(const Bytes& file, int& width, int& height)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The standard error manager's error exit ends the process, so this helper is only given files
    // that decode.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    // Rows are packed at width*3 bytes with no padding; each read lands at the row for
    // output_scanline, which libjpeg advances after every scanline.
    Bytes rgb(static_cast<size_t>(width * height * 3));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(width * 3);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

// Red grows with x, green with y and blue falls with x, so pixel (20, 10) is red 100, green 70,
// blue 195, the values checked after decoding.
Bytes gradientRgb(int w, int h)
{
    Bytes rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgb.push_back(static_cast<uint8_t>(x * 5));
            rgb.push_back(static_cast<uint8_t>(y * 7));
            rgb.push_back(static_cast<uint8_t>(255 - x * 3));
        }
    return rgb;
}

TEST(JpegPicture, DecodesToBgrWithDefaultSettings)
{
    for (bool progressive : {false, true}) {
        const int w = 47, h = 33;
        const Bytes file = test::encodeJpeg(gradientRgb(w, h), w, h, 3, {.quality = 90, .progressive = progressive});
        // Starting from 800 x 600 checks that decoding shrinks the buffer: stride and byte count
        // must fit the 47 x 33 picture.
        Surface s(800, 600);
        const DecodeStatus status = DecodeJpegPicture(file, s);
        ASSERT_TRUE(status.ok()) << status.error;
        ASSERT_EQ(s.width, w);
        ASSERT_EQ(s.height, h);
        EXPECT_EQ(s.stride, Surface::strideFor(w));
        EXPECT_EQ(s.pixels.size(), static_cast<size_t>(s.stride * h));
        int rw = 0, rh = 0;
        const Bytes rgb = referenceDecode(file, rw, rh);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = s.at(x, y);
                const uint8_t* q = rgb.data() + (static_cast<size_t>(y * w + x)) * 3;
                ASSERT_EQ(p[0], q[2]);  // blue
                ASSERT_EQ(p[1], q[1]);
                ASSERT_EQ(p[2], q[0]);  // red
            }
        // And close to what was encoded (lossy, quality 90).
        EXPECT_NEAR(s.at(20, 10)[2], 100, 12);
        EXPECT_NEAR(s.at(20, 10)[1], 70, 12);
        EXPECT_NEAR(s.at(20, 10)[0], 195, 12);
    }
}

TEST(JpegPicture, GreyBecomesThreeEqualBytes)
{
    Bytes grey;
    for (int i = 0; i < 16 * 9; ++i)
        grey.push_back(static_cast<uint8_t>(i));
    // One component per sample, 16 x 9 with values 0 to 143; lossy coding may shift the values,
    // but the three channels must stay equal.
    const Bytes file = test::encodeJpeg(grey, 16, 9, 1, {.quality = 90});
    Surface s;
    ASSERT_TRUE(DecodeJpegPicture(file, s));
    EXPECT_EQ(s.width, 16);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(s.at(x, y)[0], s.at(x, y)[1]);
            EXPECT_EQ(s.at(x, y)[1], s.at(x, y)[2]);
        }
}

TEST(JpegPicture, DamagedFilesFailAndLeaveTheTargetAlone)
{
    const Bytes good = test::encodeJpeg(gradientRgb(20, 20), 20, 20, 3, {.quality = 90});
    std::vector<Bytes> damaged = {
        {},                              // empty
        {0xFF, 0xD8},                    // start marker only
        Bytes(100, 0x42),                // not a JPEG
        Bytes(good.begin(), good.begin() + 20),  // cut inside the headers
    };
    Bytes badMarker = good;
    badMarker[1] = 0x00;  // no start-of-image marker
    damaged.push_back(badMarker);
    const Surface original = test::randomSurface(7, 5, 3);
    for (size_t i = 0; i < damaged.size(); ++i) {
        Surface target = original;
        const DecodeStatus status = DecodeJpegPicture(damaged[i], target);
        EXPECT_FALSE(status.ok()) << i;
        // rfind starting at position 0 is a prefix test: it returns 0 only when the error begins
        // with the jpeg prefix.
        EXPECT_EQ(status.error.rfind("jpeg: ", 0), 0u) << status.error;
        EXPECT_EQ(target.width, 7);
        EXPECT_EQ(target.pixels, original.pixels) << i;
    }
}

TEST(JpegPicture, EveryTruncationIsHandled)
{
    // Cut anywhere, a file either fails cleanly or decodes (the codec fills missing
    // scan data and warns); it never crashes and never changes the target on failure.
    const Bytes good = test::encodeJpeg(gradientRgb(24, 16), 24, 16, 3, {.quality = 90, .progressive = true});
    const Surface original = test::randomSurface(3, 3, 4);
    // Every prefix length, from 0 bytes up to one short of the whole file.
    for (size_t n = 0; n < good.size(); ++n) {
        Surface target = original;
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        // A cut file may still decode because missing scan data is filled; then the size must be
        // the full 24 x 16.
        if (DecodeJpegPicture(cut, target).ok()) {
            EXPECT_EQ(target.width, 24);
            EXPECT_EQ(target.height, 16);
        } else {
            EXPECT_EQ(target.pixels, original.pixels);
        }
    }
}

}  // namespace
}  // namespace varnel
