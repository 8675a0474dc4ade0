// Typing one character from the glyph cache: the cache search, the two 32 x 35
// blends (shadow and glyph) into an 800 x 600 frame, and the copy of the cell's
// rectangle to the screen. Its result carries "x_copy": its time divided by the
// time of that rectangle copy alone, both measured in the same run, so the figure
// does not depend on the machine. The absolute time per character is the
// benchmark's own; the engine needs it well below the 20 ms of an idle pass (the
// target is 20 us).

#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "text/GlyphRenderer.h"

namespace {

using varnel::bench::bestSeconds;
using varnel::bench::DenseGlyphs;
using varnel::bench::noise;

using namespace varnel;

void BM_TypeCharacterFromCache(benchmark::State& state)
{
    GlyphRenderer r;
    // Every character the same dense 20 x 22 bitmap: only cache hits are timed.
    const DenseGlyphs::Box box{.width = 20, .height = 22, .originX = 1, .originY = 18, .ascent = 17};
    initGlyphRenderer(r, std::make_unique<DenseGlyphs>(box), "face", 19, false);
    Surface frame = noise(1);
    Surface screen(800, 600);
    // "日", the last character of the pre-rendered set: the longest search among them.
    const std::string_view character = "\x93\xfa";
    int x = 0;
    const auto copy = [&] {
        CopyRect(screen, x, 420, frame, Rect{x, 420, kGlyphCellWidth, kGlyphCellHeight});
        benchmark::DoNotOptimize(screen.pixels.data());
    };
    const auto type = [&] {
        renderGlyph(r, character);
        blendGlyph(r, frame, x, 420);
        copy();
        x = (x + 24) % 760;
    };
    for (auto _ : state) {
        type();
        benchmark::ClobberMemory();
    }
    const double typeTime = bestSeconds(type, 30, 200);
    const double copyTime = bestSeconds(copy, 30, 200);
    state.counters["x_copy"] = typeTime / copyTime;
    state.counters["us_per_char"] = typeTime * 1e6;
    state.counters["cache_entries"] = static_cast<double>(r.cache.size());
}
BENCHMARK(BM_TypeCharacterFromCache);

void BM_CellRectangleCopy(benchmark::State& state)
{
    Surface frame = noise(2);
    Surface screen(800, 600);
    for (auto _ : state) {
        CopyRect(screen, 100, 420, frame, Rect{100, 420, kGlyphCellWidth, kGlyphCellHeight});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CellRectangleCopy);

}  // namespace

BENCHMARK_MAIN();
