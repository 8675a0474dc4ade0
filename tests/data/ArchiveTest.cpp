/*
 * Checks the archive layer end to end: the exact bytes the writer emits for the data layout (fixed
 * 56-byte name fields) and the typed layout (name length stored in the header), the ASCII-only
 * upper-casing of Shift-JIS names, and the archive file-name table. Archives are built in memory
 * with buildDataArchive/buildTypedArchive, or by hand with Bytes, and written into a TempDir. They
 * are then opened through ArchiveSet::openDataArchives or openTypedArchives before find,
 * findScript or read is called. Damaged inputs go through ArchiveSet, which must leave an empty
 * index and print one stderr line, and straight through parseDataDirectory/parseTypedDirectory
 * with an explicit file size.
 */
#include <gtest/gtest.h>

#include "data/Archive.h"
#include "data/ArchiveDirectory.h"
#include "data/ArchiveWriter.h"
#include "TestFiles.h"

namespace varnel {
namespace {

using datatest::Bytes;
using datatest::TempDir;

// The writer returns a falsy value on success, so a build error marks the calling test failed, yet
// the helper still hands back whatever out holds.
std::vector<uint8_t> dataArchive(const std::vector<PackEntry>& entries)
{
    std::vector<uint8_t> out;
    EXPECT_FALSE(buildDataArchive(entries, out));
    return out;
}

// nameLength is the width of every name field in the typed layout; 32 unless a test needs another
// width.
std::vector<uint8_t> typedArchive(const std::vector<PackEntry>& entries, uint32_t nameLength = 32)
{
    std::vector<uint8_t> out;
    EXPECT_FALSE(buildTypedArchive(entries, nameLength, out));
    return out;
}

// Both strings are copied byte for byte, so a name built with an explicit length keeps any
// embedded NUL.
PackEntry entry(const std::string& name, const std::string& bytes)
{
    return PackEntry{name, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

std::string text(const std::optional<std::vector<uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

TEST(ArchiveWriter, DataLayoutIsByteExact)
{
    // count 2; records of 56 name bytes, offset, size; data after the 132-byte directory.
    Bytes expected;
    // Each record is 56 + 4 + 4 = 64 bytes and offsets count from the start of the file. Payloads
    // follow in input order: main at 132 and _config at 132 + 3 = 135. Names are stored as given,
    // not upper-cased.
    expected.u32(2)
        .name("main", 56).u32(4 + 2 * 64).u32(3)
        .name("_config", 56).u32(4 + 2 * 64 + 3).u32(2)
        .raw("abc").raw("xy");
    EXPECT_EQ(dataArchive({entry("main", "abc"), entry("_config", "xy")}), expected.v);
}

TEST(ArchiveWriter, TypedLayoutIsByteExact)
{
    // count 2, L = 5; records of L name bytes, offset, size; data after 8 + 2 * 13 bytes.
    Bytes expected;
    // A typed record is L + 8 = 13 bytes, so data starts at 8 + 26 = 34. The empty entry x still
    // gets an offset (35), the end of the data.
    expected.u32(2).u32(5)
        .name("bg01", 5).u32(8 + 2 * 13).u32(1)
        .name("x", 5).u32(8 + 2 * 13 + 1).u32(0)
        .raw("Q");
    EXPECT_EQ(typedArchive({entry("bg01", "Q"), entry("x", "")}, 5), expected.v);
}

// A truthy result is an error. A data name may hold at most 55 bytes so the NUL fits in 56, and
// empty names and names with an embedded NUL are refused. In the typed layout a name needs L - 1
// bytes or fewer: "abcd" fits 5, "abcde" does not, and with L = 1 no non-empty name fits.
TEST(ArchiveWriter, RejectsNamesThatDoNotFitOrAreEmpty)
{
    std::vector<uint8_t> out;
    EXPECT_FALSE(buildDataArchive({entry(std::string(55, 'A'), "")}, out));
    EXPECT_TRUE(buildDataArchive({entry(std::string(56, 'A'), "")}, out));
    EXPECT_TRUE(buildDataArchive({entry("", "")}, out));
    EXPECT_TRUE(buildDataArchive({entry(std::string("a\0b", 3), "")}, out));
    EXPECT_FALSE(buildTypedArchive({entry("abcd", "")}, 5, out));
    EXPECT_TRUE(buildTypedArchive({entry("abcde", "")}, 5, out));
    EXPECT_TRUE(buildTypedArchive({entry("a", "")}, 1, out));
}

// Only a-z outside a double-byte character is raised. A byte after a lead byte counts as its trail
// and is never changed, even when it is an ASCII letter.
TEST(UpperSjis, UpperCasesAsciiOnlyAndSkipsTrailBytes)
{
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"bg01a", "BG01A"},
        {"MiXeD_z", "MIXED_Z"},
        {"\x82\x61" "a", "\x82\x61" "A"},      // fullwidth A: its trail byte 0x61 is 'a' and stays
        {"\x82\x81" "b", "\x82\x81" "B"},      // fullwidth a
        {"\xE0\x7A" "z", "\xE0\x7A" "Z"},      // lead from the second range, trail 'z'
        {"\xA1" "a", "\xA1" "A"},              // half-width katakana is a single byte
        {"a\x82", "A\x82"},                    // a lead byte at the very end
    };
    for (const Case& c : cases)
        EXPECT_EQ(upperSjis(c.in), c.out) << c.in;
}

// The enum numbering and the file numbering differ: Se1 to Se3 use vn_se0 to vn_se2, while Gra1
// and Anim1 use names without a digit.
TEST(ArchiveFileNames, FollowTheFamilyTable)
{
    EXPECT_STREQ(archiveFileName(ArchiveId::Data), "vn_data.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Data2), "vn_data2.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Gra1), "vn_gra.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Gra3), "vn_gra3.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Gjp), "vn_gjp.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Wav1), "vn_wav1.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Wav5), "vn_wav5.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Se1), "vn_se0.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Se3), "vn_se2.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Ogg1), "vn_ogg1.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Ogg3), "vn_ogg3.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Bgm), "vn_bgm.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Ogm), "vn_ogm.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Anim1), "vn_anim.vrl");
    EXPECT_STREQ(archiveFileName(ArchiveId::Anim2), "vn_anim2.vrl");
    // A set that has not opened anything already knows every archive's fileName.
    ArchiveSet set;
    EXPECT_EQ(set.archive(ArchiveId::Se2).fileName, "vn_se1.vrl");
}

// 55 bytes is the longest name a data record can hold. The record ends at 4 + 64 = 68, where the
// payload starts. The name read back is upper-cased, and findScript matches it from the lower-case
// query.
TEST(DataArchive, NameOf55CharactersIsReadWhole)
{
    TempDir dir;
    const std::string name55(55, 'n');
    // Hand-built so the NUL is exactly the 56th byte of the name field.
    Bytes b;
    b.u32(1).name(name55, 56).u32(68).u32(2).raw("ok");
    // Guards the hand-built bytes: Bytes::name must have left byte 4 + 55 as the terminating NUL,
    // or the boundary is not being tested.
    ASSERT_EQ(b.v[4 + 55], 0);
    dir.write("vn_data.vrl", b.v);
    ArchiveSet set;
    set.openDataArchives(dir.path().string());
    ASSERT_EQ(set.archive(ArchiveId::Data).entries.size(), 1u);
    EXPECT_EQ(set.archive(ArchiveId::Data).entries[0].name, std::string(55, 'N'));
    auto where = set.findScript(name55);
    ASSERT_TRUE(where);
    EXPECT_EQ(text(set.read(*where)), "ok");
}

// "Scene" and "SCENE" fold to the same name. The lookup returns index 0, the earlier record, for
// any case of the query, and it matches only whole names: neither a prefix nor a longer name is
// found.
TEST(DataArchive, FirstOfTwoEqualNamesWinsAndCaseIsIgnored)
{
    TempDir dir;
    dir.write("vn_data.vrl", dataArchive({entry("Scene", "first"), entry("SCENE", "second"), entry("main", "m")}));
    ArchiveSet set;
    set.openDataArchives(dir.path().string());
    for (const char* asked : {"scene", "SCENE", "sCeNe"}) {
        auto where = set.findScript(asked);
        ASSERT_TRUE(where) << asked;
        EXPECT_EQ(where->index, 0);
        EXPECT_EQ(text(set.read(*where)), "first");
    }
    EXPECT_FALSE(set.findScript("scen"));
    EXPECT_FALSE(set.findScript("scene2"));
}

// openDataArchives can run again on the same set to reload. A missing vn_data2.vrl leaves Data2
// with an empty path. Once the file exists, its entries are searched before vn_data's, while names
// found only in vn_data still resolve there.
TEST(DataArchive, SecondDataArchiveWinsAndMayBeMissing)
{
    TempDir dir;
    dir.write("vn_data.vrl", dataArchive({entry("main", "old"), entry("only1", "1")}));
    ArchiveSet set;
    set.openDataArchives(dir.path().string());
    EXPECT_TRUE(set.archive(ArchiveId::Data2).path.empty());
    EXPECT_EQ(text(set.read(*set.findScript("main"))), "old");

    dir.write("vn_data2.vrl", dataArchive({entry("MAIN", "new")}));
    set.openDataArchives(dir.path().string());
    auto main = set.findScript("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->archive, ArchiveId::Data2);
    EXPECT_EQ(text(set.read(*main)), "new");
    EXPECT_EQ(set.findScript("only1")->archive, ArchiveId::Data);
}

// find walks the caller's list in order and returns the first archive holding the name. Ids whose
// file is absent (Gra2 here, and Gjp before vn_gjp.vrl is written) are passed over. With "NULL" as
// the alternative prefix and zero counts, every archive here comes from the game folder dir.
TEST(TypedArchives, ImageOrderPrefersJpegThenHigherArchives)
{
    TempDir dir;
    dir.write("vn_gra.vrl", typedArchive({entry("bg01", "gra1"), entry("bg02", "gra1-only")}));
    dir.write("vn_gra3.vrl", typedArchive({entry("BG01", "gra3")}));
    ArchiveSet set;
    set.openTypedArchives("NULL", {}, dir.path().string());
    const auto imageOrder = {ArchiveId::Gjp, ArchiveId::Gra3, ArchiveId::Gra2, ArchiveId::Gra1};
    EXPECT_EQ(text(set.findAndRead(imageOrder, "bg01")), "gra3");
    EXPECT_EQ(text(set.findAndRead(imageOrder, "bg02")), "gra1-only");

    // Re-opening picks up the new vn_gjp.vrl. Since Gjp heads imageOrder, its copy wins, and the
    // lookup ignores the case of "Bg01".
    dir.write("vn_gjp.vrl", typedArchive({entry("bg01", "jpeg")}));
    set.openTypedArchives("NULL", {}, dir.path().string());
    auto where = set.find(imageOrder, "Bg01");
    ASSERT_TRUE(where);
    EXPECT_EQ(where->archive, ArchiveId::Gjp);
    EXPECT_EQ(text(set.read(*where)), "jpeg");
    EXPECT_FALSE(set.find(imageOrder, "bg03"));
    // The order is the caller's: asked the other way round, archive 1 answers.
    EXPECT_EQ(set.find({ArchiveId::Gra1, ArchiveId::Gra3}, "bg01")->archive, ArchiveId::Gra1);
}

// The counts decide which typed archives are looked up under the alternative prefix. Bgm is taken
// from it even with every count zero, and each archive's one entry holds its own file name as
// payload.
TEST(TypedArchives, AlternativeDirectoryFollowsTheCounts)
{
    TempDir dir;
    // Creates the game folder so it exists but holds no archive.
    dir.write("game/keep.txt", std::string("x"));
    for (const char* file : {"vn_gra.vrl", "vn_gra2.vrl", "vn_gjp.vrl", "vn_bgm.vrl", "vn_anim.vrl", "vn_anim2.vrl",
                             "vn_se0.vrl", "vn_se1.vrl"})
        dir.write(std::string("cd/") + file, typedArchive({entry("e", file)}));
    // The setting keeps its own trailing separator and is used as a plain prefix.
    const std::string cdDir = (dir / "cd").string() + "/";
    const std::string game = (dir / "game").string();

    struct Case {
        AlternativeDirCounts counts;
        std::vector<ArchiveId> fromCd;
    };
    // Counts larger than the files present take only what exists. .gjp = 5 yields just Gjp, and
    // .se = 3 yields Se1 and Se2 because the cd folder has vn_se0 and vn_se1 only.
    const Case cases[] = {
        {{}, {ArchiveId::Bgm}},
        {{.gra = 1}, {ArchiveId::Gra1, ArchiveId::Bgm}},
        {{.gra = 2, .gjp = 5}, {ArchiveId::Gra1, ArchiveId::Gra2, ArchiveId::Gjp, ArchiveId::Bgm}},
        {{.se = 1, .anim = 1}, {ArchiveId::Se1, ArchiveId::Bgm, ArchiveId::Anim1}},
        {{.se = 3, .anim = 2}, {ArchiveId::Se1, ArchiveId::Se2, ArchiveId::Bgm, ArchiveId::Anim1, ArchiveId::Anim2}},
    };
    for (const Case& c : cases) {
        ArchiveSet set;
        set.openTypedArchives(cdDir, c.counts, game);
        // Covers every typed id from Gra1 up to Count, so an id missing from fromCd must have an
        // empty path.
        for (int i = static_cast<int>(ArchiveId::Gra1); i < static_cast<int>(ArchiveId::Count); ++i) {
            ArchiveId id = static_cast<ArchiveId>(i);
            bool expected = std::find(c.fromCd.begin(), c.fromCd.end(), id) != c.fromCd.end();
            const Archive& a = set.archive(id);
            EXPECT_EQ(!a.path.empty(), expected) << a.fileName << " gra=" << c.counts.gra;
            if (expected) {
                EXPECT_EQ(a.path, cdDir + a.fileName);
                // Reading entry 0 returns the file name written into it, which proves the opened
                // file is the one fileName names.
                EXPECT_EQ(text(set.read({id, 0})), a.fileName);
            }
        }
    }

    // A copy in the game folder always wins over the alternative directory.
    dir.write("game/vn_gra.vrl", typedArchive({entry("e", "local")}));
    // A fresh set with .gra = 1: vn_gra.vrl exists in both places, and the game folder's copy is
    // the one read.
    ArchiveSet set;
    set.openTypedArchives(cdDir, {.gra = 1}, game);
    EXPECT_EQ(text(set.read({ArchiveId::Gra1, 0})), "local");

    // Without a trailing separator the prefix names other files, which do not exist.
    set.openTypedArchives((dir / "cd").string(), {.gra = 3}, game);
    EXPECT_TRUE(set.archive(ArchiveId::Gra2).path.empty());
    EXPECT_TRUE(set.archive(ArchiveId::Bgm).path.empty());
}

// The directory is read at open time, but read checks the entry against the file as it is when
// reading. Data starts at 8 + (32 + 8) = 48. Cutting the file to 53 bytes leaves 5 of the 10, and
// the read then fails instead of returning part of the payload.
TEST(ArchiveRead, EntryOutsideTheFileGivesNothing)
{
    TempDir dir;
    dir.write("vn_bgm.vrl", typedArchive({entry("a", "0123456789")}));
    ArchiveSet set;
    set.openTypedArchives("NULL", {}, dir.path().string());
    ASSERT_EQ(text(set.read({ArchiveId::Bgm, 0})), "0123456789");
    // The file shrinks after its directory was read.
    std::filesystem::resize_file(dir / "vn_bgm.vrl", 8 + 40 + 5);
    EXPECT_FALSE(set.read({ArchiveId::Bgm, 0}));
    // Bad locations never index out of range.
    EXPECT_FALSE(set.read({ArchiveId::Bgm, 1}));
    EXPECT_FALSE(set.read({ArchiveId::Bgm, -1}));
    EXPECT_FALSE(set.read({ArchiveId::Ogm, 0}));
    EXPECT_FALSE(set.read({ArchiveId::Count, 0}));
}

// data picks the data layout, stored as vn_data.vrl; otherwise the typed layout as vn_bgm.vrl.
struct DamagedCase {
    const char* what;
    bool data;
    std::vector<uint8_t> bytes;
};

// Each case breaks one rule. 1000 records of 64 bytes far exceed the 68-byte file. 0xFFFFFFFF
// records of 64 bytes would wrap to 0xFFFFFFC0 in 32 bits. An offset of 0xFFFFFFFF plus size 2
// wraps to 1. In the last data case the first record (offset 132, size 0) is valid and only the
// second reaches past the end, so one bad record voids the whole index.
std::vector<DamagedCase> damagedCases()
{
    std::vector<DamagedCase> cases;
    cases.push_back({"data: shorter than its count", true, {1, 0}});
    cases.push_back({"data: count too large for the file", true, Bytes().u32(1000).name("a", 56).u32(68).u32(0).v});
    cases.push_back({"data: count near 2^32", true, Bytes().u32(0xFFFFFFFF).name("a", 56).u32(68).u32(0).v});
    cases.push_back({"data: name without NUL", true, Bytes().u32(1).name(std::string(56, 'x'), 56).u32(68).u32(0).v});
    cases.push_back({"data: entry past the end", true, Bytes().u32(1).name("a", 56).u32(68).u32(5).raw("abcd").v});
    cases.push_back({"data: offset past the end", true, Bytes().u32(1).name("a", 56).u32(1000).u32(0).v});
    cases.push_back({"data: offset + size wraps 32 bits", true,
                     Bytes().u32(1).name("a", 56).u32(0xFFFFFFFF).u32(2).raw("ab").v});
    cases.push_back({"data: second record bad", true,
                     Bytes().u32(2).name("a", 56).u32(132).u32(0).name("b", 56).u32(132).u32(1).v});
    // The typed header needs 8 bytes and only 5 are given.
    cases.push_back({"typed: shorter than its header", false, {1, 0, 0, 0, 32}});
    cases.push_back({"typed: count too large", false, Bytes().u32(50).u32(4).name("a", 4).u32(20).u32(0).v});
    cases.push_back({"typed: name length too large", false, Bytes().u32(1).u32(0xFFFFFFF0).name("a", 8).v});
    // Found by fuzzing: records of 2^32 + 1 bytes, 2^32 - 1 of them, wrap a 64-bit size.
    cases.push_back({"typed: directory size wraps 64 bits", false,
                     Bytes().u32(0xFFFFFFFF).u32(0xFFFFFFF9).name(std::string(17, '\xFF'), 17).v});
    // With a zero name length a record has no room for even the NUL.
    cases.push_back({"typed: name length zero", false, Bytes().u32(1).u32(0).u32(16).u32(0).v});
    cases.push_back({"typed: name without NUL", false, Bytes().u32(1).u32(4).name("abcd", 4).u32(20).u32(0).v});
    cases.push_back({"typed: entry past the end", false, Bytes().u32(1).u32(4).name("a", 4).u32(20).u32(3).raw("x").v});
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would pass a naive end check.
    cases.push_back({"typed: offset + size wraps", false,
                     Bytes().u32(1).u32(4).name("a", 4).u32(0xFFFFFFF0).u32(0x20).v});
    return cases;
}

// Opening a damaged file must not abort the set: the index stays empty, lookups fail, and exactly
// one stderr line names the file and says "damaged archive". CaptureStderr is gtest's internal
// capture API.
TEST(DamagedArchive, EachFaultLeavesAnEmptyIndexAndOneLineOnStderr)
{
    for (const DamagedCase& c : damagedCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = c.data ? "vn_data.vrl" : "vn_bgm.vrl";
        dir.write(file, c.bytes);
        ArchiveSet set;
        testing::internal::CaptureStderr();
        if (c.data)
            set.openDataArchives(dir.path().string());
        else
            set.openTypedArchives("NULL", {}, dir.path().string());
        const std::string err = testing::internal::GetCapturedStderr();
        const ArchiveId id = c.data ? ArchiveId::Data : ArchiveId::Bgm;
        EXPECT_TRUE(set.archive(id).entries.empty());
        EXPECT_FALSE(set.find({id}, "a"));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(file), std::string::npos) << err;
        EXPECT_NE(err.find("damaged archive"), std::string::npos) << err;
    }
}

TEST(DamagedArchive, ParsersNeverReadPastTheSpan)
{
    // The directory claims more bytes than the caller holds, though the file is large
    // enough: "directory cut short".
    std::vector<uint8_t> head = Bytes().u32(2).name("a", 56).u32(200).u32(0).v;
    std::vector<ArchiveEntry> out;
    auto fault = parseDataDirectory(head, 1000, out);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("cut short"), std::string::npos) << *fault;
    EXPECT_TRUE(out.empty());

    // Three records of 4 + 8 bytes need 8 + 36 = 44 bytes, but only 20 are given.
    std::vector<uint8_t> typed = Bytes().u32(3).u32(4).name("a", 4).u32(0).u32(0).v;
    EXPECT_TRUE(parseTypedDirectory(typed, 4096, out));
    EXPECT_TRUE(out.empty());

    // Every prefix of a valid archive is either parsed whole or rejected, never overread.
    std::vector<uint8_t> valid = typedArchive({entry("a", "xyz"), entry("b", "pq")}, 6);
    for (size_t n = 0; n <= valid.size(); ++n) {
        std::vector<uint8_t> prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
        auto result = parseTypedDirectory(prefix, prefix.size(), out);
        EXPECT_EQ(!result, n == valid.size()) << n;
    }
}

TEST(DamagedArchive, EmptyArchiveIsNotDamaged)
{
    std::vector<ArchiveEntry> out;
    // A zero count sizes no record, so a typed header with count 0 is accepted whatever its name
    // length, even 0 or 0xFFFFFFFF.
    EXPECT_FALSE(parseDataDirectory(Bytes().u32(0).v, 4, out));
    EXPECT_FALSE(parseTypedDirectory(Bytes().u32(0).u32(0).v, 8, out));
    EXPECT_FALSE(parseTypedDirectory(Bytes().u32(0).u32(0xFFFFFFFF).v, 8, out));
    EXPECT_TRUE(out.empty());
}

// When only one layout parses, the content decides, so a typed archive named vn_data.vrl is still
// Typed.
TEST(ArchiveLayoutDetection, UsesContentAndFallsBackOnTheName)
{
    std::vector<uint8_t> data = dataArchive({entry("main", "abc")});
    std::vector<uint8_t> typed = typedArchive({entry("bg", "abc")});
    EXPECT_EQ(detectArchiveLayout(data, "whatever.vrl"), ArchiveLayout::Data);
    EXPECT_EQ(detectArchiveLayout(typed, "vn_data.vrl"), ArchiveLayout::Typed);
    // An empty archive parses both ways: the name decides.
    std::vector<uint8_t> empty = Bytes().u32(0).u32(32).v;
    EXPECT_EQ(detectArchiveLayout(empty, "dir/vn_data2.vrl"), ArchiveLayout::Data);
    EXPECT_EQ(detectArchiveLayout(empty, "vn_gra.vrl"), ArchiveLayout::Typed);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// Inputs the fuzzer found, kept as files: each must parse as damaged in both layouts
// or cleanly, never crash or allocate without bound.
TEST(DamagedArchive, FuzzerRegressions)
{
    // VARNEL_TEST_FIXTURES is a compile-time path to the fixture tree.
    const std::filesystem::path folder = std::filesystem::path(VARNEL_TEST_FIXTURES) / "data/malformed";
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        std::vector<uint8_t> bytes;
        // readWholeFile returns a falsy value on success, like the other helpers.
        ASSERT_FALSE(readWholeFile(item.path(), bytes));
        std::vector<ArchiveEntry> entries;
        EXPECT_TRUE(parseTypedDirectory(bytes, bytes.size(), entries)) << item.path();
        EXPECT_TRUE(entries.empty());
        // Its result is ignored: whether the data parse succeeds or not, any entries it leaves
        // must lie inside the file. The sum is taken in 64 bits so the check cannot wrap itself.
        parseDataDirectory(bytes, bytes.size(), entries);
        for (const ArchiveEntry& e : entries)
            EXPECT_LE(uint64_t{e.offset} + e.size, bytes.size());
        ++files;
    }
    // Fails if the folder is empty, so the loop is never vacuous.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace varnel
