/*
 * Checks how pictures are found by name across typed archives. Each test writes packed or JPEG
 * entries into archive files in a fresh temporary folder, opens them as one ArchiveSet, and calls
 * PictureExists and LoadPicture. The cases pin down which archive wins when several hold the same
 * name, and that names match regardless of case. They also check that a failed load leaves the
 * caller's surface untouched, with damaged entries reported on standard error.
 */
#include "graphics/Picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SurfaceTestUtil.h"
#include "common/TestJpeg.h"
#include "data/ArchiveWriter.h"
#include "graphics/JpegPicture.h"
#include "graphics/PackedPictureEncoder.h"

namespace varnel {
namespace {

using Bytes = std::vector<uint8_t>;

// A folder of archives built for one test, removed afterwards.
class PictureArchives {
public:
    PictureArchives()
    {
        // A random suffix keeps the folders of tests running at the same time apart.
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("varnel-picture-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    // Removes the folder together with every archive written into it.
    ~PictureArchives() { std::filesystem::remove_all(dir_); }

    void add(const std::string& file, const std::string& name, Bytes bytes)
    {
        // Entries are grouped by archive file, so one name may be added to several files to test
        // which copy wins.
        files_[file].push_back(PackEntry{name, std::move(bytes)});
    }

    // Archives reach the disk only here, so every add must come before this call.
    ArchiveSet open()
    {
        for (const auto& [file, entries] : files_) {
            Bytes out;
            // The test expects buildTypedArchive to return false for these entries.
            EXPECT_FALSE(buildTypedArchive(entries, kDefaultTypedNameLength, out));
            std::ofstream(dir_ / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        }
        ArchiveSet set;
        set.openTypedArchives("NULL", AlternativeDirCounts{}, dir_.string());
        return set;
    }

private:
    std::filesystem::path dir_;
    std::map<std::string, std::vector<PackEntry>> files_;
};

// A surface of one repeated byte, so the first pixel alone tells which archive's copy was loaded.
Surface flat(int w, int h, uint8_t value)
{
    Surface s(w, h);
    std::fill(s.pixels.begin(), s.pixels.end(), value);
    return s;
}

// The encoder's result is dereferenced without a check, so encoding these small surfaces must
// succeed.
Bytes packed(const Surface& s) { return *EncodePackedPicture(s, 0); }

TEST(Picture, LookupOrderAndCase)
{
    PictureArchives a;
    a.add("vn_gra.vrl", "BG01", packed(flat(4, 2, 10)));
    a.add("vn_gra3.vrl", "BG01", packed(flat(4, 2, 30)));
    a.add("vn_gra.vrl", "BG02", packed(flat(3, 3, 11)));
    a.add("vn_gra2.vrl", "BG02", packed(flat(3, 3, 22)));
    a.add("vn_gra3.vrl", "EV01", packed(flat(2, 2, 33)));
    a.add("vn_gjp.vrl", "EV01", test::greyJpegOf(16, 8, 128));
    a.add("vn_gra.vrl", "ONLYONE", packed(flat(5, 1, 1)));
    const ArchiveSet set = a.open();

    struct Case {
        const char* name;
        int width, height;
        uint8_t first;
    };
    // Expected winners: BG01 comes from vn_gra3 (30) over vn_gra, and BG02 from vn_gra2 (22) over
    // vn_gra. EV01 is the 16 x 8 JPEG of vn_gjp, not vn_gra3's packed copy. Lower-case and
    // mixed-case names reach the upper-case entries.
    for (const Case& c : {Case{"BG01", 4, 2, 30}, Case{"bg01", 4, 2, 30}, Case{"Bg02", 3, 3, 22},
                          Case{"ev01", 16, 8, 128}, Case{"onlyone", 5, 1, 1}}) {
        // The 800 x 600 starting size shows that a load replaces the target's dimensions with the
        // picture's.
        Surface target(800, 600);
        ASSERT_TRUE(PictureExists(set, c.name)) << c.name;
        ASSERT_TRUE(LoadPicture(set, c.name, target)) << c.name;
        EXPECT_EQ(target.width, c.width) << c.name;
        EXPECT_EQ(target.height, c.height) << c.name;
        // A tolerance of one allows for rounding in the JPEG decode of grey 128.
        EXPECT_NEAR(target.at(0, 0)[0], c.first, 1) << c.name;
    }
}

TEST(Picture, MissingOrDamagedLeavesTheTargetAlone)
{
    PictureArchives a;
    a.add("vn_gra.vrl", "BROKEN", Bytes{1, 2, 3});
    a.add("vn_gra.vrl", "GOOD", packed(flat(2, 2, 9)));
    a.add("vn_gra2.vrl", "GOOD", Bytes(40, 0xEE));  // the winner is damaged: no fallback
    a.add("vn_gjp.vrl", "BADJPEG", Bytes(50, 0x42));
    const ArchiveSet set = a.open();
    const Surface original = test::randomSurface(7, 5, 1);
    // Besides absent and damaged names, a name with an extension and the empty name must also
    // fail.
    for (const char* name : {"NOSUCH", "BG01.PNG", "BROKEN", "GOOD", "BADJPEG", ""}) {
        Surface target = original;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadPicture(set, name, target)) << name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(target.width, 7);
        EXPECT_EQ(target.height, 5);
        EXPECT_EQ(target.pixels, original.pixels) << name;
        // Damaged entries still count as present, and that is what selects one expected error line
        // instead of none.
        const bool present = PictureExists(set, name);
        // Damaged entries say so on one line; absent names are an ordinary outcome.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), present ? 1 : 0) << name << ": " << err;
    }
    EXPECT_FALSE(PictureExists(set, "NOSUCH"));
}

TEST(Picture, NoArchivesAtAll)
{
    // A set with no archives opened: both calls just report absence.
    ArchiveSet empty;
    Surface target(3, 3);
    EXPECT_FALSE(PictureExists(empty, "BG01"));
    EXPECT_FALSE(LoadPicture(empty, "BG01", target));
    EXPECT_EQ(target.width, 3);
}

}  // namespace
}  // namespace varnel
