// The present path: an 800 x 600 frame into the window's 32-bit back image, as
// every shown frame takes it. "x_memcpy" is its time over a memcpy of one frame
// (1,440,000 bytes) and "x_blend" over one cross-fade step of a frame, both
// measured in the same run. The plain pixel-at-a-time conversion and the byte
// loop into a 24-bit image it replaced are measured beside it.

#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/FrameConvert.h"
#include "graphics/PixelOps.h"

namespace {

using varnel::Rect;
using varnel::Surface;
using varnel::bench::bestSeconds;
using varnel::bench::noise;

const Surface frame = noise(7);
const Surface other = noise(8);
std::vector<uint32_t> back(800 * 600);
std::vector<uint8_t> back24(800 * 600 * 3);
Surface blended(800, 600);

double blendSeconds()
{
    static const double t = bestSeconds([] { varnel::CrossFadeScreen(frame, other, 100, blended); }, 30);
    return t;
}

void runPresent(benchmark::State& state, const std::function<void()>& op)
{
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    const double t = bestSeconds(op, 30);
    state.counters["x_memcpy"] = t / varnel::bench::frameMemcpySeconds();
    state.counters["x_blend"] = t / blendSeconds();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1440000);
}

void PresentFrame(benchmark::State& st)
{
    runPresent(st, [] {
        varnel::PresentToXrgb32(frame, Rect{0, 0, 800, 600}, reinterpret_cast<uint8_t*>(back.data()), 3200, 800, 600);
        benchmark::DoNotOptimize(back.data());
    });
}

void PresentFramePlainLoop(benchmark::State& st)
{
    runPresent(st, [] {
        for (int y = 0; y < 600; ++y) varnel::reference::ConvertRowToXrgb32(frame.row(y), back.data() + 800 * y, 800);
        benchmark::DoNotOptimize(back.data());
    });
}

// What present did before: blue-green-red to red-green-blue bytes, a byte at a time.
void PresentFrameOldByteLoop(benchmark::State& st)
{
    runPresent(st, [] {
        for (int y = 0; y < 600; ++y) {
            const uint8_t* src = frame.row(y);
            uint8_t* dst = back24.data() + 2400 * y;
            for (int i = 0; i < 800; ++i) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                src += 3;
                dst += 3;
            }
        }
        benchmark::DoNotOptimize(back24.data());
    });
}

void CrossFadeStep(benchmark::State& st)
{
    runPresent(st, [] { varnel::CrossFadeScreen(frame, other, 100, blended); });
}

}  // namespace

BENCHMARK(PresentFrame);
BENCHMARK(PresentFramePlainLoop);
BENCHMARK(PresentFrameOldByteLoop);
BENCHMARK(CrossFadeStep);

BENCHMARK_MAIN();
