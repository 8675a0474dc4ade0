#include <gtest/gtest.h>

#include "audio/OggSound.h"
#include "common/TestFixtures.h"
#include "tests/audio/DamagedOgg.h"
#include "tests/audio/ZereBuilder.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Sign changes per second of one channel: twice the frequency of a pure tone.
double crossingsPerSecond(const std::vector<int16_t>& s, int channels, int ch, uint32_t rate, size_t frames)
{
    int count = 0;
    for (size_t f = 1; f < frames; ++f) {
        const int a = s[(f - 1) * static_cast<size_t>(channels) + static_cast<size_t>(ch)];
        const int b = s[f * static_cast<size_t>(channels) + static_cast<size_t>(ch)];
        if ((a < 0) != (b < 0))
            ++count;
    }
    return count * static_cast<double>(rate) / static_cast<double>(frames);
}

}  // namespace

TEST(OggSound, DecodesMonoFixtureAndTrimsItsSilentTail)
{
    const auto bytes = fixtureBytes("audio/tone_mono.ogg");
    ASSERT_FALSE(bytes.empty());
    const auto pcm = decodeOggEntry(bytes);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format.channels, 1);
    EXPECT_EQ(pcm->format.rate, 22050u);
    // 0.8 s were encoded (17 640 frames); the quiet second half may be cut, but never
    // below half of it, and the tone part stays.
    const size_t full = 17640 * 2;
    EXPECT_LE(pcm->data.size(), full - 4);
    EXPECT_GE(pcm->data.size(), full / 2);
    EXPECT_EQ(pcm->data.size() % 2, 0u);
    const auto s = samplesOf(pcm->data);
    EXPECT_NEAR(crossingsPerSecond(s, 1, 0, 22050, 22050 * 3 / 10), 880.0, 30.0);
    int peak = 0;
    for (size_t i = 0; i < 22050 * 3 / 10; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    EXPECT_GT(peak, 12000);
    EXPECT_LT(peak, 20000);
}

TEST(OggSound, DecodesStereoFixtureThatEndsLoud)
{
    const auto pcm = decodeOggEntry(fixtureBytes("audio/tone_stereo.ogg"));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->format.channels, 2);
    EXPECT_EQ(pcm->format.rate, 44100u);
    // 13 230 frames; a loud ending loses only its last four bytes.
    EXPECT_EQ(pcm->data.size(), 13230u * 4 - 4);
    const auto s = samplesOf(pcm->data);
    EXPECT_NEAR(crossingsPerSecond(s, 2, 0, 44100, 12000), 880.0, 30.0);
    EXPECT_NEAR(crossingsPerSecond(s, 2, 1, 44100, 12000), 1320.0, 30.0);
}

TEST(OggSound, TrimRule)
{
    struct Case {
        const char* name;
        size_t size;
        size_t loudUntil;  // bytes before this are non-zero, the rest zero
        size_t expected;
    };
    const Case cases[] = {
        {"short and silent is kept whole", 30000, 0, 30000},
        {"short with a silent tail is kept whole", 20000, 100, 20000},
        {"long and loud loses four bytes", 30004, 30004, 30000},
        {"cut before the last loud group", 40000, 25000, 24996},
        {"loud group ending exactly on a boundary", 40000, 25004, 25000},
        {"silent from the middle: half", 40000, 10000, 20000},
        {"silent throughout: half", 40000, 0, 20000},
        {"mono-sized block", 30002, 30000, 29998},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pcm(c.size, 0);
        std::fill(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(c.loudUntil), uint8_t{0x11});
        EXPECT_EQ(oggTrimmedLength(pcm), c.expected) << c.name;
    }
}

TEST(OggSound, DamagedEntriesPlayNothingOrWhatDecoded)
{
    const auto good = fixtureBytes("audio/tone_stereo.ogg");
    EXPECT_FALSE(decodeOggEntry({}));
    EXPECT_FALSE(decodeOggEntry(std::vector<uint8_t>(5000, 0x4F)));
    EXPECT_FALSE(decodeOggEntry(std::span(good.data(), 100)));  // headers cut short
    // Cut in the middle of the audio: what decodes before the cut is played.
    const auto half = decodeOggEntry(std::span(good.data(), good.size() / 2));
    if (half)
        EXPECT_LT(half->data.size(), 13230u * 4);
    // Bytes flipped all over the audio pages: no crash, whatever comes out is whole frames.
    expectFlippedStereoDecodesToWholeFrames(good, 400);
}
