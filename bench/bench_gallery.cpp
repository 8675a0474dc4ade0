// Opening a gallery page in the real engine, headless: reading the view definition,
// loading the plates and the digit strip, counting the items of every set, decoding
// both page pictures, blending the plates and the percentage and presenting the frame.
// A page must appear within one frame: the aim is under 20 ms. Each result carries
// "ms" and "x_memcpy", the time over a memcpy of an 800 x 600 x 4 frame measured in
// the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/TestGame.h"
#include "extras/GalleryScreen.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"

namespace {

using namespace varnel;

const char kConfig[] = "TITLE:ベンチ\nMAKER_REG:Software\\Testers\\Bench\nGAME_ID:BENCH\nEND\n";
const char kMain[] = "*gra EV1\n*gra EV4\n*viewer VIEW_1\n";

std::string viewText()
{
    std::string v =
        ":VIEW_0\n{\nM1:20,20,180,60\nM2:200,20,360,60\n}\n"
        ":VIEW_1\n{\nTYPE:0\nGRA:PAGE_N,PAGE_H\nPLATE:PLATE\nPLATE2:PLATE2\nPER_NUM:DIGITS\n"
        "PER_POS:660,28\nSET:2\nTHM_SIZE:160,120\nNEXT:620,520,760,570\nPREV:440,520,580,570\n"
        "EXIT:40,520,180,570\n";
    for (int n = 1; n <= 12; ++n)
        v += std::to_string(n) + ":" + std::to_string(20 + (n - 1) % 4 * 190) + "," +
             std::to_string(80 + (n - 1) / 4 * 140) + "\n";
    v += "}\n";
    for (int set = 0; set < 2; ++set) {
        v += "{\n";
        for (int n = 1; n <= 12; ++n) v += std::to_string(n) + ":EV" + std::to_string(set * 12 + n) + ",EVX\n";
        v += "}\n";
    }
    return v;
}

Surface sideBySide(int w, int h, uint32_t seed)
{
    Surface s = bench::noise(seed);
    Surface out(2 * w, h);
    CopyRect(out, 0, 0, s, Rect{0, 0, 2 * w, h});
    return out;
}

struct Game {
    test::TestGame game{"bench-gallery"};
    std::unique_ptr<test::EngineHarness> harness;
    Game()
    {
        game.script("_config", kConfig).script("main", kMain).script("view", viewText());
        game.entry("vn_gra.vrl", "PAGE_N", *EncodePackedPictureSmallest(bench::noise(1)))
            .entry("vn_gra.vrl", "PAGE_H", *EncodePackedPictureSmallest(bench::noise(2)))
            .entry("vn_gra.vrl", "PLATE", *EncodePackedPictureSmallest(sideBySide(160, 120, 3)))
            .entry("vn_gra.vrl", "PLATE2", *EncodePackedPictureSmallest(sideBySide(160, 120, 4)))
            .entry("vn_gra.vrl", "DIGITS", *EncodePackedPictureSmallest(sideBySide(16, 240, 5)));
        game.write();
        harness = std::make_unique<test::EngineHarness>(game.dir(), "settle\n");
        harness->run();
    }
};

Game& game()
{
    static Game g;
    return g;
}

void run(benchmark::State& state, const std::function<void()>& fn) { bench::reportAgainstMemcpy(state, fn); }

void MemcpyFrame(benchmark::State& st)
{
    static std::vector<uint8_t> from(800 * 600 * 4, 7), to(800 * 600 * 4);
    for (auto _ : st) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(MemcpyFrame);

// The whole "viewer" command: definition, plates, item states, page.
void OpenGalleryView(benchmark::State& st)
{
    Engine& e = *game().harness->engine;
    run(st, [&] { OpenView(e, "VIEW_1"); });
}
BENCHMARK(OpenGalleryView)->Unit(benchmark::kMillisecond);

// A page turn: both looks decoded, plates and digits blended, the frame presented.
void DrawGalleryPageBench(benchmark::State& st)
{
    Engine& e = *game().harness->engine;
    OpenView(e, "VIEW_1");
    run(st, [&] { DrawGalleryPage(e); });
}
BENCHMARK(DrawGalleryPageBench)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
