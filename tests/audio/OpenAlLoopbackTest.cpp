#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/Audio.h"
#include "audio/Wav.h"
#include "audio/Zere.h"
#include "audio/ZereEncoder.h"
#include "platform/common/OpenAlDevice.h"

using namespace varnel;

namespace {

// 0.1 s of a 1 kHz square wave at 22 050 Hz, through the effect coding.
PcmBuffer knownEffect()
{
    PcmBuffer p;
    p.format = PcmFormat{1, 22050};
    p.data.resize(2205 * 2);
    for (size_t i = 0; i < 2205; ++i)
        storeSample(p.data.data() + 2 * i, (i / 11) % 2 ? int16_t{-12000} : int16_t{12000});
    const auto decoded = decodeEffect(encodeZereEffect(p));
    EXPECT_TRUE(decoded);
    return *decoded;
}

// First and one-past-last frame whose left or right sample is audible.
std::pair<size_t, size_t> audibleRange(const std::vector<int16_t>& mix)
{
    size_t first = mix.size(), last = 0;
    for (size_t f = 0; f < mix.size() / 2; ++f) {
        if (std::abs(mix[2 * f]) > 100 || std::abs(mix[2 * f + 1]) > 100) {
            first = std::min(first, f);
            last = f + 1;
        }
    }
    return {first, last};
}

}  // namespace

TEST(OpenAlLoopback, RendersAnEffectForItsLength)
{
    const auto record = std::filesystem::path(testing::TempDir()) / "loopback-record.wav";
    auto device = OpenAlDevice::openLoopback(record.string());
    if (!device)
        GTEST_SKIP() << "OpenAL Soft without loopback support";
    AudioState audio;
    openSound(audio, device.get(), true);
    EXPECT_EQ(audio.masterVolume, 0);

    const auto effect = knownEffect();
    const int source = device->createSource();
    ASSERT_NE(source, 0);
    ASSERT_TRUE(device->queueBuffer(source, effect.format, effect.data));
    device->play(source);
    EXPECT_TRUE(device->isPlaying(source));

    // 300 ms of output in 55 ms steps, as the headless clock would ask for it.
    std::vector<int16_t> mix;
    for (int step = 0; step < 6; ++step) {
        const auto part = device->renderMilliseconds(50);
        mix.insert(mix.end(), part.begin(), part.end());
    }
    EXPECT_EQ(mix.size(), 2u * 13230);
    EXPECT_EQ(device->renderedFrames(), 13230u);
    EXPECT_FALSE(device->isPlaying(source));  // 100 ms effect, 300 ms rendered

    // 2205 frames at 22 050 Hz become 4410 frames at 44 100 Hz. The mixer starts the
    // sound with a short fixed delay and its resampler smears the edges by a few frames.
    const auto [first, last] = audibleRange(mix);
    EXPECT_LE(first, 256u);
    EXPECT_NEAR(static_cast<double>(last - first), 4410.0, 16.0);
    int peak = 0;
    for (int16_t v : mix)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 6000);

    // Gain reaches the mix: at -10000 the same effect renders silence.
    device->destroySource(source);
    const int quiet = device->createSource();
    ASSERT_TRUE(device->queueBuffer(quiet, effect.format, effect.data));
    device->setGain(quiet, volumeToGain(-10000));
    device->play(quiet);
    const auto silent = device->render(4410);
    EXPECT_EQ(audibleRange(silent).second, 0u);

    device.reset();  // completes the recording
    std::ifstream in(record, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const auto wav = parseWav(bytes);
    ASSERT_TRUE(wav.pcm) << wav.error;
    EXPECT_EQ(wav.pcm->format.rate, 44100u);
    EXPECT_EQ(wav.pcm->format.channels, 2);
    EXPECT_EQ(wav.pcm->data.size(), (13230u + 4410u) * 4);
    std::filesystem::remove(record);
}

TEST(OpenAlLoopback, MusicStreamQueueAdvancesWithRenderedTime)
{
    auto device = OpenAlDevice::openLoopback();
    if (!device)
        GTEST_SKIP() << "OpenAL Soft without loopback support";
    // Six seconds of stereo music at 4 kHz, looping from second 1.
    PcmBuffer p;
    p.format = PcmFormat{2, 4000};
    p.data.resize(4000u * 6 * 4);
    for (size_t i = 0; i < p.data.size() / 2; ++i)
        storeSample(p.data.data() + 2 * i, static_cast<int16_t>((i / 8) % 2 ? 8000 : -8000));
    ZereStream stream;
    int32_t s057 = 0;
    ASSERT_TRUE(startStream(stream, *device, std::make_unique<MemoryByteSource>(encodeZereMusic(p, 4000)), s057, 1.0f));
    EXPECT_EQ(device->processedBuffers(stream.deviceSource), 0);
    device->render(44100 + 441);  // a little past the first second
    EXPECT_EQ(device->processedBuffers(stream.deviceSource), 1);
    refillStream(stream, *device, s057);
    EXPECT_EQ(device->processedBuffers(stream.deviceSource), 0);
    EXPECT_EQ(stream.nextSegment, 1);
    // Ten seconds in 55 ms ticks: the stream never runs dry and keeps sounding.
    size_t quietFrames = 0;
    for (int tick = 0; tick < 182; ++tick) {
        const auto part = device->renderMilliseconds(55);
        for (size_t f = 0; f < part.size() / 2; ++f)
            if (std::abs(part[2 * f]) < 100 && std::abs(part[2 * f + 1]) < 100)
                ++quietFrames;
        refillStream(stream, *device, s057);
        ASSERT_TRUE(device->isPlaying(stream.deviceSource)) << tick;
    }
    EXPECT_LT(quietFrames, 44100u / 10);
    stopStream(stream, *device);
}

TEST(OpenAlDefault, OpensOrIsAbsentWithoutFuss)
{
    // Machines without a sound server have no default device: sound simply stays off.
    auto device = OpenAlDevice::openDefault();
    if (device)
        EXPECT_TRUE(OpenAlDevice::outputPresent());
    AudioState audio;
    openSound(audio, device.get(), device != nullptr);
    EXPECT_EQ(audio.soundAvailable, device != nullptr);
    if (device) {
        EXPECT_FALSE(device->isLoopback());
        EXPECT_TRUE(device->render(100).empty());
        const int source = device->createSource();
        EXPECT_NE(source, 0);
        device->destroySource(source);
    }
}

TEST(OpenAlLoopback, ChannelVolumesAndMuteReachTheMix)
{
    auto device = OpenAlDevice::openLoopback();
    if (!device)
        GTEST_SKIP() << "OpenAL Soft without loopback support";
    AudioState audio;
    openSound(audio, device.get(), true);
    audio.effectVolume = -600;  // about half amplitude
    std::array<int32_t, 200> S{};
    AudioContext ctx;
    ctx.S = S.data();

    // An animation sound: half a second of a loud square wave in the music coding.
    PcmBuffer p;
    p.format = PcmFormat{1, 22050};
    p.data.resize(11025 * 2);
    for (size_t i = 0; i < 11025; ++i)
        storeSample(p.data.data() + 2 * i, (i / 20) % 2 ? int16_t{-16000} : int16_t{16000});
    const auto entry = encodeZereMusic(p, 0);
    // The mixer ramps a gain change over the render call that follows it; each check
    // renders one step to let the ramp pass and measures the next.
    auto peakOf = [](const std::vector<int16_t>& mix) {
        int peak = 0;
        for (size_t i = 0; i < mix.size(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(mix[i])));
        return peak;
    };

    playAnimationSound(audio, ctx, entry);
    device->render(2205);
    const int loud = peakOf(device->render(4410));
    // -6 dB of 16000, and the mixer spreads a mono source over both speakers (-3 dB).
    EXPECT_GT(loud, 4000);
    EXPECT_LT(loud, 6500);
    muteAll(audio);
    device->render(2205);
    EXPECT_LT(peakOf(device->render(2205)), 2);
    unmuteAll(audio);
    device->render(2205);
    EXPECT_GT(peakOf(device->render(2205)), 4000);
    stopAll(audio);
    device->render(2205);
    EXPECT_LE(peakOf(device->render(2205)), 1);
}
