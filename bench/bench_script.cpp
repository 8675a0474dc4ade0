// The line interpreter on a synthetic script of assignments, conditions and jumps that
// runs 100,300 lines per pass through it. Reported as lines per second, next to a
// memcpy of the same script bytes measured in the same run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "platform/headless/HeadlessPlatform.h"
#include "script/Script.h"

namespace {

using namespace varnel;

// The script repeats the same blocks, each of three working lines and a label, so this count
// controls how much interpreter work one pass does.
constexpr int kBlocks = 250;
constexpr int kIterations = 100;
// One pass is 1003 lines: ":top", the 4 lines of each of the 250 blocks, then the counter and the
// loop test. 100 passes give 100,300 lines, and the final "\" line makes 100,301.
constexpr int64_t kLinesPerRun = int64_t{kIterations} * (1 + 4 * kBlocks + 2) + 1;

// Each line ends in a NUL byte and all lines are joined into one image. Each "*go Lk" jumps to the
// label right after it, so every jump is taken but no line is skipped.
std::vector<uint8_t> syntheticScript()
{
    std::vector<std::string> lines = {":top"};
    for (int k = 0; k < kBlocks; ++k) {
        lines.push_back("!V003=V003+V001*2;F010=1");
        lines.push_back("*if (V003>=0) !V004=V004+1");
        lines.push_back("*go L" + std::to_string(k));
        lines.push_back(":L" + std::to_string(k));
    }
    lines.push_back("!V001=V001+1");
    // This sends control back to ":top" until V001, raised once per pass, reaches V002, which the
    // benchmark sets to 100.
    lines.push_back("*if (V001<V002) *go top");
    lines.push_back("\\");
    std::vector<uint8_t> bytes;
    for (const auto& l : lines) {
        bytes.insert(bytes.end(), l.begin(), l.end());
        bytes.push_back(0);
    }
    return bytes;
}

void BM_ScriptLines(benchmark::State& st)
{
    HeadlessPlatform platform{HeadlessOptions{}};
    MemorySettingsBackend settings;
    Engine engine(platform, settings, EngineOptions{});
    EngineState& s = engine.state;
    std::vector<uint8_t> bytes = syntheticScript();
    setImageBytes(s.mainImage, bytes.data(), bytes.size());
    int64_t lines = 0;
    // Every run starts from byte 0 with V001 = 0 and the click wait cleared. Without this reset,
    // later runs would start at the end of the script and do no work.
    for (auto _ : st) {
        s.script.readPos = 0;
        s.script.needLine = true;
        s.vars.V[1] = 0;
        s.vars.V[2] = kIterations;
        s.textFlow.clickWait = ClickWaitKind::None;
        while (s.textFlow.clickWait == ClickWaitKind::None) runScript(engine);
        lines += kLinesPerRun;
    }
    // Only a run that made all 100 passes leaves V001 at 100.
    if (s.vars.V[1] != kIterations) st.SkipWithError("the script did not run through");
    // kIsRate divides the lines counted over all iterations by the elapsed time.
    st.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptLines)->Unit(benchmark::kMillisecond);

void BM_MemcpyScriptBytes(benchmark::State& st)
{
    std::vector<uint8_t> bytes = syntheticScript();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : st) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemcpyScriptBytes);

}  // namespace

BENCHMARK_MAIN();
