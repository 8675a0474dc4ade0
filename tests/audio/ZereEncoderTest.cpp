/*
 * Checks the ZERE encoder by decoding what it writes. For effects and music, each decoded sample
 * must be as close to the input as the best single code reachable from the decoder's previous
 * value. The file also covers how the music multiplier is chosen, replay of the loop section when
 * streaming, WAV writing and parsing, and that music codes equal an exhaustive search. The helpers
 * build PCM buffers from interleaved samples and make seeded test signals. Others split out one
 * channel and reproduce the decoder's 16-bit wraparound.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/Wav.h"
#include "audio/Zere.h"
#include "audio/ZereEncoder.h"
#include "tests/audio/FakeSoundDevice.h"
#include "tests/audio/ZereBuilder.h"

using namespace varnel;
using namespace varnel::test;

namespace {

PcmBuffer makePcm(int channels, uint32_t rate, const std::vector<int16_t>& interleaved)
{
    PcmBuffer p;
    p.format = PcmFormat{static_cast<uint16_t>(channels), rate};
    p.data.resize(interleaved.size() * 2);
    for (size_t i = 0; i < interleaved.size(); ++i)
        storeSample(p.data.data() + 2 * i, interleaved[i]);
    return p;
}

// The same seed always gives the same signal, so a failing sample can be reproduced. Two sines of
// amplitude 12000 and 9000 plus noise in -1000..1000 can exceed 16 bits, hence the clamp. Every
// 97th sample is forced to an extreme to test large jumps.
std::vector<int16_t> testSignal(size_t n, uint32_t seed)
{
    std::vector<int16_t> x(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double tone = 12000.0 * std::sin(static_cast<double>(i) * 0.07) + 9000.0 * std::sin(static_cast<double>(i) * 0.9);
        const int noise = static_cast<int>((seed >> 16) % 2001) - 1000;
        int v = static_cast<int>(tone) + noise;
        if (i % 97 == 50)
            v = (i % 2) ? 32767 : -32768;  // sudden jumps to the extremes
        x[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
    return x;
}

// Picks every channels-th sample starting at ch: for stereo, ch 1 gives indices 1, 3, 5 and so on.
std::vector<int16_t> channel(const std::vector<int16_t>& interleaved, int channels, int ch)
{
    std::vector<int16_t> out;
    for (size_t i = static_cast<size_t>(ch); i < interleaved.size(); i += static_cast<size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}

// Keeps the low 16 bits as a signed value, as the decoder does: wrap(40000) is -25536.
int16_t wrap(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// Each decoded effect sample is as close to the input as any one-byte code could get
// from the decoder's previous value (silence at code K - 300).
void expectEffectQuantisation(const std::vector<int16_t>& x, const std::vector<int16_t>& y)
{
    ASSERT_EQ(x.size(), y.size());
    if (x.empty())
        return;
    EXPECT_EQ(y[0], x[0]);
    // There is one code per sample after the first, so k is the last code index. The code at index
    // k - 300 starts from silence, which is why prev becomes 0 there.
    const int64_t k = static_cast<int64_t>(x.size()) - 1;
    for (size_t i = 1; i < x.size(); ++i) {
        const int16_t prev = (static_cast<int64_t>(i) - 1 == k - 300) ? int16_t{0} : y[i - 1];
        int best = 1 << 30;
        for (int v = 0; v < 128; ++v) {
            // Codes 64..127 jump to v * 1024 wrapped: 64 gives 0 and 96 gives -32768. Lower codes
            // add a table step to prev.
            const int16_t value = v >= 64 ? wrap(v * 1024) : wrap(prev + zereEffectTable()[static_cast<size_t>(v)]);
            best = std::min(best, std::abs(x[i] - value));
        }
        // Equality, not merely "at most", so the encoder must always reach the best one-byte
        // error.
        ASSERT_EQ(std::abs(x[i] - y[i]), best) << "sample " << i;
    }
}

void expectMusicQuantisation(const std::vector<int16_t>& x, const std::vector<int16_t>& y, int mult)
{
    ASSERT_EQ(x.size(), y.size());
    int16_t prev = 0;
    // prev follows the decoded y, not x, so each sample is judged from the value the decoder
    // really had.
    for (size_t i = 0; i < x.size(); ++i) {
        int best = 1 << 30;
        for (int b = 0; b < 256; ++b) {
            const int16_t value = b >= 128 ? wrap(b * 512) : wrap(prev + mult * zereMusicTable()[static_cast<size_t>(b)]);
            best = std::min(best, std::abs(x[i] - value));
        }
        ASSERT_EQ(std::abs(x[i] - y[i]), best) << "sample " << i;
        prev = y[i];
    }
}

}  // namespace

TEST(ZereEncoder, EffectRoundTripIsTheClosestCodeEachSample)
{
    for (int channels : {1, 2}) {
        // The frame counts around 300 cover the silence reset. 299 frames have no reset, 301
        // frames reset before the first code, and 302 frames reset at code 1.
        for (size_t frames : {size_t{0}, size_t{1}, size_t{2}, size_t{299}, size_t{300}, size_t{301}, size_t{302}, size_t{1500}}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            const auto x = testSignal(frames * static_cast<size_t>(channels), static_cast<uint32_t>(frames));
            const auto entry = encodeZereEffect(makePcm(channels, 22050, x));
            const auto pcm = decodeEffect(entry);
            ASSERT_TRUE(pcm);
            EXPECT_EQ(pcm->format.channels, channels);
            EXPECT_EQ(pcm->format.rate, 22050u);
            const auto y = samplesOf(pcm->data);
            ASSERT_EQ(y.size(), x.size());
            for (int ch = 0; ch < channels; ++ch)
                expectEffectQuantisation(channel(x, channels, ch), channel(y, channels, ch));
        }
    }
}

TEST(ZereEncoder, EffectIsLosslessOnTableSteps)
{
    // Steps taken from the table, jumps to multiples of 1024 in range, and a last 300
    // samples that start from silence: all exactly representable.
    std::vector<int16_t> x = {500};
    for (int i = 0; i < 400; ++i) {
        const int16_t prev = (static_cast<int>(x.size()) - 1 == 600 - 300) ? int16_t{0} : x.back();
        x.push_back(wrap(prev + zereEffectTable()[static_cast<size_t>((i * 7) % 64)]));
    }
    while (x.size() < 601) {
        const int16_t prev = (static_cast<int>(x.size()) - 1 == 600 - 300) ? int16_t{0} : x.back();
        // Every 50th sample jumps to -32768, the jump for code 96; the others step by +4, which is
        // in the table.
        x.push_back(x.size() % 50 == 0 ? int16_t{-32768} : wrap(prev + 4));
    }
    const auto pcm = decodeEffect(encodeZereEffect(makePcm(1, 11025, x)));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(samplesOf(pcm->data), x);
}

TEST(ZereEncoder, MusicRoundTripIsTheClosestCodeEachSample)
{
    for (int channels : {1, 2}) {
        for (uint8_t mult : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
            const auto x = testSignal(2000 * static_cast<size_t>(channels), 3);
            const auto pcmIn = makePcm(channels, 8000, x);
            const auto entry = encodeZereMusic(pcmIn, 0, mult);
            // A multiplier of 0 asks the encoder to choose one, so the expected byte comes from
            // chooseMusicMultiplier. Byte 5 is the header's multiplier.
            const int used = mult ? mult : chooseMusicMultiplier(pcmIn);
            EXPECT_EQ(entry[5], used);
            // State 0 decodes sound; state 2 would give silence.
            const auto pcm = decodeMusicWhole(entry, 0);
            ASSERT_TRUE(pcm);
            const auto y = samplesOf(pcm->data);
            for (int ch = 0; ch < channels; ++ch)
                expectMusicQuantisation(channel(x, channels, ch), channel(y, channels, ch), used);
        }
    }
}

TEST(ZereEncoder, MusicMultiplierFollowsTheSteepestStep)
{
    // The results fit ceil(steepest step / 1000), where 1000 is the table's largest step. A step
    // of 1000 gives 1 and 1001 gives 2. Steps are measured within each channel, so the stereo case
    // sees 0 to 20000 and gives 20. A swing of 65535 gives 66.
    EXPECT_EQ(chooseMusicMultiplier(makePcm(1, 8000, {0, 1000, 0})), 1);
    EXPECT_EQ(chooseMusicMultiplier(makePcm(1, 8000, {0, 1001})), 2);
    EXPECT_EQ(chooseMusicMultiplier(makePcm(2, 8000, {0, 0, 5, 20000})), 20);
    EXPECT_EQ(chooseMusicMultiplier(makePcm(1, 8000, {-32768, 32767})), 66);
    // No samples at all still gives a usable multiplier of 1.
    EXPECT_EQ(chooseMusicMultiplier(makePcm(1, 8000, {})), 1);
}

TEST(ZereEncoder, MusicLoopRepeatsTheFirstPassExactly)
{
    // 10 frames per second, 4.3 seconds, loop from frame 17: the stream after the end
    // must replay frames 17.. exactly as decoded the first time.
    for (int channels : {1, 2}) {
        // At 10 frames per second, 43 frames last 4.3 seconds. The eight seconds queued here pass
        // the loop point at least once.
        const size_t frames = 43;
        const auto x = testSignal(frames * static_cast<size_t>(channels), 11);
        const auto entry = encodeZereMusic(makePcm(channels, 10, x), 17);
        const auto whole = decodeMusicWhole(entry, 0);
        ASSERT_TRUE(whole);
        const auto first = samplesOf(whole->data);

        FakeSoundDevice dev;
        ZereStream stream;
        int32_t s057 = 0;
        ASSERT_TRUE(startStream(stream, dev, std::make_unique<MemoryByteSource>(entry), s057, 1.0f));
        // Marks all four first segments as played so the refill queues four more.
        dev.sources[stream.deviceSource].processed = 4;
        refillStream(stream, dev, s057);
        std::vector<int16_t> played;
        for (const auto& buf : dev.allQueued[stream.deviceSource]) {
            const auto s = samplesOf(buf);
            played.insert(played.end(), s.begin(), s.end());
        }
        const size_t c = static_cast<size_t>(channels);
        std::vector<int16_t> want(first);
        while (want.size() < played.size())
            want.insert(want.end(), first.begin() + static_cast<std::ptrdiff_t>(17 * c), first.end());
        want.resize(played.size());
        EXPECT_EQ(played, want) << channels;
    }
}

TEST(Wav, RoundTripAndRefusals)
{
    const auto pcm = makePcm(2, 44100, {1, -2, 300, -32768, 32767, 0});
    const auto bytes = writeWav(pcm);
    // Six samples of 2 bytes after a 44-byte header.
    ASSERT_EQ(bytes.size(), 44u + 12u);
    const auto back = parseWav(bytes);
    ASSERT_TRUE(back.pcm) << back.error;
    EXPECT_EQ(back.pcm->data, pcm.data);
    EXPECT_EQ(back.pcm->format.channels, 2);
    EXPECT_EQ(back.pcm->format.rate, 44100u);

    struct Bad {
        const char* name;
        size_t at;
        uint16_t value;
    };
    // Each entry overwrites one 16-bit field at the standard WAV offsets: the RIFF tag at 0, the
    // format tag at 20, channels at 22 and bits per sample at 34.
    const Bad bad[] = {{"not RIFF", 0, 0x5858}, {"float", 20, 3}, {"8-bit", 34, 8}, {"6 channels", 22, 6}};
    for (const auto& b : bad) {
        auto copy = bytes;
        put16(copy, b.at, b.value);
        const auto r = parseWav(copy);
        EXPECT_FALSE(r.pcm) << b.name;
        EXPECT_FALSE(r.error.empty()) << b.name;
    }
    // A data chunk claiming more than the file holds is cut to whole frames.
    auto cut = bytes;
    // Dropping 3 bytes leaves 9 data bytes. With 4-byte stereo frames that keeps two frames, or 8
    // bytes.
    cut.resize(cut.size() - 3);
    const auto r = parseWav(cut);
    ASSERT_TRUE(r.pcm);
    EXPECT_EQ(r.pcm->data.size(), 8u);
    // 30 bytes cannot hold a whole header.
    EXPECT_FALSE(parseWav(std::span(bytes.data(), 30)).pcm);
}

TEST(ZereEncoder, MusicCodesEqualAFullSearch)
{
    // The encoder's shortcut must pick exactly the code a search of all 256 would pick
    // (closest value, lowest code on ties), near the range ends included.
    auto x = testSignal(3000, 5);
    // Values within 700 of each range end test how the search copes where the jump levels wrap.
    for (size_t i = 0; i < x.size(); i += 13)
        x[i] = static_cast<int16_t>(i % 2 ? 32767 - static_cast<int>(i % 700) : -32768 + static_cast<int>(i % 700));
    // Jump levels are multiples of 512, so these values sit exactly halfway between two of them,
    // which tests the tie rule.
    for (size_t i = 1; i < x.size(); i += 29)
        x[i] = static_cast<int16_t>(256 + 512 * static_cast<int>(i % 40) - 10240);  // halfway between two levels
    // Multipliers up to 255 make steps of up to 255000, far beyond 16 bits, so wrapped values join
    // the search.
    for (uint8_t mult : {uint8_t{1}, uint8_t{7}, uint8_t{40}, uint8_t{255}}) {
        const auto entry = encodeZereMusic(makePcm(1, 8000, x), 0, mult);
        int16_t p = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            int best = 0, bestError = 1 << 30;
            for (int b = 0; b < 256; ++b) {
                const int16_t v = b >= 128 ? wrap(b * 512) : wrap(p + mult * zereMusicTable()[static_cast<size_t>(b)]);
                // The strict comparison keeps the lowest code on ties.
                if (std::abs(x[i] - v) < bestError) {
                    bestError = std::abs(x[i] - v);
                    best = b;
                }
            }
            // Music data starts right after the 48-byte header, one byte per sample here because
            // the signal is mono.
            ASSERT_EQ(entry[48 + i], best) << "multiplier " << int(mult) << " sample " << i;
            // The reference predictor follows the code it chose, like the decoder.
            p = best >= 128 ? wrap(best * 512) : wrap(p + mult * zereMusicTable()[static_cast<size_t>(best)]);
        }
    }
}
