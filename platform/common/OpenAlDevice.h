#pragma once
// The sound device on OpenAL Soft. A desktop run opens the system's default output;
// a headless run opens a loopback device that mixes only when the virtual clock asks
// for it (render), 44.1 kHz stereo 16-bit, optionally recording the mix to a WAV file.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundDevice.h"

// Opaque OpenAL handles, so users of this header need no OpenAL headers.
struct ALCdevice_struct;
struct ALCcontext_struct;

namespace varnel {

class OpenAlDevice final : public SoundDevice {
public:
    static constexpr uint32_t kLoopbackRate = 44100;

    // Whether the system lists any sound output at all (the voice wait needs one).
    static bool outputPresent();
    // The default output device; null when the system has none or it fails to open.
    static std::unique_ptr<OpenAlDevice> openDefault();
    // A loopback device. With a `recordPath`, everything rendered is appended to a WAV
    // file there (completed when the device is destroyed). Null when OpenAL lacks loopback
    // support or the recording file cannot be created.
    static std::unique_ptr<OpenAlDevice> openLoopback(const std::string& recordPath = {});

    ~OpenAlDevice() override;
    OpenAlDevice(const OpenAlDevice&) = delete;
    OpenAlDevice& operator=(const OpenAlDevice&) = delete;

    bool isLoopback() const { return loopback_; }
    // Loopback only: mixes the next `frames` frames of output and returns them
    // (interleaved stereo 16-bit). Empty on a normal device.
    std::vector<int16_t> render(size_t frames);
    // Loopback only: renders `milliseconds` of output, carrying fractions of a frame to
    // the next call so that any sequence of steps renders exactly rate × time frames.
    std::vector<int16_t> renderMilliseconds(uint64_t milliseconds);
    // Loopback only: like renderMilliseconds, keeping nothing but the recording; the
    // memory it takes is the same for a step of a frame and one of a day.
    void advanceMilliseconds(uint64_t milliseconds);
    uint64_t renderedFrames() const { return renderedFrames_; }
    // Completes the recording now (later output is no longer recorded). False when any
    // part of the file could not be written, so a cut-short recording is not taken for
    // a whole one. True without a recording.
    bool endRecording();

    int createSource() override;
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
    OpenAlDevice(ALCdevice_struct* device, ALCcontext_struct* context, bool loopback);
    // The device with a context made of `attributes` (null: the defaults), made current.
    // Null when either step fails; the device is closed then.
    static std::unique_ptr<OpenAlDevice> withContext(ALCdevice_struct* device, const int* attributes, bool loopback);
    static std::unique_ptr<OpenAlDevice> openLoopbackDevice(const std::string& recordPath);
    bool makeCurrent();
    bool finishRecording();
    size_t framesFor(uint64_t milliseconds);
    void renderInPieces(size_t frames, std::vector<int16_t>* out);

    static constexpr size_t kPieceFrames = 4096;

    ALCdevice_struct* device_ = nullptr;
    ALCcontext_struct* context_ = nullptr;
    bool loopback_ = false;
    // Buffers each source holds, oldest first, so they can be released with it.
    std::map<int, std::deque<unsigned int>> buffers_;
    std::FILE* recording_ = nullptr;
    uint64_t recordedBytes_ = 0;
    bool recordingFailed_ = false;
    uint64_t renderedFrames_ = 0;
    uint64_t millisecondRemainder_ = 0;  // frames × 1000 not yet rendered
    std::vector<int16_t> piece_;          // one piece of the mix
    std::vector<uint8_t> pieceBytes_;     // the same piece as little-endian bytes
};

}  // namespace varnel
