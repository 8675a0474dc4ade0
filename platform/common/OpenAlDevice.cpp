#include "platform/common/OpenAlDevice.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "audio/Wav.h"
#include "common/Trace.h"
#include "platform/common/StderrCapture.h"

#if VARNEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace varnel {

namespace {

ALuint alName(int source) { return static_cast<ALuint>(source); }

#if VARNEL_HAVE_ALSA
// The ALSA library reports every step of a failed device lookup ("cannot find card
// '0'", "Unknown PCM default"...) on stderr by default. Its lines belong in the
// developer trace: a machine without a sound card is ordinary, the game just runs
// silently.
void alsaErrorToTrace(const char* file, int line, const char* function, int err, const char* format, ...)
{
    if (!g_traceEnabled) return;
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = std::string("sound: ALSA ") + (file ? file : "?") + ":" + std::to_string(line) + " (" +
                       (function ? function : "?") + ") " + message;
    if (err != 0) text += std::string(": ") + snd_strerror(err);
    traceLog(text);
}
#endif

// Whether the player asked OpenAL Soft for its log (ALSOFT_LOGLEVEL set before start).
bool g_userAskedForSoundLog = false;

// Both settings must be in place before OpenAL Soft reads its configuration and
// opens a backend, that is, before the first OpenAL call of the process.
void quietSoundLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_userAskedForSoundLog = std::getenv("ALSOFT_LOGLEVEL") != nullptr;
        // OpenAL Soft's own log (ALSOFT_LOGLEVEL, 0 = nothing) is off unless tracing,
        // where it joins the trace. A level the user set is kept either way.
        if (!g_traceEnabled) ::setenv("ALSOFT_LOGLEVEL", "0", 0);
#if VARNEL_HAVE_ALSA
        // OpenAL Soft loads the same ALSA library (by its soname), so the handler
        // set here is the one its backend reports through.
        snd_lib_error_set_handler(alsaErrorToTrace);
#endif
    });
}

// What the sound libraries printed while OpenAL Soft started its backends: trace
// lines when tracing, as printed when the player asked for OpenAL's log, else nothing.
void passOnSoundLibraryLines(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (g_traceEnabled)
            traceLog(line.rfind("sound: ", 0) == 0 ? line : "sound: " + line);
        else if (g_userAskedForSoundLog)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Runs `open` with the sound libraries kept quiet. The first OpenAL call of the
// process starts every backend OpenAL Soft knows, and some print on stderr with no
// handler to catch them: JACK's client library, finding no server, has its database
// library report "/dev/shm/jack_db-UID/__db.001: No such file or directory" on every
// start of a machine that never ran a JACK server. That call runs with stderr caught.
// One flag for the whole process: inside the template each caller's lambda would get
// a flag of its own, and stderr would be caught again at each one's first call.
bool g_soundBackendsStarted = false;

template <typename Open>
auto withQuietSoundLibraries(Open open)
{
    quietSoundLibraries();
    if (g_soundBackendsStarted) return open();
    g_soundBackendsStarted = true;
    StderrCapture capture;
    auto result = open();
    passOnSoundLibraryLines(capture.finish());
    return result;
}

}  // namespace

OpenAlDevice::OpenAlDevice(ALCdevice* device, ALCcontext* context, bool loopback)
    : device_(device), context_(context), loopback_(loopback)
{
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::withContext(ALCdevice* device, const ALCint* attributes, bool loopback)
{
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return nullptr;
    }
    auto result = std::unique_ptr<OpenAlDevice>(new OpenAlDevice(device, context, loopback));
    if (!result->makeCurrent())
        return nullptr;
    return result;
}

bool OpenAlDevice::outputPresent()
{
    return withQuietSoundLibraries([] {
        const char* names = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT")
                                ? alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER)
                                : alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        return names && names[0] != '\0';
    });
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::openDefault()
{
    // A machine without any sound output is an ordinary case: the game then runs
    // silently, so keep the sound libraries from printing their own errors about it.
    return withQuietSoundLibraries([]() -> std::unique_ptr<OpenAlDevice> {
        ALCdevice* device = alcOpenDevice(nullptr);
        if (!device)
            return nullptr;
        return withContext(device, nullptr, false);
    });
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::openLoopback(const std::string& recordPath)
{
    // The loopback device needs no backend, but OpenAL Soft starts them all anyway.
    return withQuietSoundLibraries([&recordPath] { return openLoopbackDevice(recordPath); });
}

std::unique_ptr<OpenAlDevice> OpenAlDevice::openLoopbackDevice(const std::string& recordPath)
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    auto openLoop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto formatSupported =
        reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    if (!openLoop || !formatSupported)
        return nullptr;
    ALCdevice* device = openLoop(nullptr);
    if (!device)
        return nullptr;
    if (!formatSupported(device, kLoopbackRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        alcCloseDevice(device);
        return nullptr;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, static_cast<ALCint>(kLoopbackRate), 0};
    auto result = withContext(device, attributes, true);
    if (!result)
        return nullptr;
    if (!recordPath.empty()) {
        result->recording_ = std::fopen(recordPath.c_str(), "wb");
        if (!result->recording_)
            return nullptr;
        // Sizes are filled in when the recording ends.
        const auto header = wavHeader(PcmFormat{2, kLoopbackRate}, 0);
        if (std::fwrite(header.data(), 1, header.size(), result->recording_) != header.size())
            result->recordingFailed_ = true;
    }
    return result;
}

OpenAlDevice::~OpenAlDevice()
{
    if (makeCurrent()) {
        while (!buffers_.empty())
            destroySource(buffers_.begin()->first);
    }
    finishRecording();
    if (alcGetCurrentContext() == context_)
        alcMakeContextCurrent(nullptr);
    if (context_)
        alcDestroyContext(context_);
    if (device_)
        alcCloseDevice(device_);
}

bool OpenAlDevice::endRecording()
{
    return finishRecording();
}

bool OpenAlDevice::finishRecording()
{
    if (!recording_)
        return !recordingFailed_;
    // A WAV file cannot describe more than 4 GiB; a longer recording keeps its data but
    // states the largest size the header can hold.
    const uint32_t size = recordedBytes_ > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(recordedBytes_);
    const auto header = wavHeader(PcmFormat{2, kLoopbackRate}, size);
    if (std::fseek(recording_, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), recording_) != header.size())
        recordingFailed_ = true;
    if (std::fclose(recording_) != 0)
        recordingFailed_ = true;
    recording_ = nullptr;
    return !recordingFailed_;
}

// OpenAL calls act on the current context; a process may hold more than one device
// (tests do), so each call makes ours current first.
bool OpenAlDevice::makeCurrent()
{
    if (alcGetCurrentContext() == context_)
        return true;
    return alcMakeContextCurrent(context_) == ALC_TRUE;
}

std::vector<int16_t> OpenAlDevice::render(size_t frames)
{
    std::vector<int16_t> out;
    if (!loopback_ || frames == 0)
        return out;
    out.reserve(frames * 2);
    renderInPieces(frames, &out);
    return out;
}

std::vector<int16_t> OpenAlDevice::renderMilliseconds(uint64_t milliseconds)
{
    return render(framesFor(milliseconds));
}

void OpenAlDevice::advanceMilliseconds(uint64_t milliseconds)
{
    if (loopback_)
        renderInPieces(framesFor(milliseconds), nullptr);
}

size_t OpenAlDevice::framesFor(uint64_t milliseconds)
{
    // Split so that even the longest step cannot overflow: whole seconds, then the rest.
    const uint64_t seconds = milliseconds / 1000;
    const uint64_t scaled = (milliseconds % 1000) * kLoopbackRate + millisecondRemainder_;
    millisecondRemainder_ = scaled % 1000;
    return static_cast<size_t>(seconds * kLoopbackRate + scaled / 1000);
}

// However long the step, the mix goes through one small buffer a piece at a time, so
// a wait of hours costs no more memory than one of a frame.
void OpenAlDevice::renderInPieces(size_t frames, std::vector<int16_t>* out)
{
    if (!loopback_ || frames == 0 || !makeCurrent())
        return;
    static const auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!renderSamples)
        return;
    piece_.resize(kPieceFrames * 2);
    if (recording_)
        pieceBytes_.resize(kPieceFrames * 4);
    size_t done = 0;
    while (done < frames) {
        const size_t n = std::min(frames - done, kPieceFrames);
        renderSamples(device_, piece_.data(), static_cast<ALCsizei>(n));
        if (out)
            out->insert(out->end(), piece_.begin(), piece_.begin() + static_cast<std::ptrdiff_t>(n * 2));
        if (recording_) {
            for (size_t i = 0; i < n * 2; ++i)
                storeSample(pieceBytes_.data() + 2 * i, piece_[i]);
            const size_t written = std::fwrite(pieceBytes_.data(), 1, n * 4, recording_);
            recordedBytes_ += written;
            if (written != n * 4)
                recordingFailed_ = true;
        }
        done += n;
        renderedFrames_ += n;
    }
}

int OpenAlDevice::createSource()
{
    if (!makeCurrent())
        return 0;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0)
        return 0;
    // Plain stereo playback: no distance attenuation, no position.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    buffers_[static_cast<int>(source)];
    return static_cast<int>(source);
}

void OpenAlDevice::destroySource(int source)
{
    auto it = buffers_.find(source);
    if (it == buffers_.end() || !makeCurrent())
        return;
    const ALuint name = alName(source);
    alSourceStop(name);
    alSourcei(name, AL_BUFFER, 0);  // detaches every queued buffer
    for (ALuint buffer : it->second)
        alDeleteBuffers(1, &buffer);
    alDeleteSources(1, &name);
    buffers_.erase(it);
}

bool OpenAlDevice::queueBuffer(int source, const PcmFormat& format, std::span<const uint8_t> pcm)
{
    auto it = buffers_.find(source);
    if (it == buffers_.end() || !makeCurrent())
        return false;
    if ((format.channels != 1 && format.channels != 2) || format.rate == 0 || pcm.empty())
        return false;
    const size_t frameBytes = 2u * format.channels;
    const size_t size = pcm.size() - pcm.size() % frameBytes;
    if (size == 0 || size > 0x7FFFFFFF)
        return false;
    // OpenAL takes samples in native byte order; ours are little-endian.
    std::vector<int16_t> native(size / 2);
    for (size_t i = 0; i < native.size(); ++i)
        native[i] = loadSample(pcm.data() + 2 * i);
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    alBufferData(buffer, format.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, native.data(),
                 static_cast<ALsizei>(size), static_cast<ALsizei>(format.rate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return false;
    }
    alSourceQueueBuffers(alName(source), 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return false;
    }
    it->second.push_back(buffer);
    return true;
}

int OpenAlDevice::processedBuffers(int source)
{
    if (!buffers_.count(source) || !makeCurrent())
        return 0;
    ALint processed = 0;
    alGetSourcei(alName(source), AL_BUFFERS_PROCESSED, &processed);
    return processed;
}

void OpenAlDevice::unqueueProcessed(int source, int count)
{
    auto it = buffers_.find(source);
    if (it == buffers_.end() || count <= 0 || !makeCurrent())
        return;
    for (int i = 0; i < count && !it->second.empty(); ++i) {
        ALuint buffer = 0;
        alGetError();
        alSourceUnqueueBuffers(alName(source), 1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return;
        alDeleteBuffers(1, &buffer);
        it->second.pop_front();
    }
}

void OpenAlDevice::setLooping(int source, bool looping)
{
    if (buffers_.count(source) && makeCurrent())
        alSourcei(alName(source), AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void OpenAlDevice::setGain(int source, float gain)
{
    if (buffers_.count(source) && makeCurrent())
        alSourcef(alName(source), AL_GAIN, gain);
}

void OpenAlDevice::play(int source)
{
    if (buffers_.count(source) && makeCurrent())
        alSourcePlay(alName(source));
}

void OpenAlDevice::stop(int source)
{
    if (buffers_.count(source) && makeCurrent())
        alSourceStop(alName(source));
}

bool OpenAlDevice::isPlaying(int source)
{
    if (!buffers_.count(source) || !makeCurrent())
        return false;
    ALint state = AL_STOPPED;
    alGetSourcei(alName(source), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void OpenAlDevice::setMasterGain(float gain)
{
    if (makeCurrent())
        alListenerf(AL_GAIN, gain);
}

float OpenAlDevice::masterGain()
{
    ALfloat gain = 1.0f;
    if (makeCurrent())
        alGetListenerf(AL_GAIN, &gain);
    return gain;
}

}  // namespace varnel
