// The desktop's sound output opens when the first source is made, not before: a game
// that makes no sound never loads the sound server's libraries.

#include <gtest/gtest.h>

#include <memory>

#include "audio/FakeSoundDevice.h"
#include "platform/common/DeferredSoundDevice.h"

namespace varnel {
namespace {

struct Opening {
    int calls = 0;
    test::FakeSoundDevice* device = nullptr;  // the device handed out, while it lives
    bool fail = false;
    DeferredSoundDevice::Opener opener()
    {
        return [this]() -> std::unique_ptr<SoundDevice> {
            ++calls;
            if (fail) return nullptr;
            auto made = std::make_unique<test::FakeSoundDevice>();
            made->master = 0.5f;  // what a fresh output would report, to be overridden
            device = made.get();
            return made;
        };
    }
};

TEST(DeferredSoundDevice, OpensOnTheFirstSourceAndPassesEverythingOn)
{
    Opening opening;
    DeferredSoundDevice sound(opening.opener());
    // Gain, and the calls about sources that cannot exist yet, open nothing.
    sound.setMasterGain(0.25f);
    EXPECT_FLOAT_EQ(sound.masterGain(), 0.25f);
    EXPECT_FALSE(sound.isPlaying(1));
    EXPECT_EQ(sound.processedBuffers(1), 0);
    sound.play(1);
    sound.stop(1);
    sound.destroySource(1);
    EXPECT_FALSE(sound.queueBuffer(1, PcmFormat{}, {}));
    EXPECT_EQ(opening.calls, 0);
    EXPECT_FALSE(sound.tried());

    const int source = sound.createSource();
    ASSERT_EQ(opening.calls, 1);
    ASSERT_NE(source, 0);
    EXPECT_TRUE(sound.opened());
    // The gain set before the opening reaches the device.
    EXPECT_FLOAT_EQ(opening.device->master, 0.25f);
    const uint8_t pcm[4] = {1, 2, 3, 4};
    EXPECT_TRUE(sound.queueBuffer(source, PcmFormat{}, pcm));
    sound.setLooping(source, true);
    sound.setGain(source, 0.5f);
    sound.play(source);
    EXPECT_TRUE(sound.isPlaying(source));
    EXPECT_TRUE(opening.device->sources.at(source).looping);
    EXPECT_FLOAT_EQ(opening.device->sources.at(source).gain, 0.5f);
    sound.setMasterGain(0.75f);
    EXPECT_FLOAT_EQ(opening.device->master, 0.75f);
    EXPECT_FLOAT_EQ(sound.masterGain(), 0.75f);
    sound.destroySource(source);
    EXPECT_EQ(opening.device->sources.count(source), 0u);
    EXPECT_NE(sound.createSource(), 0);
    EXPECT_EQ(opening.calls, 1);
}

TEST(DeferredSoundDevice, AnOutputThatFailsToOpenIsAskedOnce)
{
    Opening opening;
    opening.fail = true;
    DeferredSoundDevice sound(opening.opener());
    EXPECT_EQ(sound.createSource(), 0);
    EXPECT_EQ(sound.createSource(), 0);
    EXPECT_EQ(opening.calls, 1);
    EXPECT_TRUE(sound.tried());
    EXPECT_FALSE(sound.opened());
    sound.setMasterGain(0.5f);
    EXPECT_FLOAT_EQ(sound.masterGain(), 0.5f);
    EXPECT_FALSE(sound.isPlaying(0));
}

}  // namespace
}  // namespace varnel
