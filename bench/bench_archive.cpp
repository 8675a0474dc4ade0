// Archive index work at start-up and per lookup, as ratios to plain memory traffic
// over the same bytes measured in the same run.

#include <benchmark/benchmark.h>

#include <cstring>

#include "data/ArchiveDirectory.h"
#include "data/ArchiveWriter.h"
#include "data/ShiftJis.h"

namespace {

// The directory holds this many names, so a parse and a missed lookup each walk enough entries to
// take measurable time.
constexpr int kEntries = 5000;

// Builds the typed archive bytes used by every benchmark here, with names ev0_b to ev4999_b and an
// empty second field for each entry.
std::vector<uint8_t> typedDirectory()
{
    std::vector<varnel::PackEntry> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back({"ev" + std::to_string(i) + "_b", {}});
    std::vector<uint8_t> out;
    varnel::buildTypedArchive(entries, 32, out);
    return out;
}

// Reference for BM_ParseTypedDirectory: the same number of bytes is copied, and both report bytes
// processed, so their throughputs compare directly.
void BM_MemcpyDirectory(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = typedDirectory();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Forces the copy to be written out on every iteration, so repeated identical copies
        // cannot be merged or dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ParseTypedDirectory(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = typedDirectory();
    std::vector<varnel::ArchiveEntry> entries;
    for (auto _ : state) {
        // Both the fault result and the entry data are passed to DoNotOptimize, so the parse
        // cannot be removed as unused.
        auto fault = varnel::parseTypedDirectory(bytes, bytes.size(), entries);
        benchmark::DoNotOptimize(fault);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// One lookup that misses every entry of an index: the worst case of find.
void BM_FindMiss(benchmark::State& state)
{
    varnel::ArchiveSet set;
    const std::vector<uint8_t> bytes = typedDirectory();
    // The parse result is ignored, and the entries go straight into the Gra1 archive that find
    // searches.
    varnel::parseTypedDirectory(bytes, bytes.size(), set.archive(varnel::ArchiveId::Gra1).entries);
    for (auto _ : state) {
        auto where = set.find({varnel::ArchiveId::Gra1}, "missing_name");
        benchmark::DoNotOptimize(where);
    }
}

// Reference for BM_FindMiss: scanning the same names with memcmp only.
void BM_ScanNamesMemcmp(benchmark::State& state)
{
    varnel::ArchiveSet set;
    const std::vector<uint8_t> bytes = typedDirectory();
    varnel::parseTypedDirectory(bytes, bytes.size(), set.archive(varnel::ArchiveId::Gra1).entries);
    const auto& entries = set.archive(varnel::ArchiveId::Gra1).entries;
    // The built names have 5 to 8 characters and this one has 12, so the length test fails for
    // every built name before memcmp is reached.
    const std::string wanted = "MISSING_NAME";
    for (auto _ : state) {
        int hits = 0;
        for (const auto& e : entries)
            hits += e.name.size() == wanted.size() && std::memcmp(e.name.data(), wanted.data(), wanted.size()) == 0;
        benchmark::DoNotOptimize(hits);
    }
}

void BM_SjisToUtf8(benchmark::State& state)
{
    std::string text;
    // Each repetition is 11 bytes, so 2000 of them give 22,000 input bytes. The literal is split
    // before "abc" because a hex escape would otherwise take a, b and c as more hex digits.
    for (int i = 0; i < 2000; ++i)
        text += "\x82\xA0\x82\xA2" "abc\x8A\xBF\x8E\x9A";
    for (auto _ : state) {
        std::string utf8 = varnel::sjisToUtf8(text);
        benchmark::DoNotOptimize(utf8.data());
    }
    // Throughput is counted in input bytes, not in the length of the UTF-8 output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_MemcpyDirectory);
BENCHMARK(BM_ParseTypedDirectory);
BENCHMARK(BM_ScanNamesMemcmp);
BENCHMARK(BM_FindMiss);
BENCHMARK(BM_SjisToUtf8);
BENCHMARK_MAIN();
