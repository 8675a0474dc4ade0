#pragma once
// RIFF WAVE files of 16-bit PCM: read for the sound tools, written for decoded sound
// and for recordings of the mixed output.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/Pcm.h"

namespace varnel {

struct WavResult {
    std::optional<PcmBuffer> pcm;
    std::string error;  // why the file was refused, when pcm is empty
};

// Accepts format tag 1 (or the extensible tag with 16-bit PCM), one or two channels and
// 16 bits per sample. A data chunk longer than the file is cut at the file's end.
WavResult parseWav(std::span<const uint8_t> bytes);

// The 44-byte header of a canonical WAV file holding `dataBytes` bytes of 16-bit PCM.
std::vector<uint8_t> wavHeader(const PcmFormat& format, uint32_t dataBytes);
std::vector<uint8_t> writeWav(const PcmBuffer& pcm);

}  // namespace varnel
