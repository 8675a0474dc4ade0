// Arbitrary bytes as a decoded main script image, run for a bounded number of lines.
#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "platform/headless/HeadlessPlatform.h"
#include "script/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnel;
    static HeadlessPlatform platform{HeadlessOptions{}};
    static MemorySettingsBackend settings;
    static Engine engine(platform, settings, EngineOptions{});
    EngineState& s = engine.state;
    s.script = ScriptState{};
    s.vars = VariableBank{};
    if (!setImageBytes(s.mainImage, data, size)) return 0;
    s.skipActive = size > 0 && (data[0] & 1);
    // Text lines draw their glyphs, so the bound is kept small enough for many runs a second.
    for (int pass = 0; pass < 8; ++pass) {  // answer every wait, as clicks would
        s.textFlow = TextFlowState{};
        s.choiceMode = 0;
        s.script.voiceWait = false;
        runScript(engine, 250);
    }
    return 0;
}
