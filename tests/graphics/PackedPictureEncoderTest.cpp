#include "graphics/PackedPictureEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SurfaceTestUtil.h"
#include "graphics/PackedPicture.h"

namespace varnel {
namespace {

using test::pixelsOf;

using Bytes = std::vector<uint8_t>;

struct Picture {
    std::string name;
    Surface surface;
};

std::vector<Picture> pictures()
{
    std::vector<Picture> p;
    p.push_back({"random 47x33", test::randomSurface(47, 33, 1)});
    p.push_back({"1x1", test::randomSurface(1, 1, 2)});
    // Larger than the decoder's unchecked-loop margins, mostly literal runs.
    p.push_back({"random 200x100", test::randomSurface(200, 100, 5)});
    p.push_back({"empty", Surface()});
    Surface solid(800, 600);  // long runs: 4096-byte matches and 8192-count runs
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            solid.at(x, y)[0] = 30;
            solid.at(x, y)[1] = 60;
            solid.at(x, y)[2] = 90;
        }
    p.push_back({"solid 800x600", solid});
    Surface gradient(301, 97);  // smooth: the delta filter pays off
    for (int y = 0; y < gradient.height; ++y)
        for (int x = 0; x < gradient.width; ++x) {
            gradient.at(x, y)[0] = static_cast<uint8_t>(x);
            gradient.at(x, y)[1] = static_cast<uint8_t>(y * 2);
            gradient.at(x, y)[2] = static_cast<uint8_t>(x + y);
        }
    p.push_back({"gradient 301x97", gradient});
    Surface blocks = test::randomSurface(203, 61, 3);  // random 8x8 blocks of flat colour
    for (int y = 0; y < blocks.height; ++y)
        for (int x = 0; x < blocks.width; ++x)
            std::copy(blocks.at(x & ~7, y & ~7), blocks.at(x & ~7, y & ~7) + 3, blocks.at(x, y));
    p.push_back({"blocks 203x61", blocks});
    Surface stripes(64, 300);  // grey stripes: one-byte units, and repeats past 16384 bytes back
    for (int y = 0; y < stripes.height; ++y)
        for (int x = 0; x < stripes.width; ++x)
            for (int c = 0; c < 3; ++c)
                stripes.at(x, y)[c] = static_cast<uint8_t>((y / 3) % 2 ? 255 : (x % 5) * 40);
    p.push_back({"stripes 64x300", stripes});
    Surface tall = test::randomSurface(2, 3000, 4);  // a narrow picture with repeated rows
    for (int y = 100; y < 3000; ++y)
        std::copy(tall.row(y % 100), tall.row(y % 100) + 6, tall.row(y));
    p.push_back({"tall 2x3000", tall});
    return p;
}

TEST(PackedPictureEncoder, RoundTripsEveryFlagCombination)
{
    for (const Picture& pic : pictures())
        for (uint8_t flags : {0x00, 0x40, 0x80, 0xC0}) {
            const auto entry = EncodePackedPicture(pic.surface, flags);
            ASSERT_TRUE(entry) << pic.name;
            PackedPictureHeader header;
            ASSERT_TRUE(ParsePackedPictureHeader(*entry, header));
            EXPECT_EQ(header.flags, flags);
            EXPECT_EQ(header.bytesPerPixel, 3);
            EXPECT_EQ(header.width, pic.surface.width);
            EXPECT_EQ(header.height, pic.surface.height);
            EXPECT_EQ(header.packedSize, entry->size() - kPackedPictureHeaderSize);
            Surface decoded(3, 3);
            const DecodeStatus status = DecodePackedPicture(*entry, decoded);
            ASSERT_TRUE(status.ok()) << pic.name << " flags " << int(flags) << ": " << status.error;
            EXPECT_EQ(decoded.width, pic.surface.width);
            EXPECT_EQ(decoded.height, pic.surface.height);
            ASSERT_EQ(pixelsOf(decoded), pixelsOf(pic.surface)) << pic.name << " flags " << int(flags);
        }
}

TEST(PackedPictureEncoder, DeltaRoundTripsAtEveryBlockBoundary)
{
    // The running sums are taken several pixels at a time; every pixel count up to a few
    // blocks, in padded and unpadded surfaces, must come back exactly.
    for (int w = 1; w <= 24; ++w)
        for (int h : {1, 2, 3}) {
            const Surface pic = test::randomSurface(w, h, static_cast<uint32_t>(w * 10 + h));
            for (uint8_t flags : {0x80, 0xC0}) {
                Surface decoded = test::randomSurface(4, 4, 1);
                ASSERT_TRUE(DecodePackedPicture(*EncodePackedPicture(pic, flags), decoded));
                ASSERT_EQ(pixelsOf(decoded), pixelsOf(pic)) << w << "x" << h;
                ASSERT_EQ(decoded.stride, Surface::strideFor(w));
                ASSERT_EQ(decoded.pixels.size(), static_cast<size_t>(decoded.stride * h));
            }
        }
}

TEST(PackedPictureEncoder, SmallestIsTheMinimumAndCompresses)
{
    for (const Picture& pic : pictures()) {
        const auto best = EncodePackedPictureSmallest(pic.surface);
        ASSERT_TRUE(best);
        for (uint8_t flags : {0x00, 0x40, 0x80, 0xC0})
            EXPECT_LE(best->size(), EncodePackedPicture(pic.surface, flags)->size()) << pic.name;
        Surface decoded;
        ASSERT_TRUE(DecodePackedPicture(*best, decoded));
        EXPECT_EQ(pixelsOf(decoded), pixelsOf(pic.surface));
    }
    // A flat 800 x 600 picture (1,440,000 bytes) packs into very little.
    Surface flat(800, 600);
    EXPECT_LT(EncodePackedPictureSmallest(flat)->size(), 2000u);
    // A gradient compresses best through the delta filter.
    const Picture gradient = pictures()[5];
    const auto plain = EncodePackedPicture(gradient.surface, 0);
    const auto delta = EncodePackedPicture(gradient.surface, 0x80);
    EXPECT_LT(delta->size(), plain->size() / 4);
}

TEST(PackedPictureEncoder, StagesRoundTripArbitraryBytes)
{
    // The run-length stage on its own: units 1-4, counts across the 8192 limit, literal
    // stretches across the 128 limit. Decoded through a picture whose width makes the
    // byte count exact (multiples of 3).
    test::TestRandom r(99);
    Bytes data;
    for (int i = 0; i < 300; ++i)
        data.push_back(r.byte());
    data.insert(data.end(), 9000, 7);
    for (int i = 0; i < 500; ++i)
        for (uint8_t b : {1, 2, 3, 4})
            data.push_back(b);
    for (int i = 0; i < 600; ++i)
        for (uint8_t b : {9, 8})
            data.push_back(b);
    while (data.size() % 3)
        data.push_back(5);
    const Bytes rle = PackRunLength(data);
    EXPECT_LT(rle.size(), data.size() / 4);
    const Bytes dict = PackDictionary(rle);
    Bytes e(kPackedPictureHeaderSize);
    PackedPictureHeader h;
    h.flags = kPackedRunLengthFlag;
    h.packedSize = static_cast<uint32_t>(dict.size());
    h.intermediateSize = static_cast<uint32_t>(rle.size());
    h.width = static_cast<uint16_t>(data.size() / 3);
    h.height = 1;
    WritePackedPictureHeader(h, e.data());
    e.insert(e.end(), dict.begin(), dict.end());
    Bytes out;
    ASSERT_TRUE(DecodePackedPixels(e, h, out));
    EXPECT_EQ(out, data);
}

TEST(PackedPictureEncoder, RefusesOversizedSurfaces)
{
    Surface wide;
    wide.width = 70000;  // never allocated: the encoder must refuse before reading
    wide.height = 0;
    EXPECT_FALSE(EncodePackedPicture(wide, 0));
}

TEST(PackedPictureEncoder, DeltaFilterIsTheInverseOfRunningSums)
{
    Bytes data = {1, 2, 3, 11, 22, 253, 0, 0, 0};
    ApplyDeltaFilter(data);
    EXPECT_EQ(data, (Bytes{1, 2, 3, 10, 20, 250, 245, 234, 3}));
}

}  // namespace
}  // namespace varnel
