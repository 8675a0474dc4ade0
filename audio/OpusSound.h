#pragma once
// Ogg Opus voices and music, decoded whole from the entry's bytes in memory: the same
// place in the engine as Ogg Vorbis, for games whose sounds come as Opus.

#include <cstdint>
#include <optional>
#include <span>

#include "audio/Pcm.h"

namespace varnel {

// Opus always decodes at 48 kHz: the PCM says so and the device plays it at that rate.
inline constexpr uint32_t kOpusRate = 48000;

// True when the entry's first bytes are an Ogg stream whose first packet is an Opus
// identification header (an Ogg Vorbis entry is not).
bool isOpusEntry(std::span<const uint8_t> entry);

// Decodes the whole stream to 16-bit little-endian PCM at 48 kHz without dithering and
// trims its silent tail with the rule of Ogg Vorbis (oggTrimmedLength). Mono when every
// link of the stream is mono, otherwise stereo. Nothing when the library cannot open
// the stream or a link has more than two channels; a damaged packet ends the decode with
// what was decoded so far.
std::optional<PcmBuffer> decodeOpusEntry(std::span<const uint8_t> entry);

}  // namespace varnel
