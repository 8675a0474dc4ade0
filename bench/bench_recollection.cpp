// Opening the recollection screen in the real engine, headless: three screen pictures
// decoded, the row panel, a tab of 75 unlocked scenes under headings and a play list of
// 25 drawn in the screen's face, and the frame presented. The player sees it open at
// once only if it takes less than a frame: the aim is under 20 ms. Each result carries
// "ms" and "x_memcpy", the time over a memcpy of an 800 x 600 x 4 frame measured in the
// same run.
#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/TestGame.h"
#include "engine/Engine.h"
#include "extras/RecollectionScreen.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"

namespace {

using namespace varnel;

const char kConfig[] = "TITLE:ベンチ\nMAKER_REG:Software\\Testers\\Bench\nGAME_ID:BENCH\nEND\n";

// Two rows; the first tab holds 75 scenes in five groups of fifteen.
std::string flashback()
{
    std::string text = "haru,natsu,aki\nfuyu\n:haru\n";
    for (int g = 0; g < 5; ++g) {
        text += "*第" + std::to_string(g + 1) + "章\n";
        for (int k = 0; k < 15; ++k) text += "思い出の場面その" + std::to_string(g * 15 + k) + ",s" + std::to_string(g * 15 + k) + "\n";
    }
    return text + ":natsu\n:aki\n:fuyu\n:END\n";
}

struct Game {
    test::TestGame game{"bench-recollection"};
    std::unique_ptr<test::EngineHarness> harness;
    Game()
    {
        std::string main;
        for (int n = 0; n < 75; ++n) {
            main += "*call s" + std::to_string(n) + "\n";
            game.script("s" + std::to_string(n), "");
        }
        main += "はじめ\n\\\n";
        game.script("_config", kConfig).script("main", main).script("sys_flashbak", flashback());
        game.entry("vn_gra.vrl", "SS_KAISO", *EncodePackedPictureSmallest(bench::noise(1)))
            .entry("vn_gra.vrl", "SS_KAISO2", *EncodePackedPictureSmallest(bench::noise(2)));
        Surface strip(40, 184);
        FillRect(strip, Rect{0, 0, 40, 184}, 0x808080);
        game.entry("vn_gra.vrl", "SS_KAISO_P", *EncodePackedPictureSmallest(strip));
        game.write();
        harness = std::make_unique<test::EngineHarness>(game.dir(), "settle\n");
        harness->run();
        EngineState& s = harness->engine->state;
        for (int k = 0; k < 25; ++k) s.saves.recollection.scenes[0][static_cast<size_t>(k)] = 2 + k;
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
    run(st, [] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    });
}

void OpenRecollection(benchmark::State& st)
{
    Engine& e = *game().harness->engine;
    run(st, [&] {
        benchmark::DoNotOptimize(EnterRecollection(e));
        LeaveRecollection(e);
    });
}

}  // namespace

BENCHMARK(MemcpyFrame);
BENCHMARK(OpenRecollection)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
