#pragma once
// A sound device that opens the real one the first time a sound is to be made.
// Opening the system's output loads the sound server's client libraries (and their
// own, a few megabytes in all) and starts the mixer threads; a game, or a part of
// one, that makes no sound should not pay for that, nor wait for it before its first
// picture. Until then the master gain is only remembered, and applied on opening.

#include <functional>
#include <memory>

#include "audio/SoundDevice.h"

namespace varnel {

class DeferredSoundDevice final : public SoundDevice {
public:
    using Opener = std::function<std::unique_ptr<SoundDevice>()>;
    explicit DeferredSoundDevice(Opener open) : open_(std::move(open)) {}

    // Whether the real device was asked for yet, and whether it opened.
    bool tried() const { return tried_; }
    bool opened() const { return device_ != nullptr; }

    // The only way to make a sound is through a source, so this is where the device
    // opens. The opening is tried once: a system without sound output stays silent
    // without asking again at every sound.
    int createSource() override;
    // Every other call concerns a source, which exists only on an open device.
    void destroySource(int source) override;
    bool queueBuffer(int source, const PcmFormat& format, std::span<const uint8_t> pcm) override;
    int processedBuffers(int source) override;
    void unqueueProcessed(int source, int count) override;
    void setLooping(int source, bool looping) override;
    void setGain(int source, float gain) override;
    void play(int source) override;
    void stop(int source) override;
    bool isPlaying(int source) override;
    void setMasterGain(float gain) override;
    float masterGain() override;

private:
    Opener open_;
    std::unique_ptr<SoundDevice> device_;
    bool tried_ = false;
    float masterGain_ = 1.0f;  // a fresh output's gain, until the device says otherwise
};

}  // namespace varnel
