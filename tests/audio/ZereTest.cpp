#include <gtest/gtest.h>

#include <cmath>

#include "audio/Zere.h"
#include "tests/audio/FakeSoundDevice.h"
#include "tests/audio/ZereBuilder.h"

using namespace varnel;
using namespace varnel::test;

namespace {

std::vector<uint8_t> monoEffect(uint32_t pcmSamples, uint32_t codeCount, int16_t first, const std::vector<uint8_t>& codes)
{
    HeaderFields f;
    f.pcmSize = pcmSamples * 2;
    auto e = zereHeader(f);
    const auto block = effectBlock(codeCount, first, codes);
    e.insert(e.end(), block.begin(), block.end());
    return e;
}

std::vector<int16_t> decodeSamples(const std::vector<uint8_t>& entry)
{
    const auto pcm = decodeEffect(entry);
    EXPECT_TRUE(pcm.has_value());
    return pcm ? samplesOf(pcm->data) : std::vector<int16_t>{};
}

// The ramp exactly as the coding defines it, in single precision step by step.
std::vector<int16_t> floatRamp(int16_t s, int16_t t, int n)
{
    const float step = static_cast<float>(t - s) / static_cast<float>(n);
    float acc = static_cast<float>(s);
    std::vector<int16_t> out;
    for (int k = 0; k < n; ++k) {
        acc = acc + step;
        out.push_back(static_cast<int16_t>(static_cast<int32_t>(acc)));
    }
    return out;
}

}  // namespace

TEST(ZereTables, MatchTheirDefinition)
{
    const auto& m = zereMusicTable();
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[7], 15);
    EXPECT_EQ(m[63], 1000);
    EXPECT_EQ(m[64], 0);
    EXPECT_EQ(m[65], -2);
    EXPECT_EQ(m[127], -1000);
    const auto& e = zereEffectTable();
    EXPECT_EQ(e[31], 8000);
    EXPECT_EQ(e[32], 0);
    EXPECT_EQ(e[33], -4);
    EXPECT_EQ(e[63], -8000);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(e[static_cast<size_t>(32 + i)], -e[static_cast<size_t>(i)]);
}

TEST(ZereEffect, OneByteCodes)
{
    struct Case {
        uint8_t code;
        int16_t before;
        int16_t after;
    };
    const Case cases[] = {
        {0x01, 100, 100},                      // v = 0: add 0
        {0x03, 100, 104},                      // v = 1: add 4
        {0x3F, 100, 8100},                     // v = 31: add 8000
        {0x41, 100, 100},                      // v = 32: add -0
        {0x43, 100, 96},                       // v = 33: add -4
        {0x7F, -30000, -30000 - 8000 + 65536}, // v = 63: -8000, wrapping
        {0x3F, 30000, 38000 - 65536},          // +8000 wraps too
        {0x81, 5, 0},                          // v = 64: 65536 truncated
        {0xBF, 5, 31744},                      // v = 95
        {0xC1, 5, -32768},                     // v = 96
        {0xFF, 5, -1024},                      // v = 127
    };
    for (const auto& c : cases) {
        const auto s = decodeSamples(monoEffect(2, 1, c.before, {c.code}));
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0], c.before) << int(c.code);
        EXPECT_EQ(s[1], c.after) << int(c.code);
    }
}

TEST(ZereEffect, RampsAreSinglePrecisionBitExact)
{
    const auto& lengths = zereRampLengths();
    const int16_t starts[] = {0, 7, -32768, 32767, 1234, -5};
    const uint16_t targetBits[] = {0x0010, 0x7FF0, 0x8000, 0xFFF0, 0x1230, 0xA5A0, 0x0000};
    bool floatDiffersFromExact = false;
    for (int16_t s : starts) {
        for (uint16_t tb : targetBits) {
            for (int idx = 0; idx < 8; ++idx) {
                const uint16_t w = static_cast<uint16_t>(tb | (idx << 1));  // even low byte: two-byte code
                const int n = lengths[static_cast<size_t>(idx)];
                const auto out = decodeSamples(
                    monoEffect(static_cast<uint32_t>(1 + n), 1, s, {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}));
                const auto t = static_cast<int16_t>(tb);
                const auto expected = floatRamp(s, t, n);
                ASSERT_EQ(out.size(), static_cast<size_t>(1 + n));
                EXPECT_EQ(out[0], s);
                for (int k = 0; k < n; ++k) {
                    ASSERT_EQ(out[static_cast<size_t>(1 + k)], expected[static_cast<size_t>(k)])
                        << "s=" << s << " t=" << t << " n=" << n << " k=" << k;
                    const double exact = s + (static_cast<double>(t) - s) * (k + 1) / n;
                    if (static_cast<int32_t>(exact) != expected[static_cast<size_t>(k)])
                        floatDiffersFromExact = true;
                }
            }
        }
    }
    // The table includes ramps where single precision lands below the exact value, so
    // a decoder that used wider arithmetic would fail above.
    EXPECT_TRUE(floatDiffersFromExact);
}

TEST(ZereEffect, KnownRampValues)
{
    // 0 -> 16 in three steps of 16/3: 5.33, 10.67, 16.0 -> 5, 10, 16.
    EXPECT_EQ(decodeSamples(monoEffect(4, 1, 0, {0x10, 0x00})), (std::vector<int16_t>{0, 5, 10, 16}));
    // A target equal to the current sample writes n copies of it (n = 4 for index 1).
    EXPECT_EQ(decodeSamples(monoEffect(5, 1, 0x120, {0x22, 0x01})), (std::vector<int16_t>{0x120, 0x120, 0x120, 0x120, 0x120}));
    // After a ramp the sample is the target itself, whatever the ramp's last value.
    EXPECT_EQ(decodeSamples(monoEffect(5, 2, 0, {0x10, 0x00, 0x03})), (std::vector<int16_t>{0, 5, 10, 16, 20}));
}

TEST(ZereEffect, LastThreeHundredCodesStartFromSilence)
{
    // K = 301: code 0 adds 4 to 1000, then at code index 1 (= K - 300) s restarts at 0.
    std::vector<uint8_t> codes(301, 0x03);
    auto s = decodeSamples(monoEffect(302, 301, 1000, codes));
    ASSERT_EQ(s.size(), 302u);
    EXPECT_EQ(s[0], 1000);
    EXPECT_EQ(s[1], 1004);
    EXPECT_EQ(s[2], 4);
    EXPECT_EQ(s[301], 4 * 300);
    // K = 299 never resets.
    codes.assign(299, 0x03);
    s = decodeSamples(monoEffect(300, 299, 1000, codes));
    EXPECT_EQ(s[1], 1004);
    EXPECT_EQ(s[299], 1000 + 4 * 299);
    // K = 300 resets before the very first code.
    codes.assign(300, 0x03);
    s = decodeSamples(monoEffect(301, 300, 1000, codes));
    EXPECT_EQ(s[0], 1000);
    EXPECT_EQ(s[1], 4);
}

TEST(ZereEffect, StereoBlocksInterleave)
{
    HeaderFields f;
    f.channels = 2;
    f.pcmSize = 3 * 4;  // three frames
    auto e = zereHeader(f);
    const auto left = effectBlock(2, 10, {0x03, 0x05});   // 10, 14, 22
    const auto right = effectBlock(1, -10, {0x10, 0x00}); // -10, then ramp -10 -> 16 in 3
    append32(e, static_cast<uint32_t>(left.size()));       // B: the right block is at 56 + B
    e.insert(e.end(), left.begin(), left.end());
    e.insert(e.end(), 4, 0x77);                             // 4 bytes between the blocks
    e.insert(e.end(), right.begin(), right.end());
    const auto s = decodeSamples(e);
    const auto r = floatRamp(-10, 16, 3);
    EXPECT_EQ(s, (std::vector<int16_t>{10, -10, 14, r[0], 22, r[1]}));  // the last right sample is dropped
}

TEST(ZereEffect, BufferHasTheHeaderSize)
{
    // Larger than the codes: the rest stays silent. Smaller: samples beyond are dropped.
    auto s = decodeSamples(monoEffect(5, 1, 300, {0x03}));
    EXPECT_EQ(s, (std::vector<int16_t>{300, 304, 0, 0, 0}));
    s = decodeSamples(monoEffect(1, 1, 300, {0x03}));
    EXPECT_EQ(s, (std::vector<int16_t>{300}));
}

TEST(ZereEffect, DamagedEntriesFailCleanly)
{
    const auto good = monoEffect(2, 1, 1, {0x03});
    auto noSig = good;
    noSig[0] = 'X';
    EXPECT_FALSE(decodeEffect(noSig));
    EXPECT_FALSE(decodeEffect(std::span(good.data(), 47)));
    EXPECT_FALSE(decodeEffect(std::span(good.data(), 57)));  // block without its first sample
    auto threeChannels = good;
    put16(threeChannels, 34, 3);
    EXPECT_FALSE(decodeEffect(threeChannels));

    HeaderFields f;
    f.channels = 2;
    f.pcmSize = 8;
    auto stereo = zereHeader(f);
    append32(stereo, 0xFFFFFFF0u);  // right block far outside the entry
    const auto blk = effectBlock(1, 0, {0x03});
    stereo.insert(stereo.end(), blk.begin(), blk.end());
    EXPECT_FALSE(decodeEffect(stereo));

    // A code count far beyond the bytes present ends the channel at the entry's end.
    auto s = decodeSamples(monoEffect(4, 0xFFFFFFFFu, 1, {0x03, 0x10}));  // the two-byte code is cut
    EXPECT_EQ(s, (std::vector<int16_t>{1, 5, 0, 0}));

    // A forged PCM size is capped by what the codes could ever produce.
    const auto huge = decodeEffect(monoEffect(0x7FFFFFFF, 1, 1, {0x03}));
    ASSERT_TRUE(huge);
    EXPECT_LE(huge->data.size(), 2u * (1 + 128 * 59));
}

TEST(ZereMusic, ByteCodes)
{
    struct Case {
        uint8_t b;
        uint8_t multiplier;
        int16_t before;
        int16_t after;
    };
    const Case cases[] = {
        {0x80, 1, 77, 0},      {0xBF, 1, 77, 32256},   {0xC0, 1, 77, -32768},  {0xFF, 1, 77, -512},
        {0x07, 1, 77, 92},     {0x07, 3, 77, 77 + 45}, {0x47, 2, 77, 77 - 30}, {0x3F, 40, 0, 40000 - 65536},
        {0x40, 9, -3, -3},     {0x7F, 255, 0, static_cast<int16_t>(-255000 % 65536 + 65536 - 65536)},
    };
    for (const auto& c : cases) {
        std::array<int16_t, 2> p = {c.before, 0};
        uint8_t out[2];
        decodeMusicFrames(&c.b, 1, 1, c.multiplier, p, 0, out);
        EXPECT_EQ(p[0], c.after) << int(c.b);
        EXPECT_EQ(loadSample(out), c.after) << int(c.b);
        decodeMusicFrames(&c.b, 1, 1, c.multiplier, p, 2, out);  // play-once ended: silence, predictor runs on
        EXPECT_EQ(loadSample(out), 0);
    }
}

namespace {

std::vector<uint8_t> musicEntry(const HeaderFields& fields, const std::vector<uint8_t>& data)
{
    auto f = fields;
    f.dataSize = static_cast<uint32_t>(data.size());
    auto e = zereHeader(f);
    e.insert(e.end(), data.begin(), data.end());
    return e;
}

// A plain model of the looping music: the coded bytes from the start, then the loop
// section over and over, predictors reset to the loop predictors at each loop point.
std::vector<int16_t> modelStream(const std::vector<uint8_t>& data, size_t loopStart, int channels, int mult,
                                 std::array<int16_t, 2> loopPred, size_t samples, int s057 = 0)
{
    std::vector<int16_t> out;
    std::array<int16_t, 2> p{};
    size_t pos = 0;
    while (out.size() < samples) {
        if (pos == data.size()) {
            pos = loopStart;
            p = loopPred;
            if (s057 == 1)
                s057 = 2;
        }
        const int ch = static_cast<int>(out.size() % static_cast<size_t>(channels));
        const uint8_t b = data[pos++];
        int16_t& q = p[static_cast<size_t>(ch)];
        if (b >= 128)
            q = static_cast<int16_t>(static_cast<uint16_t>(b * 512));
        else
            q = static_cast<int16_t>(static_cast<uint16_t>(q + mult * zereMusicTable()[b]));
        out.push_back(s057 >= 2 ? int16_t{0} : q);
    }
    return out;
}

std::vector<uint8_t> pseudoRandomCodes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> d(n);
    for (auto& b : d) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return d;
}

}  // namespace

TEST(ZereMusic, DecodeWholeUsesFrameCountAndPcmSize)
{
    HeaderFields f;
    f.channels = 2;
    f.multiplier = 3;
    const auto data = pseudoRandomCodes(40, 7);
    f.frameCount = 15;      // 30 of the 40 coded bytes
    f.pcmSize = 17 * 4;     // two frames more than decoded: silence
    const auto pcm = decodeMusicWhole(musicEntry(f, data), 0);
    ASSERT_TRUE(pcm);
    const auto s = samplesOf(pcm->data);
    ASSERT_EQ(s.size(), 34u);
    const auto model = modelStream(data, 0, 2, 3, {0, 0}, 30);
    EXPECT_TRUE(std::equal(model.begin(), model.end(), s.begin()));
    EXPECT_EQ(s[30], 0);
    EXPECT_EQ(s[33], 0);
    EXPECT_EQ(pcm->format.channels, 2);

    const auto silent = decodeMusicWhole(musicEntry(f, data), 2);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->data, std::vector<uint8_t>(68, 0));

    // Forged sizes: more frames than coded bytes, a PCM size of 2 GB.
    f.frameCount = 0xFFFFFFFFu;
    f.pcmSize = 0x7FFFFFF0u;
    const auto capped = decodeMusicWhole(musicEntry(f, data), 0);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->data.size(), 80u);
    const auto all = modelStream(data, 0, 2, 3, {0, 0}, 40);
    EXPECT_EQ(samplesOf(capped->data), all);
}

namespace {

struct StreamCase {
    const char* name;
    int channels;
    uint32_t rate;
    size_t dataFrames;
    size_t loopFrame;
};

std::vector<int16_t> streamSamples(FakeSoundDevice& dev, int src)
{
    std::vector<int16_t> all;
    for (const auto& buf : dev.allQueued[src]) {
        const auto s = samplesOf(buf);
        all.insert(all.end(), s.begin(), s.end());
    }
    return all;
}

}  // namespace

TEST(ZereStream, SegmentsFollowTheLoopSeamlessly)
{
    const StreamCase cases[] = {
        {"stereo end mid-second", 2, 10, 45, 10},
        {"mono end mid-second", 1, 8, 37, 3},
        {"end on a second boundary", 2, 10, 50, 20},
        {"loop from the start", 1, 10, 41, 0},
        {"short data loops within the first seconds", 2, 10, 13, 4},
        {"loop section shorter than a second", 1, 10, 44, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderFields f;
        f.channels = static_cast<uint16_t>(c.channels);
        f.rate = c.rate;
        f.multiplier = 2;
        f.loopStart = static_cast<uint32_t>(c.loopFrame * static_cast<size_t>(c.channels));
        f.loopLeft = 1111;
        f.loopRight = -2222;
        const auto data = pseudoRandomCodes(c.dataFrames * static_cast<size_t>(c.channels), 99);
        FakeSoundDevice dev;
        ZereStream stream;
        int32_t s057 = 0;
        ASSERT_TRUE(startStream(stream, dev, std::make_unique<MemoryByteSource>(musicEntry(f, data)), s057, 0.5f));
        const int src = stream.deviceSource;
        ASSERT_EQ(dev.sources[src].queue.size(), 4u);
        EXPECT_TRUE(dev.sources[src].playing);
        EXPECT_FLOAT_EQ(dev.sources[src].gain, 0.5f);
        EXPECT_EQ(dev.sources[src].queue[0].size(), stream.secondBytes());

        // No segment finished: nothing refilled.
        refillStream(stream, dev, s057);
        EXPECT_EQ(dev.allQueued[src].size(), 4u);
        // Play through 12 more seconds in uneven steps.
        for (int step : {1, 3, 2, 4, 1, 1}) {
            dev.sources[src].processed = step;
            refillStream(stream, dev, s057);
            EXPECT_EQ(dev.sources[src].queue.size(), 4u);
        }
        EXPECT_EQ(stream.nextSegment, 12 % 4);
        const auto got = streamSamples(dev, src);
        ASSERT_EQ(got.size(), 16u * c.rate * static_cast<size_t>(c.channels));
        const auto want = modelStream(data, c.loopFrame * static_cast<size_t>(c.channels), c.channels, 2,
                                      {1111, -2222}, got.size());
        EXPECT_EQ(got, want);
        stopStream(stream, dev);
        EXPECT_FALSE(stream.active());
        EXPECT_TRUE(dev.sources.empty());
    }
}

TEST(ZereStream, PlayOnceMarkerTurnsTheLoopIntoSilence)
{
    HeaderFields f;
    f.channels = 2;
    f.rate = 10;
    f.loopStart = 0;
    const auto data = pseudoRandomCodes(2 * 45, 5);
    FakeSoundDevice dev;
    ZereStream stream;
    int32_t s057 = 1;
    ASSERT_TRUE(startStream(stream, dev, std::make_unique<MemoryByteSource>(musicEntry(f, data)), s057, 1.0f));
    EXPECT_EQ(s057, 1);  // four seconds in, the end (4.5 s) is not reached yet
    dev.sources[stream.deviceSource].processed = 1;
    refillStream(stream, dev, s057);
    EXPECT_EQ(s057, 2);
    dev.sources[stream.deviceSource].processed = 2;
    refillStream(stream, dev, s057);
    EXPECT_TRUE(dev.sources[stream.deviceSource].playing);  // the channel keeps running
    const auto got = streamSamples(dev, stream.deviceSource);
    EXPECT_EQ(got, modelStream(data, 0, 2, 1, {0, 0}, got.size(), 1));
    // Sound up to 4.5 s, silence after it.
    EXPECT_NE(got[89], 0);
    EXPECT_TRUE(std::all_of(got.begin() + 90, got.end(), [](int16_t v) { return v == 0; }));
}

TEST(ZereStream, DamagedHeadersAndDeviceFailuresLeaveNoStream)
{
    HeaderFields f;
    f.channels = 2;
    f.rate = 10;
    const auto data = pseudoRandomCodes(100, 1);
    struct Bad {
        const char* name;
        size_t at;
        uint32_t value;
        int width;
    };
    const Bad bad[] = {
        {"signature", 0, 0x45524559, 4}, {"no channels", 6, 0, 2},       {"three channels", 6, 3, 2},
        {"rate 0", 8, 0, 4},             {"rate 4e9", 8, 4000000000u, 4}, {"format channels differ", 34, 1, 2},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        auto e = musicEntry(f, data);
        if (b.width == 2)
            put16(e, b.at, static_cast<uint16_t>(b.value));
        else
            put32(e, b.at, b.value);
        FakeSoundDevice dev;
        ZereStream stream;
        int32_t s057 = 0;
        EXPECT_FALSE(startStream(stream, dev, std::make_unique<MemoryByteSource>(e), s057, 1.0f));
        EXPECT_FALSE(stream.active());
        EXPECT_TRUE(dev.sources.empty());
    }
    // Data size and loop start far beyond the entry: the data ends with the entry and the
    // loop section is empty, so after the data the stream is silent.
    auto e = musicEntry(f, data);
    put32(e, 12, 0xFFFFFF00u);
    put32(e, 24, 0xFFFFFF00u);
    FakeSoundDevice dev;
    ZereStream stream;
    int32_t s057 = 0;
    ASSERT_TRUE(startStream(stream, dev, std::make_unique<MemoryByteSource>(e), s057, 1.0f));
    dev.sources[stream.deviceSource].processed = 2;
    refillStream(stream, dev, s057);
    const auto got = streamSamples(dev, stream.deviceSource);
    ASSERT_EQ(got.size(), 120u);
    EXPECT_EQ(got[99], modelStream(data, 0, 2, 1, {0, 0}, 100)[99]);
    EXPECT_TRUE(std::all_of(got.begin() + 100, got.end(), [](int16_t v) { return v == 0; }));

    FakeSoundDevice failing;
    failing.failCreate = true;
    EXPECT_FALSE(startStream(stream, failing, std::make_unique<MemoryByteSource>(musicEntry(f, data)), s057, 1.0f));
    EXPECT_FALSE(stream.active());
    EXPECT_EQ(stream.source, nullptr);
}
