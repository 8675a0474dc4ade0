#pragma once
// The sound output the channels play through. A source is one voice of the mixer
// with a queue of PCM buffers; one-shot and looping sounds queue a single buffer,
// the music stream keeps four one-second buffers queued and replaces each one the
// device has finished. Volumes arrive here already converted to linear gain.

#include <cstdint>
#include <span>

#include "audio/Pcm.h"

namespace varnel {

class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    // A new, stopped source with an empty queue; 0 when the device cannot make one.
    virtual int createSource() = 0;
    // Stops the source and releases it with every buffer it holds.
    virtual void destroySource(int source) = 0;
    // Appends a buffer of 16-bit PCM to the source's queue; false when the device refused it.
    virtual bool queueBuffer(int source, const PcmFormat& format, std::span<const uint8_t> pcm) = 0;
    // How many queued buffers have been played through.
    virtual int processedBuffers(int source) = 0;
    // Removes and releases the `count` oldest buffers, which must have been processed.
    virtual void unqueueProcessed(int source, int count) = 0;
    virtual void setLooping(int source, bool looping) = 0;
    virtual void setGain(int source, float gain) = 0;
    virtual void play(int source) = 0;
    virtual void stop(int source) = 0;
    virtual bool isPlaying(int source) = 0;
    // Gain of everything the device outputs.
    virtual void setMasterGain(float gain) = 0;
    virtual float masterGain() = 0;
};

}  // namespace varnel
