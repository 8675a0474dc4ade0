/*
 * Exercises the audio module against a fake sound device and typed archives written to a temporary
 * directory for each test. The fixture fills the archives with short effects whose first sample is
 * a marker and with ogg, opus and ZERE music, so a test can tell from a channel's first sample or
 * format which archive supplied a sound. Channel gains are compared with volumeToGain of the
 * distinct group volumes set in SetUp, and the integer array given to the context shows which
 * music was asked for and which plays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio/Audio.h"
#include "audio/ZereEncoder.h"
#include "common/TestFixtures.h"
#include "data/ArchiveWriter.h"
#include "tests/audio/FakeSoundDevice.h"
#include "tests/audio/ZereBuilder.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// A short effect whose first sample tells the copies apart.
std::vector<uint8_t> effect(int16_t marker)
{
    // 200 bytes of 16-bit mono are 100 samples, sample i being marker + i, so the first sample is
    // the marker itself.
    PcmBuffer p;
    p.format = PcmFormat{1, 22050};
    p.data.resize(200);
    for (size_t i = 0; i < 100; ++i)
        storeSample(p.data.data() + 2 * i, static_cast<int16_t>(marker + static_cast<int>(i)));
    return encodeZereEffect(p);
}

std::vector<uint8_t> music()
{
    PcmBuffer p;
    p.format = PcmFormat{2, 100};
    // Two channels of 16-bit samples at 100 Hz take 400 bytes a second, so 2400 bytes last six
    // seconds.
    p.data.resize(100 * 6 * 4);  // six seconds
    for (size_t i = 0; i < p.data.size() / 2; ++i)
        storeSample(p.data.data() + 2 * i, static_cast<int16_t>(1000 * std::sin(static_cast<double>(i) * 0.1)));
    return encodeZereMusic(p, 100);
}

class AudioChannels : public testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::path(testing::TempDir()) /
              ("audio-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        const auto mono = fixtureBytes("audio/tone_mono.ogg");
        const auto stereo = fixtureBytes("audio/tone_stereo.ogg");
        // Voice archives: "V001" is mono here and stereo in the third voice archive, and "Shared"
        // is also an effect name, so a channel count shows which copy was played.
        write("vn_ogg1.vrl", {{"V001", mono}, {"Shared", mono}, {"SAMPLECV", mono}});
        write("vn_ogg2.vrl", {{"VOPUS", fixtureBytes("audio/tone_mono.opus")}});
        write("vn_ogg3.vrl", {{"v001", stereo}});
        // Effect archives: markers 100 to 500 in the first and 600 to 700 in the second; SE01 sits
        // in both to test their order, and every entry of the third loops.
        write("vn_se0.vrl", {{"SE01", effect(100)}, {"SHARED", effect(200)}, {"CVONLY", effect(300)},
                             {"SEH2ABC", effect(400)}, {"V001X", effect(500)}});
        write("vn_se1.vrl", {{"SE01", effect(600)}, {"SE02", effect(700)}});
        write("vn_se2.vrl", {{"LOOP1", effect(800)}, {"SEH4AAAA1B2", effect(900)}, {"SEH4AAAA2B0", effect(1000)}});
        // Only in the sound set A archive, which these tests show is never played.
        write("vn_wav1.vrl", {{"V003X", effect(1)}});
        // ZERE music M05 and M06 is streamed; the ogg and opus tracks M07 and M08 play from a
        // buffer.
        write("vn_bgm.vrl", {{"M05", music()}, {"M06", music()}});
        write("vn_ogm.vrl", {{"M07", stereo}, {"M08", fixtureBytes("audio/tone_stereo.opus")}});
        archives.openTypedArchives("NULL", AlternativeDirCounts{}, dir.string());
        openSound(audio, &device, true);
        // A different volume for each group, so a channel's gain reveals which group volume it was
        // given.
        audio.voiceVolume = -1000;
        audio.effectVolume = -2000;
        audio.musicVolume = -500;
        ctx.archives = &archives;
        // The audio code reads and writes system integers through this pointer, so tests read S[3]
        // and S[5] and set S[6] directly.
        ctx.S = S.data();
    }
    void TearDown() override
    {
        stopAll(audio);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& file, const std::vector<PackEntry>& entries)
    {
        std::vector<uint8_t> bytes;
        // A failed build stops the helper here, before any file is written.
        ASSERT_FALSE(buildTypedArchive(entries, kDefaultTypedNameLength, bytes).has_value());
        std::ofstream(dir / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }
    FakeSoundDevice::Source* channel(SoundChannel c)
    {
        // The ZERE stream owns its own device source; every other channel's source id is kept in
        // the sources array by channel number.
        const int id = c == SoundChannel::MusicStream ? audio.stream.deviceSource : audio.sources[static_cast<size_t>(c)];
        auto it = device.sources.find(id);
        // Null when the device holds no such source, as after a stop removes it.
        return it == device.sources.end() ? nullptr : &it->second;
    }
    // The first 16-bit sample of the first queued buffer, which for an effect() entry is its
    // marker.
    int16_t firstSample(SoundChannel c) { return loadSample(channel(c)->queue.at(0).data()); }

    std::filesystem::path dir;
    ArchiveSet archives;
    FakeSoundDevice device;
    AudioState audio;
    AudioContext ctx;
    std::array<int32_t, 200> S{};
};

}  // namespace

TEST(AudioVolume, HundredthsOfADecibelToGain)
{
    struct Case {
        int volume;
        float gain;
    };
    // Volumes are hundredths of a decibel: -2000 is -20 dB, a gain of 0.1; a positive volume is
    // capped at gain 1, and -10000 or below is silence.
    const Case cases[] = {{0, 1.0f}, {100, 1.0f}, {-2000, 0.1f}, {-1000, 0.31622777f}, {-600, 0.50118723f},
                          {-4000, 0.01f}, {-9999, 1.0011513e-5f}, {-10000, 0.0f}, {-20000, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(volumeToGain(c.volume), c.gain, c.gain * 1e-5f + 1e-9f) << c.volume;
    // Converting back recovers each of these volumes exactly, down to -10000.
    for (int v : {0, -1, -600, -2999, -9999, -10000})
        EXPECT_EQ(gainToVolume(volumeToGain(v)), v);
}

TEST_F(AudioChannels, ArchiveOrderDecidesChannelAndCoding)
{
    // Voices: the third voice archive before the first.
    EXPECT_FALSE(playByName(audio, ctx, "v001"));
    // playByName returns false once a name is found; lower case "v001" found the stereo copy, so
    // the third voice archive was searched first.
    ASSERT_NE(channel(SoundChannel::Voice), nullptr);
    EXPECT_EQ(channel(SoundChannel::Voice)->formats[0].channels, 2);
    EXPECT_FLOAT_EQ(channel(SoundChannel::Voice)->gain, volumeToGain(-1000));
    EXPECT_FALSE(channel(SoundChannel::Voice)->looping);
    // A name in both a voice and an effect archive is a voice while voices are on.
    EXPECT_FALSE(playByName(audio, ctx, "SHARED"));
    EXPECT_EQ(channel(SoundChannel::Voice)->formats[0].channels, 1);
    EXPECT_EQ(channel(SoundChannel::Effect), nullptr);
    // With voices off the same name falls through to the effect archives, marker 200.
    ctx.settings.voicesEnabled = 0;
    EXPECT_FALSE(playByName(audio, ctx, "shared"));
    EXPECT_EQ(firstSample(SoundChannel::Effect), 200);
    // Effects: the first effect archive before the second.
    EXPECT_FALSE(playByName(audio, ctx, "SE01"));
    // SE01 is in both effect archives; marker 100 shows the first one won.
    EXPECT_EQ(firstSample(SoundChannel::Effect), 100);
    EXPECT_FALSE(channel(SoundChannel::Effect)->looping);
    EXPECT_FLOAT_EQ(channel(SoundChannel::Effect)->gain, volumeToGain(-2000));
    EXPECT_FALSE(playByName(audio, ctx, "SE02"));
    EXPECT_EQ(firstSample(SoundChannel::Effect), 700);
    // Everything in the third effect archive loops on its own channel.
    EXPECT_FALSE(playByName(audio, ctx, "loop1"));
    EXPECT_EQ(firstSample(SoundChannel::LoopedEffect), 800);
    EXPECT_TRUE(channel(SoundChannel::LoopedEffect)->looping);
    EXPECT_EQ(audio.loopedEffectName, "LOOP1");
    EXPECT_EQ(firstSample(SoundChannel::Effect), 700);  // the one-shot channel is untouched
    // Missing names, and names only in the never-played sound set A.
    EXPECT_TRUE(playByName(audio, ctx, "NOSUCH"));
    EXPECT_TRUE(playByName(audio, ctx, "V003X"));
    ctx.settings.effectsEnabled = 0;
    EXPECT_TRUE(playByName(audio, ctx, "SE01"));
    // Every started sound replaced the previous one on its channel: only three sources live.
    EXPECT_EQ(device.sources.size(), 3u);
}

TEST_F(AudioChannels, LoopedEffectStopsWithSeoff)
{
    // With nothing looping the call leaves the device untouched.
    stopLoopedEffect(audio);  // nothing looping: nothing happens
    EXPECT_TRUE(device.sources.empty());
    seloopCommand(audio, ctx, "loop1");
    ASSERT_NE(channel(SoundChannel::LoopedEffect), nullptr);
    stopLoopedEffect(audio);
    EXPECT_EQ(channel(SoundChannel::LoopedEffect), nullptr);
    EXPECT_EQ(audio.loopedEffectName, "");
    EXPECT_TRUE(device.sources.empty());
}

TEST_F(AudioChannels, EffectCategoriesAndLevels)
{
    // With category 2 switched off, "seh2abc" is dropped without playing.
    ctx.settings.effectCategories[2] = 0;
    seCommand(audio, ctx, "seh2abc");
    EXPECT_EQ(channel(SoundChannel::Effect), nullptr);
    ctx.settings.effectCategories[2] = 1;
    seCommand(audio, ctx, "seh2abc");
    EXPECT_EQ(firstSample(SoundChannel::Effect), 400);

    // While skipping with EFX_CUT the effect is left out; seloop has no skipping test.
    stopAll(audio);
    ctx.skipping = true;
    ctx.settings.cutEffectsWhileSkipping = 1;
    seCommand(audio, ctx, "SE01");
    EXPECT_EQ(channel(SoundChannel::Effect), nullptr);
    ctx.settings.cutEffectsWhileSkipping = 0;
    seCommand(audio, ctx, "SE01");
    EXPECT_EQ(firstSample(SoundChannel::Effect), 100);
    ctx.skipping = false;

    // Category 4 loops: "1" at position 9 selects SE_LVL0, which raises position 11.
    ctx.settings.effectLevels = {2, 0, 0, 0, 0};
    seloopCommand(audio, ctx, "SEH4AAAA1B0");
    // Level 2 written into position 11 turns the name into "SEH4AAAA1B2", the entry with marker
    // 900.
    EXPECT_EQ(audio.loopedEffectName, "SEH4AAAA1B2");
    EXPECT_EQ(firstSample(SoundChannel::LoopedEffect), 900);
    ctx.settings.effectLevels = {2, 0, 0, 0, 0};
    seloopCommand(audio, ctx, "SEH4AAAA2B0");  // "2" selects SE_LVL1 = 0
    // Level 0 keeps the name, so the entry with marker 1000 plays.
    EXPECT_EQ(audio.loopedEffectName, "SEH4AAAA2B0");
    ctx.settings.effectCategories[4] = 0;
    stopLoopedEffect(audio);
    // With category 4 off the looped effect is not started.
    seloopCommand(audio, ctx, "SEH4AAAA2B0");
    EXPECT_EQ(channel(SoundChannel::LoopedEffect), nullptr);
    ctx.settings.effectCategories[4] = 1;
    // Too short to carry a level: played as named, nothing read beyond the name.
    seloopCommand(audio, ctx, "SEH4");
    EXPECT_EQ(channel(SoundChannel::LoopedEffect), nullptr);
}

TEST_F(AudioChannels, CvNameVariantAndLastVoice)
{
    // Default names: no variant.
    EXPECT_EQ(cvCommand(audio, ctx, "V001"), "V001");
    EXPECT_EQ(channel(SoundChannel::Voice)->formats[0].channels, 2);
    EXPECT_EQ(audio.lastVoice, "V001");
    // Renamed players: the X variant, found here in an effect archive, plays as an effect.
    S[6] = 1;
    stopAll(audio);
    // cvCommand returns the name it chose.
    EXPECT_EQ(cvCommand(audio, ctx, "V001"), "V001X");
    // The variant lives in an effect archive, so the voice channel stays empty and marker 500
    // plays as an effect.
    EXPECT_EQ(channel(SoundChannel::Voice), nullptr);
    EXPECT_EQ(firstSample(SoundChannel::Effect), 500);
    EXPECT_EQ(audio.lastVoice, "V001X");
    // A variant that exists only in sound set A is chosen but plays nothing.
    EXPECT_EQ(cvCommand(audio, ctx, "V003"), "V003X");
    // No variant at all: the name itself.
    EXPECT_EQ(cvCommand(audio, ctx, "CVONLY"), "CVONLY");
    EXPECT_EQ(firstSample(SoundChannel::Effect), 300);
    // Skipping: remembered, not played; a replay plays it.
    stopAll(audio);
    ctx.skipping = true;
    // While skipping the name is remembered but not played.
    cvCommand(audio, ctx, "SE02");
    EXPECT_EQ(channel(SoundChannel::Effect), nullptr);
    EXPECT_EQ(audio.lastVoice, "SE02");
    ctx.skipping = false;
    // Replaying plays the remembered SE02, marker 700 from the second effect archive.
    replayLastVoice(audio, ctx);
    EXPECT_EQ(firstSample(SoundChannel::Effect), 700);
}

TEST_F(AudioChannels, InactiveWindowSilencesAllButTheVoiceTest)
{
    ctx.soundWindowActive = false;
    // With the window inactive a found name plays nothing.
    EXPECT_FALSE(playByName(audio, ctx, "V001"));
    EXPECT_FALSE(playByName(audio, ctx, "NOSUCH"));  // not reported missing either
    EXPECT_TRUE(device.sources.empty());
    // SAMPLECV is still played on the voice channel while the window is inactive.
    EXPECT_FALSE(playByName(audio, ctx, "samplecv"));
    EXPECT_NE(channel(SoundChannel::Voice), nullptr);
}

TEST_F(AudioChannels, VoicePlayingCoversVoiceAndEffect)
{
    EXPECT_FALSE(isVoicePlaying(audio));
    // A looped effect does not count as a voice playing.
    playByName(audio, ctx, "LOOP1");
    EXPECT_FALSE(isVoicePlaying(audio));
    playByName(audio, ctx, "SE01");
    // A one-shot effect does count, while its source still plays.
    EXPECT_TRUE(isVoicePlaying(audio));
    channel(SoundChannel::Effect)->playing = false;  // finished
    EXPECT_FALSE(isVoicePlaying(audio));
    playByName(audio, ctx, "V001");
    EXPECT_TRUE(isVoicePlaying(audio));
    stopVoice(audio);
    EXPECT_FALSE(isVoicePlaying(audio));
}

TEST_F(AudioChannels, OpusVoicesAndMusicPlayAt48kHz)
{
    EXPECT_FALSE(playByName(audio, ctx, "vopus"));
    ASSERT_NE(channel(SoundChannel::Voice), nullptr);
    EXPECT_EQ(channel(SoundChannel::Voice)->formats[0].channels, 1);
    // Opus is decoded at 48 kHz.
    EXPECT_EQ(channel(SoundChannel::Voice)->formats[0].rate, 48000u);
    EXPECT_FALSE(channel(SoundChannel::Voice)->looping);
    // Track 8 is the opus M08 in the ogg music archive; it loops on the buffer channel and S[5]
    // records it.
    musicCommand(audio, ctx, 8);
    ASSERT_NE(channel(SoundChannel::MusicBuffer), nullptr);
    EXPECT_EQ(channel(SoundChannel::MusicBuffer)->formats[0].channels, 2);
    EXPECT_EQ(channel(SoundChannel::MusicBuffer)->formats[0].rate, 48000u);
    EXPECT_TRUE(channel(SoundChannel::MusicBuffer)->looping);
    EXPECT_EQ(S[5], 8);
}

TEST_F(AudioChannels, MusicCommandTracks)
{
    musicCommand(audio, ctx, 5);
    // S[3] holds the track asked for, S[5] the one playing.
    EXPECT_EQ(S[3], 5);
    EXPECT_EQ(S[5], 5);
    ASSERT_TRUE(audio.stream.active());
    const int first = audio.stream.deviceSource;
    EXPECT_FLOAT_EQ(channel(SoundChannel::MusicStream)->gain, volumeToGain(-500));
    musicCommand(audio, ctx, 5);  // already playing: not restarted
    EXPECT_EQ(audio.stream.deviceSource, first);
    // Track 0 stops the stream and sets S[5] to 0.
    musicCommand(audio, ctx, 0);
    EXPECT_FALSE(audio.stream.active());
    EXPECT_EQ(S[5], 0);
    musicCommand(audio, ctx, 5);
    EXPECT_TRUE(audio.stream.active());
    // Restarting after a stop takes a new device source.
    EXPECT_NE(audio.stream.deviceSource, first);
    // Ogg music loops on the music buffer channel; the ZERE stream is not stopped by it.
    musicCommand(audio, ctx, 7);
    ASSERT_NE(channel(SoundChannel::MusicBuffer), nullptr);
    EXPECT_TRUE(channel(SoundChannel::MusicBuffer)->looping);
    EXPECT_FLOAT_EQ(channel(SoundChannel::MusicBuffer)->gain, volumeToGain(-500));
    EXPECT_EQ(S[5], 7);
    // A track in neither archive plays nothing but still counts as playing.
    stopAll(audio);
    musicCommand(audio, ctx, 9);
    EXPECT_TRUE(device.sources.empty());
    EXPECT_EQ(S[5], 9);
    // Music off: requested 5, playing 0.
    ctx.settings.musicEnabled = 0;
    musicCommand(audio, ctx, 5);
    // S[3] still records the request while S[5] stays 0.
    EXPECT_EQ(S[3], 5);
    EXPECT_EQ(S[5], 0);
    EXPECT_FALSE(audio.stream.active());
}

TEST_F(AudioChannels, FadeLowersOneDecibelPerTickAndStops)
{
    audio.musicVolume = 0;
    musicCommand(audio, ctx, 6);
    onTimerTick(audio, ctx);
    EXPECT_EQ(audio.appliedMusicVolume, 0);
    // A negative track starts a fade of the playing music: both integers read 0 at once while the
    // stream keeps playing.
    musicCommand(audio, ctx, -100);
    EXPECT_EQ(S[3], 0);
    EXPECT_EQ(S[5], 0);
    ASSERT_TRUE(audio.stream.active());
    for (int tick = 1; tick <= 29; ++tick) {
        onTimerTick(audio, ctx);
        ASSERT_TRUE(audio.stream.active()) << tick;
        // Each tick lowers the applied volume by 100: tick 1 gives -101, tick 29 gives -2901.
        EXPECT_EQ(audio.appliedMusicVolume, -1 - 100 * tick);
        EXPECT_FLOAT_EQ(channel(SoundChannel::MusicStream)->gain, volumeToGain(-1 - 100 * tick));
    }
    onTimerTick(audio, ctx);  // -3001: below the floor
    EXPECT_FALSE(audio.stream.active());
    // fadeLevel returns to 0 once the faded stream has stopped.
    EXPECT_EQ(audio.fadeLevel, 0);
    // A new track plays at the group volume again.
    musicCommand(audio, ctx, 5);
    onTimerTick(audio, ctx);
    // musicVolume is 0 here, so the new track plays at full gain.
    EXPECT_FLOAT_EQ(channel(SoundChannel::MusicStream)->gain, 1.0f);
}

TEST_F(AudioChannels, TimerRefillsTheStream)
{
    musicCommand(audio, ctx, 5);
    const int src = audio.stream.deviceSource;
    // allQueued records every buffer ever queued on the source; the stream starts with four.
    EXPECT_EQ(device.allQueued[src].size(), 4u);
    onTimerTick(audio, ctx);
    // With no buffer processed nothing is refilled.
    EXPECT_EQ(device.allQueued[src].size(), 4u);
    device.sources[src].processed = 2;
    device.sources[src].playing = false;  // ran dry
    // Two processed buffers on a stopped source are refilled and the source is restarted.
    onTimerTick(audio, ctx);
    EXPECT_EQ(device.allQueued[src].size(), 6u);
    EXPECT_TRUE(device.sources[src].playing);
}

TEST_F(AudioChannels, PendingTrackStartsThreeTicksAfterTheWindowIsBack)
{
    ctx.musicWindowActive = false;
    musicCommand(audio, ctx, 5);
    EXPECT_FALSE(audio.stream.active());
    // The track counts as playing before it starts.
    EXPECT_EQ(S[5], 5);
    for (int i = 0; i < 5; ++i)
        pendingTrackTick(audio, ctx);  // still inactive: put off again and again
    EXPECT_FALSE(audio.stream.active());
    EXPECT_GT(audio.pendingCountdown, 0);
    ctx.musicWindowActive = true;
    // Setting the countdown to 3 makes the start fall on the third tick.
    audio.pendingCountdown = 3;
    pendingTrackTick(audio, ctx);
    pendingTrackTick(audio, ctx);
    EXPECT_FALSE(audio.stream.active());
    pendingTrackTick(audio, ctx);
    EXPECT_TRUE(audio.stream.active());
    EXPECT_EQ(audio.pendingCountdown, 0);
}

TEST_F(AudioChannels, MuteApplyAndStopAll)
{
    playByName(audio, ctx, "V001");
    playByName(audio, ctx, "SE01");
    playByName(audio, ctx, "LOOP1");
    musicCommand(audio, ctx, 5);
    audio.masterVolume = -300;
    muteAll(audio);
    // Muting sets the master gain to that of -9999, not to 0.
    EXPECT_FLOAT_EQ(device.master, volumeToGain(-9999));
    onTimerTick(audio, ctx);  // muted: the master volume is left alone
    EXPECT_FLOAT_EQ(device.master, volumeToGain(-9999));
    unmuteAll(audio);
    // Unmuting restores the master gain from masterVolume.
    EXPECT_FLOAT_EQ(device.master, volumeToGain(-300));
    audio.voiceVolume = -100;
    audio.effectVolume = -200;
    audio.musicVolume = -300;
    // applyVolumes pushes the group volumes onto the live channels; the looped effect takes the
    // effect volume.
    applyVolumes(audio);
    EXPECT_FLOAT_EQ(channel(SoundChannel::Voice)->gain, volumeToGain(-100));
    EXPECT_FLOAT_EQ(channel(SoundChannel::Effect)->gain, volumeToGain(-200));
    EXPECT_FLOAT_EQ(channel(SoundChannel::LoopedEffect)->gain, volumeToGain(-200));
    EXPECT_FLOAT_EQ(channel(SoundChannel::MusicStream)->gain, volumeToGain(-300));
    stopAll(audio);
    EXPECT_TRUE(device.sources.empty());
    EXPECT_FALSE(audio.stream.active());
}

TEST_F(AudioChannels, AnimationSoundPlaysOnceAtEffectVolume)
{
    const auto entry = music();
    playAnimationSound(audio, ctx, entry);
    ASSERT_NE(channel(SoundChannel::MusicBuffer), nullptr);
    EXPECT_FALSE(channel(SoundChannel::MusicBuffer)->looping);
    EXPECT_FLOAT_EQ(channel(SoundChannel::MusicBuffer)->gain, volumeToGain(-2000));
    // The whole ZERE entry is decoded into one buffer: 2400 bytes, as music() built it.
    EXPECT_EQ(channel(SoundChannel::MusicBuffer)->queue[0].size(), 100u * 6 * 4);
}

TEST(AudioNoDevice, EverythingIsSilentlyNothing)
{
    AudioState audio;
    // Opened without a device, every call below must return without effect.
    openSound(audio, nullptr, false);
    std::array<int32_t, 200> S{};
    ArchiveSet archives;
    AudioContext ctx;
    ctx.archives = &archives;
    ctx.S = S.data();
    // With no device, a name is not reported missing even though no archive is open.
    EXPECT_FALSE(playByName(audio, ctx, "V001"));
    musicCommand(audio, ctx, 5);
    // S[5] still records the track asked for.
    EXPECT_EQ(S[5], 5);
    seCommand(audio, ctx, "SE01");
    seloopCommand(audio, ctx, "LOOP1");
    cvCommand(audio, ctx, "V001");
    onTimerTick(audio, ctx);
    pendingTrackTick(audio, ctx);
    applyVolumes(audio);
    muteAll(audio);
    stopAll(audio);
    EXPECT_FALSE(isVoicePlaying(audio));
    playAnimationSound(audio, ctx, std::vector<uint8_t>(10, 0));
}

TEST_F(AudioChannels, FailingDeviceLeavesChannelsEmpty)
{
    // The fake device now refuses to create sources.
    device.failCreate = true;
    // The name is found, so false is returned although no source could be made.
    EXPECT_FALSE(playByName(audio, ctx, "V001"));
    EXPECT_FALSE(playByName(audio, ctx, "LOOP1"));
    musicCommand(audio, ctx, 5);
    EXPECT_TRUE(device.sources.empty());
    EXPECT_FALSE(audio.stream.active());
    EXPECT_FALSE(isVoicePlaying(audio));
    // A timer tick runs with every channel empty.
    onTimerTick(audio, ctx);
}
