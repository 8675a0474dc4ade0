/*
 * Writes a 100-byte file whose byte i holds i, then opens a FileByteSource over each window in the
 * table. It checks that the reported size is the window clipped to the file, and that readAt
 * copies the expected count of bytes matching the file. A MemoryByteSource built from the same
 * clipped bytes must return the same count and leave an identical buffer. Opening a missing file
 * yields null.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/ByteSource.h"

using namespace varnel;

TEST(ByteSource, FileEntryReadsLikeMemory)
{
    const auto path = std::filesystem::path(testing::TempDir()) / "byte-source.bin";
    std::vector<uint8_t> file(100);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 100);

    struct Case {
        uint64_t base, size;  // entry within the file
        uint64_t at;          // read position within the entry
        size_t want;
        size_t got;           // bytes copied
    };
    // Fields are base, size, at, want, got; e.g. {10, 20, 15, 10, 5}: at 15 of a 20-byte entry
    // only 5 bytes remain though 10 are wanted.
    const Case cases[] = {
        {10, 20, 0, 5, 5},   {10, 20, 15, 10, 5},  {10, 20, 20, 4, 0},   {10, 20, 1000, 4, 0},
        {90, 50, 0, 20, 10}, {150, 10, 0, 4, 0},   {0, 100, 99, 8, 1},
    };
    for (const auto& c : cases) {
        auto src = FileByteSource::open(path.string(), c.base, c.size);
        ASSERT_TRUE(src);
        // Clipping worked out: base 90, size 50 gives min(50, 10) = 10; base 150 starts past the
        // end and gives 0.
        const uint64_t effective = c.base >= 100 ? 0 : std::min<uint64_t>(c.size, 100 - c.base);
        EXPECT_EQ(src->size(), effective);
        // Filling with 0xEE lets the comparison at the end also require both sources to treat
        // bytes past the copied count alike.
        std::vector<uint8_t> out(c.want, 0xEE);
        EXPECT_EQ(src->readAt(c.at, out), c.got) << c.base << "+" << c.at;
        for (size_t i = 0; i < c.got; ++i)
            EXPECT_EQ(out[i], file[c.base + c.at + i]);

        MemoryByteSource mem(std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(c.base, 100)),
                                                  file.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(c.base, 100) + effective)));
        std::vector<uint8_t> out2(c.want, 0xEE);
        EXPECT_EQ(mem.readAt(c.at, out2), c.got);
        EXPECT_EQ(out, out2);
    }
    EXPECT_EQ(FileByteSource::open((path.parent_path() / "no-such-file").string(), 0, 10), nullptr);
    std::filesystem::remove(path);
}
