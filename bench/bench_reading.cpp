// The log window: opening it over the darkened scene (scale the scene, blend the
// scroll bar, draw 29 lines, show the frame) and scrolling it by one line (draw and
// show again). Each result carries "x_memcpy": its time divided by the time of one
// memcpy of an 800 x 600 frame measured in the same run. The target is within 4x,
// so the list keeps up with a fast wheel.

#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <memory>
#include <string>

#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "graphics/Surfaces.h"
#include "platform/headless/HeadlessPlatform.h"
#include "text/Backlog.h"
#include "text/GlyphRenderer.h"
#include "text/LogWindow.h"

namespace {

using namespace varnel;
using varnel::bench::bestSeconds;
using varnel::bench::DenseGlyphs;
using varnel::bench::frameMemcpySeconds;
using varnel::bench::noise;

// An engine with a scene, the glyph renderer and a full backlog of 200 lines of 26
// two-byte characters each, a story in progress.
struct Setup {
    HeadlessPlatform platform{HeadlessOptions{}};
    MemorySettingsBackend settings;
    std::unique_ptr<Engine> engine;
    Setup()
    {
        engine = std::make_unique<Engine>(platform, settings, EngineOptions{});
        EngineState& s = engine->state;
        CreateSurfaces(s.surfaces);
        s.surfaces.SceneSurface = noise(3);
        s.surfaces.FrameSurface = noise(4);
        // Every character the same dense 18 x 18 bitmap.
        const DenseGlyphs::Box box{.width = 18, .height = 18, .originX = 0, .originY = 16, .ascent = 16};
        initGlyphRenderer(s.glyphs, std::make_unique<DenseGlyphs>(box), "face", 19, false);
        s.vars.S[28] = 1;
        for (int line = 0; line < 200; ++line) {
            for (int c = 0; c < 26; ++c) {
                const char ch[2] = {static_cast<char>(0x88 + (line + c) % 8), static_cast<char>(0x9F + c)};
                backlogAppendChar(*engine, std::string_view(ch, 2));
            }
            backlogEndLine(*engine);
        }
    }
};

void BM_OpenLogWindow(benchmark::State& state)
{
    Setup setup;
    Engine& e = *setup.engine;
    const auto open = [&] {
        openLogWindow(e);
        // Closed by hand: the measured part is the opening alone.
        e.state.logWindowOpen = false;
        e.state.menuLock = false;
    };
    for (auto _ : state) open();
    const double t = bestSeconds(open, 20, 5);
    state.counters["x_memcpy"] = t / frameMemcpySeconds();
    state.counters["us"] = t * 1e6;
}
BENCHMARK(BM_OpenLogWindow);

void BM_ScrollLogWindowOneLine(benchmark::State& state)
{
    Setup setup;
    Engine& e = *setup.engine;
    openLogWindow(e);
    int direction = 1;
    const auto scroll = [&] {
        // Up and down through the list, one line a step.
        if (e.state.backlog.scroll >= logWindowMaxScroll(e.state)) direction = -1;
        if (e.state.backlog.scroll <= 0) direction = 1;
        scrollLogWindow(e, direction);
    };
    for (auto _ : state) scroll();
    const double t = bestSeconds(scroll, 20, 20);
    state.counters["x_memcpy"] = t / frameMemcpySeconds();
    state.counters["us"] = t * 1e6;
}
BENCHMARK(BM_ScrollLogWindowOneLine);

}  // namespace

BENCHMARK_MAIN();
