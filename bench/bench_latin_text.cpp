// Typing and redrawing text in the Latin layout against the Japanese layout, both
// measured in the same run on the same English text: "x_japanese" is the Latin
// layout's time over the Japanese layout's. A typed character includes the layout
// (the row's advances, the word wrap's look at the next word), the glyph from the
// cache, its blends and the copy to the screen; the target is under 20 us and at
// most 1.5 times the Japanese layout. The page redraw is the one after a load.

#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"

#include <memory>
#include <string>

#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "platform/headless/HeadlessPlatform.h"
#include "text/GlyphRenderer.h"
#include "text/MessageWindow.h"

namespace {

using namespace varnel;
using varnel::bench::bestSeconds;
using varnel::bench::DenseGlyphs;

// The dense glyphs with proportional advances, so the bench needs no installed font.
class ProportionalGlyphs : public DenseGlyphs {
public:
    using DenseGlyphs::DenseGlyphs;
    int advance(uint32_t code) override { return 4 + static_cast<int>(code % 9); }
};

const DenseGlyphs::Box kBox{.width = 14, .height = 20, .originX = 1, .originY = 16, .ascent = 17};

const std::string kText =
    "The rain had not stopped since morning, and the old station smelled of wet wool and coffee. "
    "She asked whether I was waiting for someone, without looking up from her book.";

struct TextEngine {
    HeadlessPlatform platform{HeadlessOptions{}};
    MemorySettingsBackend settings;
    Engine engine{platform, settings, EngineOptions{}};

    explicit TextEngine(bool latin)
    {
        GameDefinition& d = engine.state.definition;
        d.latinLayout = latin ? 1 : 0;
        d.txwOfsX = 20, d.txwOfsY = 420, d.txwSizeX = 760, d.txwSizeY = 170;
        d.txOfsX = 24, d.txOfsY = 40, d.txPitchX = 12, d.txPitchY = 28, d.mojiMaxX = 58, d.mojiMaxY = 5;
        d.npOfsX = 30, d.npOfsY = 424, d.npSzX = 160, d.npSzY = 32;
        initMessageWindow(engine);
        GlyphRenderer& r = engine.state.glyphs;
        initGlyphRenderer(r, std::make_unique<DenseGlyphs>(kBox), "face", 19, false);
        if (latin) setLatinFace(r, std::make_unique<ProportionalGlyphs>(kBox), "latin");
        newPage(engine);
    }

    // Types the text into a fresh page; a page holds it in three or four rows.
    void typeText()
    {
        newPage(engine);
        for (size_t i = 0; i < kText.size(); ++i) {
            const std::string_view c(kText.data() + i, 1);
            if (c == " " && wrapBeforeWord(engine, c, std::string_view(kText).substr(i + 1, kText.find(' ', i + 1) - i - 1)))
                continue;
            placeChar(engine, c);
        }
    }
};

void reportRatio(benchmark::State& state, const std::function<void()>& latin, const std::function<void()>& japanese,
                 double perCall)
{
    for (auto _ : state) latin();
    const double latinTime = bestSeconds(latin, 20);
    const double japaneseTime = bestSeconds(japanese, 20);
    state.counters["us"] = latinTime * 1e6 / perCall;
    state.counters["x_japanese"] = latinTime / japaneseTime;
}

void BM_LatinTypedCharacter(benchmark::State& state)
{
    TextEngine latin(true), japanese(false);
    reportRatio(
        state, [&] { latin.typeText(); }, [&] { japanese.typeText(); }, static_cast<double>(kText.size()));
}
BENCHMARK(BM_LatinTypedCharacter);

void BM_LatinPageRedraw(benchmark::State& state)
{
    TextEngine latin(true), japanese(false);
    latin.typeText();
    japanese.typeText();
    reportRatio(
        state, [&] { redrawText(latin.engine); }, [&] { redrawText(japanese.engine); }, 1.0);
}
BENCHMARK(BM_LatinPageRedraw);

}  // namespace

BENCHMARK_MAIN();
