#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/OggSound.h"
#include "audio/OpusSound.h"
#include "common/TestFixtures.h"
#include "tests/audio/DamagedOgg.h"
#include "tests/audio/ZereBuilder.h"

using namespace varnel;
using namespace varnel::test;

namespace {

bool haveOpusdec() { return std::system("opusdec --version >/dev/null 2>&1") == 0; }

// The samples opusdec makes of a fixture: raw 16-bit PCM at 48 kHz, undithered (the
// engine does not dither either), with the stream's own channel count.
std::vector<uint8_t> opusdecSamples(const std::string& fixture)
{
    const std::filesystem::path out =
        std::filesystem::path(testing::TempDir()) / ("opusdec-" + std::filesystem::path(fixture).stem().string() + ".raw");
    const std::string command = "opusdec --quiet --rate 48000 --no-dither '" +
                                (std::filesystem::path(VARNEL_TEST_FIXTURES) / fixture).string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    auto bytes = fileBytes(out);
    std::filesystem::remove(out);
    return bytes;
}

}  // namespace

// Both sides run the same libopus float decoder; they differ only in turning its float
// samples into 16-bit ones, where a value half-way between two steps may round either
// way. One step is therefore the whole tolerance.
TEST(OpusSound, DecodesLikeOpusdec)
{
    if (!haveOpusdec()) GTEST_SKIP() << "opusdec is not installed (scripts/install-deps.sh installs opus-tools)";
    struct Case {
        const char* fixture;
        uint16_t channels;
    };
    for (const Case c : {Case{"audio/tone_mono.opus", 1}, Case{"audio/tone_stereo.opus", 2}}) {
        SCOPED_TRACE(c.fixture);
        const auto reference = opusdecSamples(c.fixture);
        ASSERT_FALSE(reference.empty());
        const auto pcm = decodeOpusEntry(fixtureBytes(c.fixture));
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->format.channels, c.channels);
        EXPECT_EQ(pcm->format.rate, 48000u);
        // The engine plays what the tail trim leaves of the same samples.
        EXPECT_EQ(pcm->data.size(), oggTrimmedLength(reference) - oggTrimmedLength(reference) % (2u * c.channels));
        const auto ours = samplesOf(pcm->data);
        const auto theirs = samplesOf(reference);
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 1);
    }
}

TEST(OpusSound, FixturesHaveTheirLengthAndTrim)
{
    // Mono: 0.4 s of tone and 0.4 s of silence, 38 400 frames at 48 kHz. Opus decodes
    // silence as faint noise of a step or two, so the cut takes only the zeros at the
    // very end; never more than half, and the tone stays.
    const auto mono = decodeOggEntry(fixtureBytes("audio/tone_mono.opus"));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->format.rate, kOpusRate);
    EXPECT_LE(mono->data.size(), 38400u * 2 - 4);
    EXPECT_GE(mono->data.size(), 38400u);
    const auto s = samplesOf(mono->data);
    int tonePeak = 0, silencePeak = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        int& peak = i < 19200 ? tonePeak : silencePeak;
        peak = std::max(peak, std::abs(int{s[i]}));
    }
    EXPECT_GT(tonePeak, 12000);
    EXPECT_LT(tonePeak, 20000);
    EXPECT_LT(silencePeak, 1000);
    // Stereo: 0.3 s ending loud, 14 400 frames: only the last four bytes go.
    const auto stereo = decodeOggEntry(fixtureBytes("audio/tone_stereo.opus"));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->format.channels, 2);
    EXPECT_EQ(stereo->data.size(), 14400u * 4 - 4);
}

TEST(OpusSound, TellsOpusFromVorbis)
{
    EXPECT_TRUE(isOpusEntry(fixtureBytes("audio/tone_mono.opus")));
    EXPECT_FALSE(isOpusEntry(fixtureBytes("audio/tone_mono.ogg")));
    EXPECT_FALSE(isOpusEntry({}));
    // The Vorbis path still reads Vorbis at its own rate.
    const auto vorbis = decodeOggEntry(fixtureBytes("audio/tone_mono.ogg"));
    ASSERT_TRUE(vorbis);
    EXPECT_EQ(vorbis->format.rate, 22050u);
}

TEST(OpusSound, DamagedEntriesPlayNothingOrWhatDecoded)
{
    const auto good = fixtureBytes("audio/tone_stereo.opus");
    ASSERT_FALSE(good.empty());
    EXPECT_FALSE(decodeOpusEntry({}));
    EXPECT_FALSE(decodeOpusEntry(std::vector<uint8_t>(5000, 0x4F)));
    EXPECT_FALSE(decodeOpusEntry(std::span(good.data(), 40)));  // the identification header cut short
    // Cut in the middle of the audio: what decodes before the cut is played.
    const auto half = decodeOpusEntry(std::span(good.data(), good.size() / 2));
    if (half)
        EXPECT_LT(half->data.size(), 14400u * 4);
    // Bytes flipped all over the audio pages: no crash, whatever comes out is whole frames.
    expectFlippedStereoDecodesToWholeFrames(good, 200);
    // A forged channel count of 3 in the identification header (byte 9 of the packet,
    // after the 28-byte page header): not played, like Vorbis beyond stereo.
    auto wide = good;
    ASSERT_EQ(std::string(wide.begin() + 28, wide.begin() + 36), "OpusHead");
    wide[28 + 9] = 3;
    EXPECT_FALSE(decodeOpusEntry(wide));
}
