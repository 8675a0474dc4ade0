// Full-screen pixel operations and picture decoding on 800 x 600 frames. Each result
// carries "x_memcpy": its time divided by the time of a memcpy of one frame's bytes
// (1,440,000), both measured in the same run, so the figure does not depend on the
// machine.

#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/PackedPicture.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PixelOps.h"

namespace {

using varnel::bench::bestSeconds;
using varnel::bench::noise;

using varnel::Surface;

// A sprite-like mask: transparent borders, an opaque middle and soft edges.
Surface spriteMask()
{
    // A Surface pixel here is three bytes, and the mask writes the same level into all three.
    Surface m(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // d is the distance to the nearest side of the box x 200..600, y 50..550, and it is
            // negative outside the box.
            const int d = std::min({x - 200, 600 - x, y - 50, 550 - y});
            // Levels ramp over 16 pixels: d 0 gives 0, d 10 gives 150, d 16 gives 240, and any d
            // of 17 or more gives 255.
            const uint8_t v = d < 0 ? 0 : d > 16 ? 255 : static_cast<uint8_t>(d * 15);
            std::fill(m.at(x, y), m.at(x, y) + 3, v);
        }
    return m;
}

// A hard picture for the decoder: gradients under fine noise, so most of it is literals.
Surface noisyArtwork()
{
    Surface s(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = s.at(x, y);
            // The top 200 rows are flat within a row, and their green rises by one every four rows
            // (150 to 199).
            if (y < 200) {
                p[0] = 240;
                p[1] = static_cast<uint8_t>(150 + y / 4);
                p[2] = 90;
            } else {
                // (x * y) % 7 adds 0 to 6 of noise to a ramp that reaches 199, so the sum stays
                // below 256.
                p[0] = static_cast<uint8_t>(x / 4 + (x * y) % 7);
                p[1] = static_cast<uint8_t>(y / 3);
                p[2] = static_cast<uint8_t>((x + y) / 6);
            }
        }
    return s;
}

// A picture shaped like painted game art: flat areas, gradients and outlines, which the
// dictionary stage codes mostly as matches.
Surface paintedArtwork()
{
    Surface s(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = s.at(x, y);
            const int dx = x - 400, dy = y - 330;
            // 200 * 200 / 4 * 4 is 40000, so the figure is an ellipse 400 wide and 200 high each
            // side of (400, 330). The outline is the band within 900 of that boundary.
            const bool figure = dx * dx / 4 + dy * dy < 200 * 200 / 4 * 4;
            const bool outline = std::abs(dx * dx / 4 + dy * dy - 40000) < 900;
            if (outline) {
                p[0] = p[1] = p[2] = 30;
            } else if (figure) {
                // Inside the figure dy lies between -199 and 199, so red stays between 156 and 204
                // and green between 181 and 219.
                p[0] = static_cast<uint8_t>(180 + dy / 8);
                p[1] = static_cast<uint8_t>(200 + dy / 10);
                p[2] = 240;
            } else {
                // At the extremes these give 101, 81 and 165, so none of the three background
                // values wraps.
                p[0] = static_cast<uint8_t>(250 - y / 4);
                p[1] = static_cast<uint8_t>(200 - y / 5);
                p[2] = static_cast<uint8_t>(120 + (x / 50) * 3);
            }
        }
    return s;
}

// Each iteration counts 1,440,000 bytes (800 x 600 x 3), one frame. The best-of-30 ratio is
// measured after the benchmark loop.
void runAgainstMemcpy(benchmark::State& state, const std::function<void()>& op)
{
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    state.counters["x_memcpy"] = bestSeconds(op, 30) / varnel::bench::frameMemcpySeconds();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1440000);
}

// These frames are shared by every benchmark. The in-place filters below run on out, so each call
// starts from whatever the previous call or benchmark left there.
Surface a = noise(1), b = noise(2), mask = spriteMask(), out(800, 600);

void CrossFadeScreen(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::CrossFadeScreen(a, b, 100, out); }); }
void MaskBlendScreen(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::MaskBlendScreen(a, b, mask, out); }); }
void ScaleScreen(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::ScaleScreen(a, out, 200); }); }
void AddSurfaces(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::AddSurfaces(a, b, out); }); }
void AddConstant(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::AddConstant(a, out, 40); }); }
void SubtractConstant(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::SubtractConstant(a, out, 40); }); }
void DrawMaskedFullScreen(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::DrawMasked(out, a, mask, 0, 0); }); }
void DarkenFilter(benchmark::State& st)
{
    runAgainstMemcpy(st, [] {
        // Resets out from a before each darkening, so every call starts from the same frame. The
        // copy is included in the measured time.
        std::memcpy(out.pixels.data(), a.pixels.data(), a.pixels.size());
        varnel::DarkenFilter(out, 8);
    });
}
void SepiaFilter(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::SepiaFilter(out); }); }
void GreyFilter(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::GreyFilter(out); }); }
void Rotate180Filter(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::Rotate180Filter(out); }); }
void Mosaic(benchmark::State& st) { runAgainstMemcpy(st, [] { varnel::Mosaic(a, 4, out); }); }

void DecodePackedPicture(benchmark::State& st, uint8_t flags, bool painted)
{
    static const Surface noisy = noisyArtwork();
    static const Surface clean = paintedArtwork();
    // The picture is encoded once per benchmark, outside the timed part, and target is reused by
    // every decode.
    const std::vector<uint8_t> entry = *varnel::EncodePackedPicture(painted ? clean : noisy, flags);
    Surface target(800, 600);
    runAgainstMemcpy(st, [&] { varnel::DecodePackedPicture(entry, target); });
    // Reports the encoded size next to the speed, so the cost of each flag setting can be weighed
    // against how small it makes the entry.
    st.counters["packed_bytes"] = static_cast<double>(entry.size());
}

}  // namespace

BENCHMARK(CrossFadeScreen);
BENCHMARK(MaskBlendScreen);
BENCHMARK(ScaleScreen);
BENCHMARK(AddSurfaces);
BENCHMARK(AddConstant);
BENCHMARK(SubtractConstant);
BENCHMARK(DrawMaskedFullScreen);
BENCHMARK(DarkenFilter);
BENCHMARK(SepiaFilter);
BENCHMARK(GreyFilter);
BENCHMARK(Rotate180Filter);
BENCHMARK(Mosaic);
// Each picture runs with flags 0, 0x40, 0x80 and 0xC0 (0x40 and 0x80 together), in the pairings
// the capture names give them.
BENCHMARK_CAPTURE(DecodePackedPicture, painted_dictionary, uint8_t{0}, true);
BENCHMARK_CAPTURE(DecodePackedPicture, painted_run_length, uint8_t{0x40}, true);
BENCHMARK_CAPTURE(DecodePackedPicture, painted_delta, uint8_t{0x80}, true);
BENCHMARK_CAPTURE(DecodePackedPicture, painted_run_length_delta, uint8_t{0xC0}, true);
BENCHMARK_CAPTURE(DecodePackedPicture, noisy_dictionary, uint8_t{0}, false);
BENCHMARK_CAPTURE(DecodePackedPicture, noisy_run_length, uint8_t{0x40}, false);
BENCHMARK_CAPTURE(DecodePackedPicture, noisy_delta, uint8_t{0x80}, false);
BENCHMARK_CAPTURE(DecodePackedPicture, noisy_run_length_delta, uint8_t{0xC0}, false);

BENCHMARK_MAIN();
