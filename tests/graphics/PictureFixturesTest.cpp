// Checked-in picture entries: packed entries of one picture with each stage combination
// beside the picture as PNG, and damaged entries that must fail cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SurfaceTestUtil.h"
#include "common/TestFixtures.h"
#include "graphics/PackedPicture.h"
#include "graphics/PngFile.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Both tests read from this folder: "packed" holds the four stage-combination entries beside
// picture.png, and "malformed" holds damaged entries.
const fs::path kDir = fs::path(VARNEL_TEST_FIXTURES) / "graphics";

TEST(PictureFixtures, EveryStageCombinationDecodesToTheReference)
{
    Surface reference;
    ASSERT_TRUE(readPng((kDir / "packed" / "picture.png").string(), reference));
    int entries = 0;
    for (const char* name : {"flags00.entry", "flags40.entry", "flags80.entry", "flagsC0.entry"}) {
        // An empty result fails before parsing, so a missing fixture is reported by its file name.
        const std::vector<uint8_t> bytes = test::fileBytes(kDir / "packed" / name);
        ASSERT_FALSE(bytes.empty()) << name;
        PackedPictureHeader header;
        ASSERT_TRUE(ParsePackedPictureHeader(bytes, header));
        Surface decoded;
        const DecodeStatus status = DecodePackedPicture(bytes, decoded);
        ASSERT_TRUE(status.ok()) << name << ": " << status.error;
        ASSERT_EQ(decoded.width, reference.width) << name;
        ASSERT_EQ(decoded.height, reference.height) << name;
        // Only width * 3 bytes of each row are compared, so any padding at the end of a row is
        // ignored.
        for (int y = 0; y < decoded.height; ++y)
            ASSERT_TRUE(std::equal(decoded.row(y), decoded.row(y) + decoded.width * 3, reference.row(y)))
                << name << " row " << y;
        ++entries;
    }
    // Any failed ASSERT leaves the test early, so reaching four here means every entry matched the
    // PNG.
    EXPECT_EQ(entries, 4);
}

TEST(PictureFixtures, MalformedEntriesFailCleanly)
{
    const Surface original = test::randomSurface(6, 6, 9);
    int count = 0;
    // Every file in the folder is tried, in whatever order the directory gives.
    for (const auto& item : fs::directory_iterator(kDir / "malformed")) {
        Surface target = original;
        const DecodeStatus status = DecodePackedPicture(test::fileBytes(item.path()), target);
        EXPECT_FALSE(status.ok()) << item.path().filename();
        // A failed decode must leave the target's pixels exactly as they were.
        EXPECT_EQ(target.pixels, original.pixels) << item.path().filename();
        ++count;
    }
    // Requiring at least 6 files keeps an empty or missing fixture folder from passing.
    EXPECT_GE(count, 6);
}

}  // namespace
}  // namespace varnel
