// vrltool anim and anim-list.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "audio/Zere.h"
#include "common/TestGame.h"
#include "common/TestJpeg.h"
#include "data/ContentPacking.h"
#include "graphics/AnimationEntry.h"
#include "graphics/Canvas.h"
#include "graphics/JpegPicture.h"
#include "graphics/PngFile.h"

namespace varnel::test {
namespace {

// Result of one tool run. exitCode stays -1 when the pipe cannot be opened or the tool did not
// exit normally.
struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun vrltool(const std::string& args)
{
    // The binary path is single-quoted for the shell, callers quote their own arguments, and 2>&1
    // brings error messages into out as well.
    const std::string command = "'" + std::string(VARNEL_BINARY_DIR) + "/vrltool' " + args + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 16-bit mono PCM at 22 050 Hz: a short rising ramp.
std::vector<uint8_t> wavOf(int samples)
{
    auto le = [](std::vector<uint8_t>& out, uint32_t v, int n) {
        for (int k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    std::vector<uint8_t> w{'R', 'I', 'F', 'F'};
    // RIFF size: the 36 header bytes that follow this field plus 2 bytes per sample.
    le(w, static_cast<uint32_t>(36 + 2 * samples), 4);
    for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<uint8_t>(c));
    le(w, 16, 4);
    // Format 1 (PCM), one channel, 22050 Hz, 44100 bytes per second, 2-byte blocks, 16 bits per
    // sample.
    le(w, 1, 2);
    le(w, 1, 2);
    le(w, 22050, 4);
    le(w, 44100, 4);
    le(w, 2, 2);
    le(w, 16, 2);
    for (char c : std::string("data")) w.push_back(static_cast<uint8_t>(c));
    le(w, static_cast<uint32_t>(2 * samples), 4);
    // Sample i is the low 16 bits of i x 20.
    for (int i = 0; i < samples; ++i) le(w, static_cast<uint32_t>(static_cast<uint16_t>(i * 20)), 2);
    return w;
}

TEST(AnimationTool, BuildsAnEntryFromFramesAndSoundAndListsIt)
{
    TempDir dir("anim-tool");
    const auto frames = dir.path() / "frames";
    std::filesystem::create_directories(frames);
    for (int k = 0; k < 3; ++k)
        writeBytes(frames / ("f" + std::to_string(k) + ".jpg"), jpegOf(16, 12, static_cast<uint8_t>(60 * k), 0, 0));
    // notes.txt is neither .jpg nor .png, so the tool must pass it over: four frames are expected,
    // not five.
    writeBytes(frames / "notes.txt", {'x'});
    // A PNG frame is coded as JPEG on the way in.
    Surface png(16, 12);
    FillRect(png, Rect{0, 0, 16, 12}, packColour(0, 200, 0));
    ASSERT_TRUE(writePng(png, (frames / "f3.png").string()));
    writeBytes(dir.path() / "s.wav", wavOf(2000));
    const auto out = dir.path() / "WAVE.entry";
    const ToolRun built = vrltool("anim '" + frames.string() + "' '" + out.string() + "' --interval 40 --sound '" +
                                  (dir.path() / "s.wav").string() + "'");
    ASSERT_EQ(built.exitCode, 0) << built.out;
    std::vector<uint8_t> bytes;
    // The read returns a value only on failure, so none may come back here.
    ASSERT_FALSE(readWholeFile(out, bytes).has_value());
    std::string problem;
    const auto entry = ParseAnimationEntry(bytes, problem);
    ASSERT_TRUE(entry.has_value()) << problem;
    ASSERT_EQ(entry->frames.size(), 4u);
    Surface last;
    ASSERT_TRUE(DecodeJpegPicture(FrameData(bytes, entry->frames[3]), last).ok());
    // Green channel of the PNG frame after its JPEG coding, allowed 3 off for the lossy step.
    EXPECT_NEAR(last.at(8, 6)[1], 200, 3);
    EXPECT_EQ(entry->interval, 40u);
    EXPECT_EQ(entry->width, 16u);
    EXPECT_EQ(entry->height, 12u);
    ASSERT_GT(entry->soundSize, 0u);
    // The sound bytes sit inside the entry at soundOffset and must decode as music on their own.
    const auto pcm = decodeMusicWhole(std::span<const uint8_t>(bytes).subspan(entry->soundOffset, entry->soundSize), 0);
    ASSERT_TRUE(pcm.has_value());

    const ToolRun listed = vrltool("anim-list '" + out.string() + "'");
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find("frames 4, interval 40 ms, frame size 16 x 12"), std::string::npos) << listed.out;
    // One row of the frame table as anim-list lays it out, column spacing included.
    EXPECT_NE(listed.out.find("     2     0      0      0"), std::string::npos) << listed.out;
}

TEST(AnimationTool, BadInputGetsAClearErrorAndNoEntry)
{
    TempDir dir("anim-tool-bad");
    const auto empty = dir.path() / "empty";
    std::filesystem::create_directories(empty);
    const auto broken = dir.path() / "broken";
    std::filesystem::create_directories(broken);
    writeBytes(broken / "f0.jpg", {0xFF, 0xD8, 0x00});
    writeBytes(dir.path() / "short.entry", {1, 0, 0, 0});
    const auto out = (dir.path() / "x.entry").string();
    // Each case gives an exit code, 1 for bad input and 2 for a usage error, and a phrase the
    // output must hold. The zero interval is refused with its own message even though its frame
    // folder is also empty.
    const struct {
        std::string args;
        int code;
        const char* says;
    } cases[] = {
        {"anim '" + empty.string() + "' '" + out + "'", 1, "no .jpg or .png frames"},
        {"anim '" + broken.string() + "' '" + out + "'", 1, "f0.jpg"},
        {"anim '" + empty.string() + "' '" + out + "' --interval 0", 1, "--interval"},
        {"anim '" + empty.string() + "'", 2, "usage"},
        {"anim-list '" + (dir.path() / "short.entry").string() + "'", 1, "shorter than its header"},
    };
    for (const auto& c : cases) {
        const ToolRun r = vrltool(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    // No failed run may leave the output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace varnel::test
