#pragma once
// ZERE: the engine's own sound coding. A 48-byte header, then either the effect
// coding (variable-length difference codes with linear ramps, one block per
// channel, decoded whole) or the music coding (one difference byte per sample,
// channels interleaved, streamed a second at a time and looped).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/ByteSource.h"
#include "audio/Pcm.h"
#include "audio/SoundDevice.h"

namespace varnel {

// All predictor arithmetic wraps to 16 bits; there is no clamping in either coding.
inline int16_t wrap16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
}

inline constexpr size_t kZereHeaderSize = 48;

struct ZereHeader {
    uint8_t multiplier = 0;     // offset 5: music step multiplier
    uint16_t channels = 0;      // offset 6: music channel count
    uint32_t rate = 0;          // offset 8: music frames per second
    uint32_t dataSize = 0;      // offset 12: coded bytes after the header
    uint32_t frameCount = 0;    // offset 16: frames decodeMusicWhole produces
    uint32_t pcmSize = 0;       // offset 20: bytes of decoded PCM (the device buffer)
    uint32_t loopStart = 0;     // offset 24: coded byte where the loop resumes
    int16_t loopLeft = 0;       // offset 28: left predictor at the loop start
    int16_t loopRight = 0;      // offset 30: right predictor at the loop start
    PcmFormat format;           // offsets 32..47: the buffer format (channels at 34, rate at 36)
};

// Reads the header; nothing when the entry is shorter than 48 bytes or lacks "ZERE".
std::optional<ZereHeader> parseZereHeader(std::span<const uint8_t> entry);

// The step tables of the two codings and the ramp lengths of the effect coding.
const std::array<int16_t, 128>& zereMusicTable();
const std::array<int16_t, 64>& zereEffectTable();
const std::array<int, 8>& zereRampLengths();

// Effect coding, decoded whole into a buffer of the header's PCM size (rounded down
// to whole frames and capped by what the coded bytes can expand to). Nothing when the
// signature is missing, the channel count is not 1 or 2, or a channel block lies
// outside the entry. Codes that run past the end of the entry end that channel early.
std::optional<PcmBuffer> decodeEffect(std::span<const uint8_t> entry);

// Music coding decoded whole (the sounds of animations): the header's frame count,
// predictors from 0, into a buffer of the header's PCM size (capped likewise).
// `s057` is the play-once marker: at 2 or more every sample comes out as silence.
std::optional<PcmBuffer> decodeMusicWhole(std::span<const uint8_t> entry, int32_t s057);

// Decodes `frames` frames of the music coding from `coded` into `out` (16-bit LE).
void decodeMusicFrames(const uint8_t* coded, size_t frames, int channels, uint8_t multiplier,
                       std::array<int16_t, 2>& predictors, int32_t s057, uint8_t* out);

// The looping music stream: four one-second segments queued on one device source;
// each segment the device finishes is refilled with the next second.
struct ZereStream {
    std::unique_ptr<ByteSource> source;
    int deviceSource = 0;             // 0 = no stream
    PcmFormat format;                 // handed to the device
    int channels = 1;                 // of the coded data
    uint32_t rate = 0;
    uint8_t multiplier = 0;
    uint64_t end = 0;                 // E: end of the coded data
    uint64_t loop = 0;                // L: loop position
    uint64_t position = 0;            // P: next coded byte to read
    std::array<int16_t, 2> predictors{};
    std::array<int16_t, 2> loopPredictors{};
    int nextSegment = 0;              // N: next segment to refill, 0..3
    std::vector<uint8_t> coded;       // scratch: one second of coded bytes
    std::vector<uint8_t> pcm;         // scratch: one second of PCM

    bool active() const { return deviceSource != 0; }
    size_t secondBytes() const { return static_cast<size_t>(rate) * 2 * static_cast<size_t>(channels); }
};

// Reads the header and positions the decoder at the start of the data; does not touch
// the device. False (stream left inactive) on a missing signature, a channel count other
// than 1 or 2, or a rate outside 1..384000.
bool openStreamDecoder(ZereStream& stream, std::unique_ptr<ByteSource> source);
// Decodes the next second into stream.pcm, looping at the data's end with the loop
// predictors; at the loop point a play-once marker of 1 becomes 2.
void decodeNextSecond(ZereStream& stream, int32_t& s057);

// Stops any stream, then starts `source` (the entry's bytes) looping at `gain`.
bool startStream(ZereStream& stream, SoundDevice& device, std::unique_ptr<ByteSource> source, int32_t& s057,
                 float gain);
// Replaces every segment the device has finished with the next second.
void refillStream(ZereStream& stream, SoundDevice& device, int32_t& s057);
// Stops the channel and closes the source.
void stopStream(ZereStream& stream, SoundDevice& device);

}  // namespace varnel
