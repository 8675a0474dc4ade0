#pragma once
// Helpers shared by the benchmarks: test frames, a font engine that needs no
// installed fonts, and a best-of timer for the in-run reference ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "graphics/Surface.h"
#include "text/GlyphSource.h"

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

// A font engine that answers every character with the same dense bitmap of the
// given box (its levels vary a little with the code), so a benchmark does not
// depend on the installed fonts.
class DenseGlyphs : public GlyphSource {
public:
    struct Box {
        int width = 0;
        int height = 0;
        int originX = 0;
        int originY = 0;
        int ascent = 0;
    };
    explicit DenseGlyphs(const Box& box) : box_(box) {}

    void setFont(const std::string&, int, bool) override {}
    int ascent() override { return box_.ascent; }
    bool glyph(uint32_t code, GlyphBitmap& out) override
    {
        out.width = box_.width;
        out.height = box_.height;
        out.pitch = box_.width;
        out.originX = box_.originX;
        out.originY = box_.originY;
        out.levels.resize(static_cast<size_t>(box_.width) * box_.height);
        for (size_t i = 0; i < out.levels.size(); ++i) out.levels[i] = static_cast<uint8_t>((i * 7 + code) % 65);
        return true;
    }
    void drawText(Surface&, int, int, std::string_view, int, uint32_t) override {}

private:
    Box box_;
};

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
