/*
 * Checks the BMP and PNG readers and writers against byte streams built here or produced by
 * libpng. BMP files are assembled field by field by bmp(), which uses the little-endian helpers
 * put16 and put32, so each test controls every header value and can craft damaged headers; decoded
 * pixels are read through Surface::at, whose bytes are blue, green, red. PNG tests encode random
 * surfaces and decode them back, both in memory and through a temporary file, and check channel
 * order with libpng's simplified read API. The damaged-input cases start the target as a copy of a
 * known surface and check that its pixels did not change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <png.h>

#include "SurfaceTestUtil.h"
#include "graphics/BmpFile.h"
#include "graphics/PngFile.h"

namespace varnel {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as BMP headers store numbers little-endian: 0x0102 becomes 02 then
// 01.
void put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v)
{
    // Byte i takes bits 8*i to 8*i+7, so 54 is written as 0x36, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// File header and 40-byte info header, then `palette` and `pixels`.
Bytes bmp(int32_t width, int32_t height, uint16_t bits, const Bytes& palette, const Bytes& pixels,
          uint32_t compression = 0)
{
    Bytes b = {'B', 'M'};
    put32(b, static_cast<uint32_t>(54 + palette.size() + pixels.size()));  // file size
    put32(b, 0);                                                           // reserved
    // The offset assumes exactly 14 bytes of file header plus the 40-byte info header, so pixels
    // start at byte 54 after any palette; height is written as given, so a negative height makes a
    // top-down file.
    put32(b, static_cast<uint32_t>(54 + palette.size()));                  // pixel offset
    put32(b, 40);                                                          // info size
    put32(b, static_cast<uint32_t>(width));
    put32(b, static_cast<uint32_t>(height));
    put16(b, 1);     // planes
    put16(b, bits);  // bits per pixel
    put32(b, compression);
    put32(b, static_cast<uint32_t>(pixels.size()));
    put32(b, 2835);  // x pixels per metre
    put32(b, 2835);  // y pixels per metre
    // Four bytes per palette entry, so an empty palette records 0 colours.
    put32(b, static_cast<uint32_t>(palette.size() / 4));  // colours used
    put32(b, 0);                                          // colours important
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(BmpFile, TwentyFourBitsBottomUpAndTopDown)
{
    // 2 x 2, rows of 6 bytes padded to 8. File order is bottom row first.
    const Bytes pixels = {
        1, 2, 3, 4, 5, 6, 0, 0,        // bottom row: pixel (0,1), (1,1)
        7, 8, 9, 10, 11, 12, 0, 0,     // top row: pixel (0,0), (1,0)
    };
    Surface s;
    // With a positive height the first file row is the bottom one, so (0,0) takes blue 7 from the
    // second row of bytes and (0,1) takes 1 from the first.
    ASSERT_TRUE(decodeBmp(bmp(2, 2, 24, {}, pixels), s));
    ASSERT_EQ(s.width, 2);
    EXPECT_EQ(s.at(0, 0)[0], 7);
    EXPECT_EQ(s.at(1, 0)[2], 12);
    EXPECT_EQ(s.at(0, 1)[0], 1);
    Surface t;
    // Height -2 marks top-down order, so the same bytes give (0,0) the first row's 1 and (1,1) the
    // last pixel's red 12.
    ASSERT_TRUE(decodeBmp(bmp(2, -2, 24, {}, pixels), t));
    EXPECT_EQ(t.at(0, 0)[0], 1);
    EXPECT_EQ(t.at(1, 1)[2], 12);
}

TEST(BmpFile, PalettedAndThirtyTwoBits)
{
    const Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0};  // two entries, B G R X
    // 1-bit, 3 x 1: bits 1 0 1 -> 0xA0, row padded to 4 bytes.
    Surface s;
    // Index bits are read from the high bit down: 0xA0 is 1010 0000, so the pixels take entries 1,
    // 0, 1, giving blue 40, green 20 and red 60 below.
    ASSERT_TRUE(decodeBmp(bmp(3, 1, 1, palette, {0xA0, 0, 0, 0}), s));
    EXPECT_EQ(s.at(0, 0)[0], 40);
    EXPECT_EQ(s.at(1, 0)[1], 20);
    EXPECT_EQ(s.at(2, 0)[2], 60);
    // 4-bit: nibbles 1, 0.
    ASSERT_TRUE(decodeBmp(bmp(2, 1, 4, palette, {0x10, 0, 0, 0}), s));
    EXPECT_EQ(s.at(0, 0)[0], 40);
    EXPECT_EQ(s.at(1, 0)[0], 10);
    // 8-bit.
    ASSERT_TRUE(decodeBmp(bmp(2, 1, 8, palette, {1, 0, 0, 0}), s));
    EXPECT_EQ(s.at(0, 0)[2], 60);
    EXPECT_EQ(s.at(1, 0)[2], 30);
    // 32-bit: the fourth byte is dropped.
    ASSERT_TRUE(decodeBmp(bmp(1, 1, 32, {}, {5, 6, 7, 255}), s));
    EXPECT_EQ(s.at(0, 0)[0], 5);
    EXPECT_EQ(s.at(0, 0)[2], 7);
}

TEST(BmpFile, DamagedFilesFailAndLeaveTheTargetAlone)
{
    // A valid 2 x 2 file of 70 bytes, two rows of 8 pixel bytes, so each damaged case below breaks
    // exactly one thing.
    const Bytes good = bmp(2, 2, 24, {}, Bytes(16, 1));
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not BM", Bytes(60, 0)},
        {"pixels cut short", Bytes(good.begin(), good.end() - 1)},
        {"header cut short", Bytes(good.begin(), good.begin() + 30)},
        {"zero width", bmp(0, 2, 24, {}, Bytes(16, 1))},
        {"huge", bmp(100000, 100000, 24, {}, Bytes(16, 1))},
        {"run-length compressed", bmp(2, 2, 8, Bytes(8, 0), Bytes(16, 1), 1)},
        {"16 bits", bmp(2, 2, 16, {}, Bytes(16, 1))},
        {"palette cut short", bmp(2, 1, 8, {}, {})},
        {"height INT_MIN", bmp(2, INT32_MIN, 24, {}, Bytes(16, 1))},
    };
    Bytes badOffset = good;
    // Bytes 10 to 13 hold the pixel offset, 54 here; setting the low byte to 0xFF and the high
    // byte to 0x7F makes it 0x7F0000FF, far past the 70-byte file.
    badOffset[10] = 0xFF;
    badOffset[13] = 0x7F;
    cases.push_back({"pixel offset past the end", badOffset});
    const Surface original = test::randomSurface(3, 3, 1);
    for (const auto& [what, bytes] : cases) {
        // A fresh copy for each case, so one case's damage cannot hide another's.
        Surface target = original;
        const DecodeStatus status = decodeBmp(bytes, target);
        EXPECT_FALSE(status.ok()) << what;
        EXPECT_EQ(target.pixels, original.pixels) << what;
        EXPECT_EQ(target.width, 3) << what;
    }
}

TEST(PngFile, RoundTripIsExact)
{
    for (auto [w, h] : {std::pair{47, 33}, {1, 1}, {800, 3}}) {
        const Surface original = test::randomSurface(w, h, 7);
        const Bytes png = encodePng(original);
        ASSERT_FALSE(png.empty());
        // Starting from a 5 x 5 surface checks that decoding replaces the size instead of keeping
        // it.
        Surface back(5, 5);
        ASSERT_TRUE(decodePng(png, back));
        ASSERT_EQ(back.width, w);
        ASSERT_EQ(back.height, h);
        // Only w*3 bytes per row are compared, so padding between a row's end and the stride is
        // ignored.
        for (int y = 0; y < h; ++y)
            ASSERT_TRUE(std::equal(back.row(y), back.row(y) + w * 3, original.row(y))) << y;
    }
    // Through a file too.
    const Surface original = test::randomSurface(9, 4, 8);
    // A random number in the name keeps parallel runs from sharing one file; the file is removed
    // before the row checks so a failed comparison does not leave it behind.
    const auto path = std::filesystem::temp_directory_path() / ("varnel-png-" + std::to_string(std::random_device{}()) + ".png");
    ASSERT_TRUE(writePng(original, path.string()));
    Surface back;
    ASSERT_TRUE(readPng(path.string(), back));
    std::filesystem::remove(path);
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(std::equal(back.row(y), back.row(y) + 27, original.row(y)));
}

TEST(PngFile, StoresRedFirst)
{
    // Surface pixel blue 1, green 2, red 3 must be the file's RGB sample 3, 2, 1: read
    // back with libpng asking for RGB order.
    Surface s(1, 1);
    s.at(0, 0)[0] = 1;
    s.at(0, 0)[1] = 2;
    s.at(0, 0)[2] = 3;
    const Bytes file = encodePng(s);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Read with libpng directly, independent of decodePng; the header must declare colour without
    // alpha before the format is forced to RGB.
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, PNG_FORMAT_FLAG_COLOR);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    uint8_t rgb[3] = {};
    // The null arguments are the background and colormap, which an RGB read without alpha does not
    // need; a row stride of 0 lets libpng derive it from width and format.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb, 0, nullptr));
    EXPECT_EQ(rgb[0], 3);
    EXPECT_EQ(rgb[1], 2);
    EXPECT_EQ(rgb[2], 1);
}

TEST(PngFile, DamagedInputFails)
{
    const Surface original = test::randomSurface(3, 3, 1);
    Bytes png = encodePng(test::randomSurface(20, 20, 2));
    // Empty input, 30 bytes that are not a PNG, and the first half of a valid file.
    for (const Bytes& bad : {Bytes{}, Bytes(30, 7), Bytes(png.begin(), png.begin() + png.size() / 2)}) {
        Surface target = original;
        EXPECT_FALSE(decodePng(bad, target).ok());
        EXPECT_EQ(target.pixels, original.pixels);
    }
    Surface target;
    EXPECT_FALSE(readPng("/nonexistent/varnel.png", target).ok());
    // Writing must fail both when the directory does not exist and when the surface is empty.
    EXPECT_FALSE(writePng(Surface(2, 2), "/nonexistent/dir/x.png"));
    EXPECT_FALSE(writePng(Surface(), "unused.png"));
}

}  // namespace
}  // namespace varnel
