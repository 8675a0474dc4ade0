// Writing files whole or not at all: a failed write leaves the old file as it was and
// no temporary file behind.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/TestGame.h"
#include "data/AtomicFile.h"

namespace varnel {
namespace {

// Bytes step by 7 from the seed, wrapping modulo 256. Different seeds therefore give different
// contents of the same length, so a stale file is told apart from a new one.
std::vector<uint8_t> bytesOf(size_t n, uint8_t seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// Only regular files are counted, so a temporary file left beside f.dat shows up as a count of 2.
size_t filesIn(const std::filesystem::path& dir)
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file();
    return n;
}

TEST(AtomicFile, ReplacesTheFileWhole)
{
    test::TempDir dir("atomic");
    const std::string path = (dir.path() / "f.dat").string();
    // writeFileAtomically returns an error message only on failure, so an empty optional means
    // success.
    ASSERT_FALSE(writeFileAtomically(path, bytesOf(1000, 1)));
    ASSERT_FALSE(writeFileAtomically(path, bytesOf(10, 2)));
    // The shorter second write must leave exactly its 10 bytes, with no tail of the first 1000.
    EXPECT_EQ(*readWholeFile(path), bytesOf(10, 2));
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFile)
{
    test::TempDir dir("atomic");
    const std::string path = (dir.path() / "f.dat").string();
    const std::vector<uint8_t> old = bytesOf(220738, 3);
    ASSERT_FALSE(writeFileAtomically(path, old));
    // The failure points run from the first byte to one byte short of the full 220738, where only
    // the last byte fails.
    for (size_t failAfter : {size_t{0}, size_t{1}, size_t{4096}, size_t{220737}}) {
        // The simulated fault is reset before any assertion, so an early return never leaves later
        // writes failing.
        simulateFullDiskAfter(failAfter);
        std::optional<std::string> error = writeFileAtomically(path, bytesOf(220738, 9));
        simulateFullDiskAfter(std::nullopt);
        ASSERT_TRUE(error) << failAfter;
        EXPECT_NE(error->find("No space left"), std::string::npos) << *error;
        EXPECT_EQ(*readWholeFile(path), old) << failAfter;
        EXPECT_EQ(filesIn(dir.path()), 1u) << "temporary file left after failing at " << failAfter;
    }
}

// inodeOf gives 0 when stat fails, for instance when there is no file.
ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file already holding the bytes is not replaced (its inode stays); any other content,
// shorter, longer or different, is.
TEST(AtomicFile, WriteIfChangedLeavesAnEqualFileAlone)
{
    test::TempDir dir("atomic");
    const std::string path = (dir.path() / "f.dat").string();
    const std::vector<uint8_t> wanted = bytesOf(5000, 4);
    std::vector<uint8_t> longer = wanted;
    longer.push_back(0);
    std::vector<uint8_t> flipped = wanted;
    flipped[4999] ^= 1;
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> before;
        bool replaced;
    };
    const Case cases[] = {
        {"no file", std::nullopt, true},
        {"same bytes", wanted, false},
        {"one byte short", std::vector<uint8_t>(wanted.begin(), wanted.end() - 1), true},
        {"one byte more", longer, true},
        {"last byte differs", flipped, true},
        {"empty", std::vector<uint8_t>{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no file. The "no file" case skips the inode comparison because
        // before is empty.
        std::filesystem::remove(path);
        if (c.before) ASSERT_FALSE(writeFileAtomically(path, *c.before));
        const ino_t old = inodeOf(path);
        ASSERT_FALSE(writeFileIfChanged(path, wanted));
        EXPECT_EQ(*readWholeFile(path), wanted);
        // A changed inode means the file was swapped for a newly written one; the same inode means
        // it was left untouched.
        if (c.before) EXPECT_EQ(inodeOf(path) != old, c.replaced);
        EXPECT_EQ(filesIn(dir.path()), 1u);
    }
    // Nothing to write means nothing to fail on a full disk.
    simulateFullDiskAfter(0);
    EXPECT_FALSE(writeFileIfChanged(path, wanted));
    // With the disk full from byte 0, different content must fail, and the equal file already
    // there survives, as the next line checks.
    EXPECT_TRUE(writeFileIfChanged(path, flipped));
    simulateFullDiskAfter(std::nullopt);
    EXPECT_EQ(*readWholeFile(path), wanted);
}

TEST(AtomicFile, AMissingFolderIsAnError)
{
    test::TempDir dir("atomic");
    // A missing parent folder gives an error, and reading a missing file gives an empty optional.
    EXPECT_TRUE(writeFileAtomically((dir.path() / "no" / "f.dat").string(), bytesOf(4, 0)));
    EXPECT_FALSE(readWholeFile((dir.path() / "none.dat").string()));
}

}  // namespace
}  // namespace varnel
