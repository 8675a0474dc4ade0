// Saving and loading a game in the real engine, headless. A save builds the slot with
// its thumbnail, writes it and syncs the global data (without waiting for the disk:
// that wait belongs to the disk, not to the engine); a load reads and checks the slot,
// syncs, reloads the script and rebuilds the scene. Neither may stutter the picture:
// the aim is under 5 ms each. Each result carries "ms" and "x_memcpy", the time over a
// memcpy of the slot's 220738 bytes measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/TestGame.h"
#include "data/AtomicFile.h"
#include "data/SaveSlot.h"
#include "engine/SaveGame.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"

namespace {

using namespace varnel;

const char kConfig[] = "TITLE:ベンチ\nMAKER_REG:Software\\Testers\\Bench\nGAME_ID:BENCH\nEND\n";
const char kMain[] = "*gra BG\n*spr BCHR\n*title 第一章\n葵「セーブとロードを測ります。\n\\\n";

struct Game {
    test::TestGame game{"bench-save"};
    std::unique_ptr<test::EngineHarness> harness;
    Game()
    {
        Surface bg = bench::noise(3);
        Surface chr(200, 400), mask(200, 400);
        FillRect(chr, Rect{0, 0, 200, 400}, packColour(200, 40, 40));
        FillRect(mask, Rect{0, 0, 200, 400}, packColour(255, 255, 255));
        game.script("_config", kConfig).script("main", kMain);
        game.entry("vn_gra.vrl", "BG", *EncodePackedPictureSmallest(bg))
            .entry("vn_gra.vrl", "BCHR", *EncodePackedPictureSmallest(chr))
            .entry("vn_gra.vrl", "MCHR", *EncodePackedPictureSmallest(mask));
        game.write();
        harness = std::make_unique<test::EngineHarness>(game.dir(), "settle\n");
        harness->run();
        // The load's iris transition is an animation the player is meant to see, not
        // work: shown at once, what is left is the load itself.
        harness->engine->state.settings.gMode = 1;
        setDurableWrites(false);
        SaveGame(*harness->engine, 1, true);
    }
};

Game& game()
{
    static Game g;
    return g;
}

double slotMemcpySeconds()
{
    static std::vector<uint8_t> from(kSlotFileSize, 7), to(kSlotFileSize);
    return bench::bestSeconds(
        [] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        },
        50, 20);
}

void run(benchmark::State& state, const std::function<void()>& fn)
{
    for (auto _ : state) fn();
    const double t = bench::bestSeconds(fn, 10);
    state.counters["ms"] = t * 1000.0;
    state.counters["x_memcpy"] = t / slotMemcpySeconds();
}

void MemcpySlot(benchmark::State& st)
{
    static std::vector<uint8_t> from(kSlotFileSize, 7), to(kSlotFileSize);
    run(st, [] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    });
}

void Save(benchmark::State& st)
{
    Engine& e = *game().harness->engine;
    run(st, [&] { benchmark::DoNotOptimize(SaveGame(e, 2, true)); });
}

void Load(benchmark::State& st)
{
    Engine& e = *game().harness->engine;
    run(st, [&] { benchmark::DoNotOptimize(LoadGame(e, 1, true)); });
}

}  // namespace

BENCHMARK(MemcpySlot);
BENCHMARK(Save)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
