// The content tool's picture commands and build step, end to end: source pictures in,
// archives out, then loaded back through the engine's own lookup.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "SurfaceTestUtil.h"
#include "common/TestFixtures.h"
#include "common/TestJpeg.h"
#include "data/Archive.h"
#include "graphics/JpegPicture.h"
#include "graphics/PackedPicture.h"
#include "graphics/Picture.h"
#include "graphics/PngFile.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// The tool binary is expected in the build directory given by VARNEL_BINARY_DIR.
fs::path toolPath() { return fs::path(VARNEL_BINARY_DIR) / "vrltool"; }

// Runs the tool through the shell with its error output discarded. It returns the exit code, or -1
// when the process did not exit normally, such as on a signal. Arguments are passed as written, so
// paths must already be quoted with q.
int runTool(const std::string& args)
{
    const std::string command = toolPath().string() + " " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PictureTool : public ::testing::Test {
protected:
    // Each test gets a source tree with a pictures folder and a scripts folder holding a one-line
    // main.txt.
    void SetUp() override
    {
        // Tests are skipped, not failed, when the tool was not built.
        if (!fs::exists(toolPath()))
            GTEST_SKIP() << "vrltool is not built in this configuration";
        dir_ = fs::temp_directory_path() / ("varnel-picture-tool-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "src" / "pictures");
        fs::create_directories(dir_ / "src" / "scripts");
        std::ofstream(dir_ / "src" / "scripts" / "main.txt") << "text\n";
    }
    void TearDown() override
    {
        // dir_ stays empty when SetUp skipped before setting it, so nothing is removed in that
        // case.
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    // Single quotes keep a path with spaces together as one shell argument.
    std::string q(const fs::path& p) const { return "'" + p.string() + "'"; }

    fs::path dir_;
};

// Compares only the width * 3 pixel bytes of each row, so any difference in row padding does not
// matter.
bool samePixels(const Surface& a, const Surface& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        if (!std::equal(a.row(y), a.row(y) + a.width * 3, b.row(y)))
            return false;
    return true;
}

// A PNG packed by the tool must decode to exactly the same pixels, both in process and back
// through picture-decode.
TEST_F(PictureTool, PackAndUnpackAreExact)
{
    const Surface original = test::randomSurface(45, 17, 3);
    ASSERT_TRUE(writePng(original, (dir_ / "in.png").string()));
    ASSERT_EQ(runTool("picture " + q(dir_ / "in.png") + " " + q(dir_ / "in.entry")), 0);
    Surface decoded;
    ASSERT_TRUE(DecodePackedPicture(test::fileBytes(dir_ / "in.entry"), decoded));
    EXPECT_TRUE(samePixels(decoded, original));
    ASSERT_EQ(runTool("picture-decode " + q(dir_ / "in.entry") + " " + q(dir_ / "out.png")), 0);
    Surface back;
    ASSERT_TRUE(readPng((dir_ / "out.png").string(), back));
    EXPECT_TRUE(samePixels(back, original));

    // Exit codes: 2 when the output argument is missing, and 1 when the input file is absent or,
    // for picture-decode, is not a packed entry.
    EXPECT_EQ(runTool("picture " + q(dir_ / "in.png")), 2);
    EXPECT_EQ(runTool("picture " + q(dir_ / "missing.png") + " " + q(dir_ / "x.entry")), 1);
    EXPECT_EQ(runTool("picture-decode " + q(dir_ / "in.png") + " " + q(dir_ / "x.png")), 1);
}

TEST_F(PictureTool, BuildGamePutsPicturesInTheirArchives)
{
    const Surface bg = test::randomSurface(40, 30, 5);
    // The lower-case file name bg01 is later found by the name BG01.
    ASSERT_TRUE(writePng(bg, (dir_ / "src" / "pictures" / "bg01.png").string()));
    // A JPEG made by the codec, stored unchanged.
    const std::vector<uint8_t> jpeg = test::greyJpegOf(16, 16, 99);
    std::ofstream(dir_ / "src" / "pictures" / "EV01.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    ASSERT_EQ(runTool("build-game " + q(dir_ / "src") + " " + q(dir_ / "out")), 0);

    ArchiveSet set;
    // The output folder is opened the same way as in the lookup tests, through openTypedArchives.
    set.openTypedArchives("NULL", AlternativeDirCounts{}, (dir_ / "out").string());
    Surface loaded;
    ASSERT_TRUE(LoadPicture(set, "BG01", loaded));
    EXPECT_TRUE(samePixels(loaded, bg));
    // EV01.jpg is looked up as ev01 and must decode exactly as the source JPEG does when decoded
    // directly.
    ASSERT_TRUE(LoadPicture(set, "ev01", loaded));
    Surface direct;
    ASSERT_TRUE(DecodeJpegPicture(jpeg, direct));
    EXPECT_TRUE(samePixels(loaded, direct));
    // The JPEG entry sits in the Gjp archive, and its stored bytes equal the source file byte for
    // byte.
    const auto where = set.find({ArchiveId::Gjp}, "EV01");
    ASSERT_TRUE(where);
    EXPECT_EQ(set.read(*where), jpeg);

    // A damaged JPEG stops the build.
    std::ofstream(dir_ / "src" / "pictures" / "BAD.jpg") << "not a picture";
    // A fresh output folder, out2, keeps the first build's archives apart; this build must exit
    // with 1.
    EXPECT_EQ(runTool("build-game " + q(dir_ / "src") + " " + q(dir_ / "out2")), 1);
}

}  // namespace
}  // namespace varnel
