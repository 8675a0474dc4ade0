#pragma once
// Turns 16-bit PCM into ZERE entries. Both codings are lossy; the encoder is a
// closed-loop quantiser: for every sample it picks the code whose decoded value lies
// closest to the input, starting from the value the decoder will actually hold
// (including the effect coding's return to silence 300 codes before the end).
// Ties go to the lowest code. Ramps are not produced: each effect sample is one code.

#include <cstdint>
#include <vector>

#include "audio/Pcm.h"

namespace varnel {

// Effect coding: mono or stereo PCM to an entry decodeEffect plays back.
std::vector<uint8_t> encodeZereEffect(const PcmBuffer& pcm);

// The multiplier the music encoder picks by itself: the smallest that lets the largest
// step of the table follow the steepest change between neighbouring samples (1 to 255).
uint8_t chooseMusicMultiplier(const PcmBuffer& pcm);

// Music coding with the loop resuming at frame `loopStartFrame` (0 = the start; beyond the
// end counts as the start). The loop predictors are the decoder's values just before that
// frame, so the loop repeats the first pass exactly. `multiplier` 0 = chooseMusicMultiplier.
std::vector<uint8_t> encodeZereMusic(const PcmBuffer& pcm, uint32_t loopStartFrame, uint8_t multiplier = 0);

}  // namespace varnel
