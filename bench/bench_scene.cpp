// One displayed step of the full-screen transition patterns on 800 x 600 frames. A step
// has to fit well inside the pattern's frame interval (8-20 ms at the default speed);
// the aim is under 1 ms. Each result carries "ms" (the best time of one step) and
// "x_memcpy": that time divided by the time of a memcpy of one frame's bytes
// (1,440,000), both measured in the same run.

#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/PixelOps.h"
#include "graphics/TransitionSteps.h"

namespace {

using varnel::bench::bestSeconds;
using varnel::bench::noise;

using varnel::Surface;

// A diagonal grey ramp, as a wipe mask.
Surface ramp()
{
    Surface s(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = s.at(x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>((x + y) * 255 / 1398);
        }
    return s;
}

Surface oldFrame = noise(1), newFrame = noise(2), mask = ramp(), work(800, 600), screen(800, 600);

void runStep(benchmark::State& state, const std::function<void()>& step)
{
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    const double stepTime = bestSeconds(step, 30);
    state.counters["ms"] = stepTime * 1000.0;
    state.counters["x_memcpy"] = stepTime / varnel::bench::frameMemcpySeconds();
}

void MemcpyFrame(benchmark::State& st)
{
    runStep(st, [] {
        std::memcpy(screen.pixels.data(), newFrame.pixels.data(), newFrame.pixels.size());
        benchmark::DoNotOptimize(screen.pixels.data());
    });
}
void Pattern5MaskWipe(benchmark::State& st)
{
    runStep(st, [] { varnel::MaskWipeBrightStep(oldFrame, newFrame, mask, 100, work); });
}
void Pattern12Mosaic(benchmark::State& st)
{
    runStep(st, [] { varnel::Mosaic(oldFrame, 8, work); });
}
void Pattern13SoftEdge(benchmark::State& st)
{
    runStep(st, [] { varnel::SoftEdgeStep(oldFrame, newFrame, 300, work); });
}
void Pattern15SteppingBand(benchmark::State& st)
{
    runStep(st, [] { varnel::SteppingBandStep(oldFrame, newFrame, 200, screen); });
}
void Pattern17FourPhase(benchmark::State& st)
{
    static const std::vector<uint8_t> table = varnel::FourPhaseTable(16, 5);
    runStep(st, [] { varnel::FourPhaseStep(oldFrame, newFrame, table, 1, work); });
}
void Pattern20ZoomFade(benchmark::State& st)
{
    runStep(st, [] { varnel::ZoomFadeStep(oldFrame, newFrame, 120, work); });
}
void Pattern21SlideFade(benchmark::State& st)
{
    runStep(st, [] { varnel::SlideFadeStep(oldFrame, newFrame, 120, false, work); });
}
void Pattern1CrossFade(benchmark::State& st)
{
    runStep(st, [] { varnel::CrossFadeScreen(newFrame, oldFrame, 100, work); });
}

BENCHMARK(MemcpyFrame);
BENCHMARK(Pattern1CrossFade);
BENCHMARK(Pattern5MaskWipe);
BENCHMARK(Pattern12Mosaic);
BENCHMARK(Pattern13SoftEdge);
BENCHMARK(Pattern15SteppingBand);
BENCHMARK(Pattern17FourPhase);
BENCHMARK(Pattern20ZoomFade);
BENCHMARK(Pattern21SlideFade);

}  // namespace

BENCHMARK_MAIN();
