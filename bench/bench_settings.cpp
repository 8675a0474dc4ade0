// The start-up read of the settings store from a large settings file: 20,000 keys
// (other games' sections, values a tool left behind) around the game's own. The aim is
// under 0.5 s and 50 MB. Each result carries "s", "MB" (resident memory the read added,
// measured from a fresh process state) and "x_read_bytes", the time over reading the
// file's bytes once, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/AtomicFile.h"
#include "data/GameDefinition.h"
#include "data/SettingsStore.h"
#include "platform/common/QtSettingsBackend.h"

namespace {

using namespace varnel;

constexpr int kKeys = 20000;

struct LargeStore {
    std::filesystem::path root;
    std::string file;
    GameDefinition def;
    LargeStore()
    {
        root = std::filesystem::temp_directory_path() / ("varnel-bench-settings-" + std::to_string(::getpid()));
        def.makerReg = "Software\\Bench\\Large";
        def.gameId = "GAME";
        def.fontName = "Font";
        file = QtSettingsBackend(root.string()).filePath(def.makerReg);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The game's own section among a hundred others of 200 keys each.
        out << "[GAME]\nVol1=-500\nFONTSIZE=22\nPlayerName=\xE4\xBD\x90\xE8\x97\xA4\n";
        for (int s = 0; s < kKeys / 200; ++s) {
            out << "\n[other" << s << "]\n";
            for (int k = 0; k < 200; ++k) out << "Key" << k << "=value " << s * 200 + k << "\n";
        }
    }
    ~LargeStore()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

LargeStore& store()
{
    static LargeStore s;
    return s;
}

void readStore()
{
    QtSettingsBackend backend(store().root.string());
    SettingsStore settings;
    settings.readAll(backend, store().def, 1920, 1080, 806, 629);
    if (settings.vol[0] != -500 || settings.fontSize != 22) std::abort();
    benchmark::DoNotOptimize(settings);
}

long residentKiB()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

void SettingsReadAllLargeFile(benchmark::State& state)
{
    store();
    const long before = residentKiB();
    readStore();
    const long after = residentKiB();
    for (auto _ : state) readStore();
    const double t = bench::bestSeconds(readStore, 3);
    const double reference = bench::bestSeconds(
        [] {
            auto bytes = readWholeFile(store().file, SIZE_MAX);
            benchmark::DoNotOptimize(bytes);
        },
        10);
    state.counters["s"] = t;
    state.counters["MB"] = static_cast<double>(after - before) / 1024.0;
    state.counters["x_read_bytes"] = t / reference;
}
BENCHMARK(SettingsReadAllLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
