/*
 * Checks packFiles, which turns source files into an archive image, by reading its output back
 * through ArchiveSet, parseArchive, GameDefinition and scriptToUtf8Text. In the data layout, .txt
 * sources are converted to Shift-JIS lines ended by NUL with every byte negated, while other files
 * are stored unchanged. In the typed layout every file is stored unchanged. Entry names are the
 * upper-cased file stem, and error messages must name the file and line, the name limit, a
 * duplicate or a missing file.
 */
#include <gtest/gtest.h>

#include "data/Archive.h"
#include "data/ContentPacking.h"
#include "data/GameDefinition.h"
#include "data/ScriptCoding.h"
#include "TestFiles.h"

namespace varnel {
namespace {

using datatest::TempDir;

// The name-length argument is 0 because the data layout has a fixed name field. Entries keep the
// order of the input list.
TEST(ContentPacking, DataArchiveRoundTrip)
{
    TempDir dir;
    dir.write("src/main.txt", std::string("*bg 01\r\n\xE3\x81\x82\xE3\x81\x84\r\n\\"));  // CRLF, no final newline
    dir.write("src/_config.txt", std::string("TITLE:\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\nNAME:3,A,F80\nEND\n"));
    dir.write("src/map.bin", std::vector<uint8_t>{0x00, 0x01, 0xFF});
    std::vector<uint8_t> archive;
    ASSERT_FALSE(packFiles({dir / "src/main.txt", dir / "src/_config.txt", dir / "src/map.bin"}, ArchiveLayout::Data,
                           0, archive));
    dir.write("vn_data.vrl", archive);

    ArchiveSet set;
    set.openDataArchives(dir.path().string());
    ASSERT_EQ(set.archive(ArchiveId::Data).entries.size(), 3u);
    EXPECT_EQ(set.archive(ArchiveId::Data).entries[0].name, "MAIN");
    EXPECT_EQ(set.archive(ArchiveId::Data).entries[1].name, "_CONFIG");

    // Exact stored bytes: Shift-JIS lines ended by NUL, every byte negated.
    const std::string plain("*bg 01\0\x82\xA0\x82\xA2\0\\\0", 14);
    std::vector<uint8_t> expected(plain.begin(), plain.end());
    for (uint8_t& b : expected)
        b = static_cast<uint8_t>(0u - b);
    EXPECT_EQ(set.findAndRead({ArchiveId::Data}, "main"), expected);
    // Other files are stored as they are.
    EXPECT_EQ(set.findAndRead({ArchiveId::Data}, "MAP"), (std::vector<uint8_t>{0x00, 0x01, 0xFF}));

    // read finds the packed _CONFIG entry in the set, so the configuration text made the same trip
    // as the script.
    GameDefinition def;
    ASSERT_FALSE(def.read(set));
    EXPECT_EQ(def.title, "\x83\x65\x83\x58\x83\x67");  // テスト
    EXPECT_EQ(def.names[3].r, 240);

    // And back to the source text, with LF line ends.
    EXPECT_EQ(scriptToUtf8Text(*set.findAndRead({ArchiveId::Data}, "main")),
              "*bg 01\n\xE3\x81\x82\xE3\x81\x84\n\\\n");
}

TEST(ContentPacking, TypedArchiveRoundTrip)
{
    TempDir dir;
    dir.write("bg01.png", std::string("png bytes"));
    dir.write("ev.jpg", std::string("jpg"));
    dir.write("script.txt", std::string("stays text\n"));
    std::vector<uint8_t> archive;
    // 16 is the typed name width; the packer upper-cases stems just as in the data layout.
    ASSERT_FALSE(packFiles({dir / "bg01.png", dir / "ev.jpg", dir / "script.txt"}, ArchiveLayout::Typed, 16, archive));
    std::vector<ArchiveEntry> entries;
    ASSERT_FALSE(parseArchive(archive, ArchiveLayout::Typed, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "BG01");
    EXPECT_EQ(entries[2].name, "SCRIPT");
    // Entry offsets are absolute positions in the archive image.
    EXPECT_EQ(std::string(archive.begin() + entries[2].offset, archive.begin() + entries[2].offset + entries[2].size),
              "stays text\n");
    // A name width of 16 shows up as 16 at byte 4.
    EXPECT_EQ(archive[4], 16);  // name field length
}

TEST(ContentPacking, Errors)
{
    TempDir dir;
    // The conversion rejects a character on the third line, so the error must point at bad.txt:3.
    dir.write("bad.txt", std::string("line one\nline two\nthree \xE2\x82\xAC\n"));
    // Stems of 55 and 56 bytes sit on either side of the data layout's limit, since its 56-byte
    // field needs the NUL. With a width of 32, even the 55-byte stem is refused in the typed
    // layout.
    dir.write(std::string(55, 'a') + ".txt", std::string("x\n"));
    dir.write(std::string(56, 'b') + ".txt", std::string("x\n"));
    // Different folders and extensions, but both stems upper-case to SAME, which packFiles reports
    // as a duplicate.
    dir.write("Same.bin", std::string("1"));
    dir.write("sub/SAME.dat", std::string("2"));
    std::vector<uint8_t> out;

    std::optional<std::string> error = packFiles({dir / "bad.txt"}, ArchiveLayout::Data, 0, out);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("bad.txt:3:"), std::string::npos) << *error;
    EXPECT_NE(error->find("Shift-JIS"), std::string::npos) << *error;
    // In a typed archive the same file is just bytes.
    EXPECT_FALSE(packFiles({dir / "bad.txt"}, ArchiveLayout::Typed, 32, out));

    EXPECT_FALSE(packFiles({dir / (std::string(55, 'a') + ".txt")}, ArchiveLayout::Data, 0, out));
    error = packFiles({dir / (std::string(56, 'b') + ".txt")}, ArchiveLayout::Data, 0, out);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("56 bytes"), std::string::npos) << *error;
    EXPECT_TRUE(packFiles({dir / (std::string(55, 'a') + ".txt")}, ArchiveLayout::Typed, 32, out));

    error = packFiles({dir / "Same.bin", dir / "sub/SAME.dat"}, ArchiveLayout::Typed, 32, out);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("duplicate"), std::string::npos) << *error;

    error = packFiles({dir / "missing.txt"}, ArchiveLayout::Data, 0, out);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("missing.txt"), std::string::npos) << *error;
}

}  // namespace
}  // namespace varnel
