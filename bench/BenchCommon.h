#pragma once
// Helpers shared by the benchmarks: test frames and a best-of timer for the
// in-run reference ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>

#include "graphics/Surface.h"

namespace varnel::bench {

// An 800 x 600 frame of pseudo-random bytes: nothing in it compresses or repeats.
inline Surface noise(uint32_t seed)
{
    Surface s(800, 600);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : s.pixels) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return s;
}

// The best time of `reps` runs of `inner` calls each, per call, in seconds.
inline double bestSeconds(const std::function<void()>& fn, int reps, int inner = 1)
{
    double best = 1e9;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < inner; ++k) fn();
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count() / inner);
    }
    return best;
}

// The best time of one memcpy of an 800 x 600 frame: the reference that the
// full-screen operations are reported against.
inline double frameMemcpySeconds()
{
    static Surface from = noise(99);
    static Surface to(800, 600);
    return bestSeconds(
        [] {
            std::memcpy(to.pixels.data(), from.pixels.data(), from.pixels.size());
            benchmark::DoNotOptimize(to.pixels.data());
        },
        30);
}

// Runs `fn` in the benchmark's loop, then reports its best time in milliseconds and
// as a ratio to a frame memcpy measured in the same run.
inline void reportAgainstMemcpy(benchmark::State& state, const std::function<void()>& fn)
{
    for (auto _ : state) fn();
    const double t = bestSeconds(fn, 10);
    state.counters["ms"] = t * 1000.0;
    state.counters["x_memcpy"] = t / frameMemcpySeconds();
}

}  // namespace varnel::bench
