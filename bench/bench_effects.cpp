// The picture steps of effects and animations on 800 x 600 frames. Each result carries
// "x_memcpy": its time divided by the time of a memcpy of one frame's bytes
// (1,440,000), both measured in the same run.

#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <functional>
#include <vector>

#include "graphics/Animation.h"
#include "graphics/Canvas.h"
#include "graphics/Effects.h"
#include "graphics/PixelOps.h"

namespace {

using varnel::Surface;
using varnel::bench::bestSeconds;
using varnel::bench::noise;

void runAgainstMemcpy(benchmark::State& state, const std::function<void()>& op)
{
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    state.counters["x_memcpy"] = bestSeconds(op, 30) / varnel::bench::frameMemcpySeconds();
}

Surface frame = noise(1), previous = noise(2), scratch(800, 600), out(800, 600);

Surface overlayFrame()
{
    Surface s(1600, 600);
    const Surface image = noise(3), mask = noise(4);
    varnel::DrawSurface(s, image, 0, 0);
    varnel::DrawSurface(s, mask, 800, 0);
    return s;
}

// "animq": a 400 x 300 half frame doubled to 800 x 600.
void EnlargeFrame(benchmark::State& st)
{
    static std::vector<uint32_t> half = [] {
        std::vector<uint32_t> h(400 * 300);
        uint32_t x = 7;
        for (auto& v : h) v = (x = x * 1664525u + 1013904223u) & 0xFFFFFF;
        return h;
    }();
    static std::vector<uint32_t> full(800 * 600);
    runAgainstMemcpy(st, [] { varnel::EnlargeFrame(half.data(), 400, 300, full.data()); });
}

void NegativeFlash(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::NegativeFrame(frame, out); }); }

void TintFlash(benchmark::State& st)
{
    runAgainstMemcpy(st, [] { varnel::TintFrame(frame, varnel::packColour(255, 0, 0), 128, scratch, out); });
}

void SolidFlash(benchmark::State& st)
{
    runAgainstMemcpy(st, [] { varnel::FillRect(out, varnel::Rect{0, 0, 800, 600}, varnel::packColour(255, 255, 255)); });
}

void OverlayAnimationFrame(benchmark::State& st)
{
    static const Surface overlay = overlayFrame();
    runAgainstMemcpy(st, [] { varnel::BlendOverlayFrame(frame, overlay, out); });
}

void SepiaFadeStep(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::CrossFadeScreen(frame, previous, 120, out); }); }

// One scroll step: the 800 x 600 view of an 800 x 1200 picture.
void ScrollStep(benchmark::State& st)
{
    static const Surface tall = [] {
        Surface s(800, 1200);
        varnel::DrawSurface(s, noise(5), 0, 0);
        varnel::DrawSurface(s, noise(6), 0, 600);
        return s;
    }();
    runAgainstMemcpy(st, [] { varnel::CopyRect(out, 0, 0, tall, varnel::Rect{0, 321, 800, 600}); });
}

// One background animation step: the frame, then the window area over it.
void BackgroundAnimationStep(benchmark::State& st)
{
    runAgainstMemcpy(st, [] {
        varnel::DrawSurface(out, frame, 0, 0);
        varnel::CopyRect(out, 20, 420, previous, varnel::Rect{20, 420, 760, 170});
    });
}

}  // namespace

BENCHMARK(EnlargeFrame);
BENCHMARK(NegativeFlash);
BENCHMARK(TintFlash);
BENCHMARK(SolidFlash);
BENCHMARK(OverlayAnimationFrame);
BENCHMARK(SepiaFadeStep);
BENCHMARK(ScrollStep);
BENCHMARK(BackgroundAnimationStep);

BENCHMARK_MAIN();
