#pragma once
// Source sounds to archive entries and back: the content tool's side of the sound
// formats, kept here so it can be tested without running the tool.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

enum class ZereCoding { Effect, Music };

// A WAV file (16-bit PCM, mono or stereo) to a ZERE entry in the given coding. For music,
// `loopStart` is the frame where the loop resumes; it must lie inside the sound.
// Returns an error message on failure.
std::optional<std::string> wavToZere(std::span<const uint8_t> wav, ZereCoding coding, uint32_t loopStart,
                                     std::vector<uint8_t>& out);

// A ZERE entry to a WAV file. The music coding is decoded whole from its frame count.
std::optional<std::string> zereToWav(std::span<const uint8_t> entry, ZereCoding coding, std::vector<uint8_t>& out);

// Which coding an entry most likely uses: the entry does not say, but the music coding
// needs a step multiplier and holds exactly one byte per sample after the header.
ZereCoding guessZereCoding(std::span<const uint8_t> entry);

// The loop start of a music sidecar file: a decimal sample (frame) number, with optional
// surrounding white space.
std::optional<uint32_t> parseLoopStart(std::string_view text);

// Checks that an Ogg Vorbis or Ogg Opus file decodes; returns why not.
std::optional<std::string> checkOggSound(std::span<const uint8_t> bytes);

}  // namespace varnel
