#pragma once
// Damage shared by the tests of the Ogg decoders.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/OggSound.h"

namespace varnel::test {

// Flips bytes all over the audio pages of a good entry (from `firstAudioByte` on) at
// three strides: decoding must not crash, and whatever comes out is whole stereo frames.
inline void expectFlippedStereoDecodesToWholeFrames(const std::vector<uint8_t>& good, size_t firstAudioByte)
{
    for (size_t step : {size_t{7}, size_t{61}, size_t{509}}) {
        auto damaged = good;
        for (size_t i = firstAudioByte; i < damaged.size(); i += step)
            damaged[i] ^= 0x5A;
        const auto r = decodeOggEntry(damaged);
        if (r)
            EXPECT_EQ(r->data.size() % 4, 0u) << "stride " << step;
    }
}

}  // namespace varnel::test
