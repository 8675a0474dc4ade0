#pragma once
// Ogg voices and music, decoded whole from a copy of the entry in memory: Ogg Vorbis
// here, Ogg Opus in OpusSound.

#include <cstdint>
#include <optional>
#include <span>

#include "audio/Pcm.h"

namespace varnel {

// Guards the decoded size against a forged total in the last page: about fifty
// minutes of 44.1 kHz stereo, far beyond any voice or track.
inline constexpr uint64_t kMaxDecodedSoundBytes = 512ull << 20;

// Decodes the whole stream to 16-bit little-endian PCM and trims its silent tail
// (oggTrimmedLength). An Ogg Opus entry goes to decodeOpusEntry; any other is read as
// Ogg Vorbis. Nothing when the library cannot open the stream or the stream
// has other than one or two channels; a read error ends the decode with what was
// decoded so far.
std::optional<PcmBuffer> decodeOggEntry(std::span<const uint8_t> entry);

// The length a decoded block of D bytes is played with: all of it up to 30 000 bytes;
// beyond that the last four bytes go, and then every trailing four-byte group of
// zeros, but never more than down to half the block.
size_t oggTrimmedLength(std::span<const uint8_t> pcm);

}  // namespace varnel
