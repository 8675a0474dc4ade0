// Sound decoding per second of output, as ratios to plain byte-to-sample widening of
// the same amount of data measured in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "audio/Zere.h"
#include "audio/ZereEncoder.h"

namespace {

constexpr uint32_t kRate = 44100;

varnel::PcmBuffer tone(uint16_t channels, uint32_t rate, double seconds)
{
    varnel::PcmBuffer p;
    p.format = varnel::PcmFormat{channels, rate};
    const size_t samples = static_cast<size_t>(seconds * rate) * channels;
    p.data.resize(samples * 2);
    for (size_t i = 0; i < samples; ++i)
        varnel::storeSample(p.data.data() + 2 * i,
                            static_cast<int16_t>(9000 * std::sin(static_cast<double>(i) * 0.031) +
                                                 4000 * std::sin(static_cast<double>(i) * 0.37)));
    return p;
}

// Reference: one second of stereo coded bytes each looked up in a table and stored as a
// little-endian sample, without the predictor.
void BM_WidenSecondReference(benchmark::State& state)
{
    std::vector<uint8_t> coded(kRate * 2);
    for (size_t i = 0; i < coded.size(); ++i)
        coded[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> pcm(coded.size() * 2);
    const auto& table = varnel::zereMusicTable();
    for (auto _ : state) {
        for (size_t i = 0; i < coded.size(); ++i)
            varnel::storeSample(pcm.data() + 2 * i, table[coded[i] & 0x7F]);
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pcm.size()));
}

// One second of a streamed stereo track, as the timer refill makes it (loop included).
void BM_MusicStreamSecond(benchmark::State& state)
{
    const auto entry = varnel::encodeZereMusic(tone(2, kRate, 5.5), kRate);
    varnel::ZereStream stream;
    varnel::openStreamDecoder(stream, std::make_unique<varnel::MemoryByteSource>(entry));
    int32_t s057 = 0;
    for (auto _ : state) {
        varnel::decodeNextSecond(stream, s057);
        benchmark::DoNotOptimize(stream.pcm.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.pcm.size()));
}

// One second of a stereo effect decoded whole (one-byte codes throughout).
void BM_EffectSecond(benchmark::State& state)
{
    const auto entry = varnel::encodeZereEffect(tone(2, kRate, 1.0));
    size_t bytes = 0;
    for (auto _ : state) {
        auto pcm = varnel::decodeEffect(entry);
        bytes = pcm->data.size();
        benchmark::DoNotOptimize(pcm->data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(BM_WidenSecondReference);
BENCHMARK(BM_MusicStreamSecond);
BENCHMARK(BM_EffectSecond);
BENCHMARK_MAIN();
