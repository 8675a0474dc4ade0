// The text flow in the Latin layout: arbitrary bytes as the lines of a script, typed
// into the message window with word wrap, the Latin face's advances and the grid's
// limits. The first byte picks the row width (MOJI_MAX_X, up to far more than the grid
// holds), the layout (window or full-screen) and whether the text is skipped through;
// the rest is the script. Every page must stay inside the grid, whatever the text.
#include <cstdlib>
#include <memory>

#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "graphics/Surfaces.h"
#include "platform/headless/HeadlessPlatform.h"
#include "script/Script.h"
#include "text/MessageWindow.h"

namespace {

using namespace varnel;

Engine& latinEngine()
{
    static HeadlessPlatform platform{HeadlessOptions{}};
    static MemorySettingsBackend settings;
    static Engine engine(platform, settings, EngineOptions{});
    static const bool ready = [] {
        GameDefinition& d = engine.state.definition;
        d.latinLayout = 1;
        d.latinFontName = "DejaVu Sans";
        d.txwOfsX = 20, d.txwOfsY = 420, d.txwSizeX = 760, d.txwSizeY = 170;
        d.txOfsX = 24, d.txOfsY = 40, d.txPitchX = 12, d.txPitchY = 28, d.mojiMaxY = 4;
        d.tx2OfsX = 60, d.tx2OfsY = 60, d.tx2PitchX = 12, d.tx2PitchY = 30, d.mojiMax2Y = 16;
        d.npOfsX = 30, d.npOfsY = 384, d.npSzX = 160, d.npSzY = 32;
        engine.state.settings.fontSize = 19;
        initMessageWindow(engine);
        return true;
    }();
    (void)ready;
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    Engine& engine = latinEngine();
    EngineState& s = engine.state;
    // Rows from no width at all to far wider than the grid's 100 columns.
    const int widths[] = {0, 1, 8, 40, 58, 99, 100, 250, 10000};
    s.definition.mojiMaxX = widths[(data[0] & 0x0F) % std::size(widths)];
    s.definition.mojiMax2X = s.definition.mojiMaxX;
    s.script = ScriptState{};
    s.vars = VariableBank{};
    s.vars.S[150] = (data[0] & 0x10) ? 1 : 0;
    s.skipActive = (data[0] & 0x20) != 0;
    clearTextState(engine);
    if (!setImageBytes(s.mainImage, data + 1, size - 1)) return 0;
    for (int pass = 0; pass < 8; ++pass) {  // answer every wait, as clicks would
        s.textFlow = TextFlowState{};
        s.choiceMode = 0;
        s.script.voiceWait = false;
        runScript(engine, 200);
    }
    // Whatever the text, a row's bytes stay inside it and the cursor on the grid's columns.
    if (s.messageWindow.column < 0 || s.messageWindow.column > kTextGridColumns + 2) std::abort();
    return 0;
}
