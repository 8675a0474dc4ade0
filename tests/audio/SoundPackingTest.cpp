/*
 * Tests the packing helpers that move sounds between WAV files and ZERE entries in both codings,
 * plus the refusal paths of those helpers, the Ogg check and the loop-start text parser. The
 * helpers return a value that tests false on success and true on refusal, which is why successful
 * calls sit under ASSERT_FALSE. A success case converts a WAV to a ZERE entry, reads the entry's
 * header back, then converts the entry back to WAV and parses it.
 */
#include <gtest/gtest.h>

#include "audio/SoundPacking.h"
#include "audio/Wav.h"
#include "audio/Zere.h"
#include "common/TestFixtures.h"

using namespace varnel;

namespace {

// Builds a 22050 Hz WAV of the given shape whose samples follow (i * 97) % 3000, so every value
// lies in 0..2999. Its data is frames * 2 * channels bytes.
std::vector<uint8_t> wavOf(int channels, size_t frames)
{
    PcmBuffer p;
    p.format = PcmFormat{static_cast<uint16_t>(channels), 22050};
    p.data.resize(frames * 2 * static_cast<size_t>(channels));
    for (size_t i = 0; i < p.data.size() / 2; ++i)
        storeSample(p.data.data() + 2 * i, static_cast<int16_t>((i * 97) % 3000));
    return writeWav(p);
}

}  // namespace

TEST(SoundPacking, WavToZereAndBackInBothCodings)
{
    for (int channels : {1, 2}) {
        for (ZereCoding coding : {ZereCoding::Effect, ZereCoding::Music}) {
            const auto wav = wavOf(channels, 500);
            std::vector<uint8_t> entry;
            // A loop start only means something for music, so effects get 0. The header keeps it
            // in samples rather than frames: 123 frames of stereo is stored as 246.
            ASSERT_FALSE(wavToZere(wav, coding, coding == ZereCoding::Music ? 123 : 0, entry));
            EXPECT_EQ(guessZereCoding(entry), coding);
            const auto header = parseZereHeader(entry);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->format.channels, channels);
            EXPECT_EQ(header->pcmSize, 500u * 2 * static_cast<unsigned>(channels));
            if (coding == ZereCoding::Music)
                EXPECT_EQ(header->loopStart, 123u * static_cast<unsigned>(channels));
            std::vector<uint8_t> back;
            ASSERT_FALSE(zereToWav(entry, coding, back));
            const auto parsed = parseWav(back);
            ASSERT_TRUE(parsed.pcm);
            EXPECT_EQ(parsed.pcm->data.size(), 500u * 2 * static_cast<unsigned>(channels));
            EXPECT_EQ(parsed.pcm->format.rate, 22050u);
        }
    }
}

TEST(SoundPacking, Refusals)
{
    std::vector<uint8_t> out;
    // 100 zero bytes are not a WAV at all.
    EXPECT_TRUE(wavToZere(std::vector<uint8_t>(100, 0), ZereCoding::Effect, 0, out));
    // A 10-frame WAV refuses a loop start of 10 and accepts 9, so the loop start must fall inside
    // the frames.
    EXPECT_TRUE(wavToZere(wavOf(1, 10), ZereCoding::Music, 10, out));  // loop start at the end
    EXPECT_FALSE(wavToZere(wavOf(1, 10), ZereCoding::Music, 9, out));
    // 48 zero bytes have a header's length but no signature.
    EXPECT_TRUE(zereToWav(std::vector<uint8_t>(48, 0), ZereCoding::Effect, out));
    EXPECT_TRUE(checkOggSound(std::vector<uint8_t>(300, 7)));
    EXPECT_FALSE(checkOggSound(test::fixtureBytes("audio/tone_mono.ogg")));
}

TEST(SoundPacking, LoopStartText)
{
    EXPECT_EQ(parseLoopStart("22050"), 22050u);
    EXPECT_EQ(parseLoopStart("  0\n"), 0u);
    EXPECT_EQ(parseLoopStart("4294967295\r\n"), 4294967295u);
    // Surrounding whitespace is accepted, but these are refused: empty or blank text, a sign,
    // trailing letters, an inner space, 2^32 and larger, and a hex prefix.
    for (const char* bad : {"", " ", "-1", "12a", "1 2", "4294967296", "0x10", "99999999999"})
        EXPECT_FALSE(parseLoopStart(bad)) << bad;
}
