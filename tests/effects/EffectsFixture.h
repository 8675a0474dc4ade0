#pragma once
// The engine on a virtual clock with a recorded screen and window position, over a
// small game of pictures, for the effect, object and animation tests.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/Scene.h"
#include "scene/SceneTestUtil.h"
#include "script/Script.h"

namespace varnel::test {

class RecordingPlatform : public ClockPlatform {
public:
    void moveWindow(int left, int top) override { moves.push_back({left, top}); }
    std::vector<std::array<int, 2>> moves;
};

// Every byte of a surface through a function of (x, y, channel, byte).
template <typename F>
Surface mapped(const Surface& from, F f)
{
    Surface out(from.width, from.height);
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x)
            for (int c = 0; c < 3; ++c) out.at(x, y)[c] = static_cast<uint8_t>(f(x, y, c, from.at(x, y)[c]));
    return out;
}

class EffectsFixture : public ::testing::Test {
protected:
    // Tests add their pictures with `game.entry` before the first run.
    void start()
    {
        game.script("main", "; per test\n");
        game.write();
        engine = startSceneEngine(platform, settings, game.dir().string());
        EngineState& s = engine->state;
        s.settings.left = 100;
        s.settings.top = 50;
        platform.screen = Surface(800, 600);
    }

    // Runs script lines as the interpreter would.
    void run(const std::string& lines)
    {
        const std::string name = "run" + std::to_string(++runs);
        game.script(name, lines);
        game.write();
        engine->state.archives.openDataArchives(game.dir().string());
        engine->state.archives.openTypedArchives("NULL", AlternativeDirCounts{}, game.dir().string());
        ASSERT_TRUE(loadScript(*engine, name, ScriptTarget::Main));
        for (int i = 0; i < 20; ++i) runScript(*engine);
    }

    // Sets the frame on show (FrameSurface, scene and screen alike).
    void showFrame(const Surface& frame)
    {
        Surfaces& sf = engine->state.surfaces;
        sf.FrameSurface = frame;
        sf.SceneSurface = frame;
        platform.screen = frame;
    }

    // The screen's hash at each of the given times after now, taken while the next run goes.
    void sampleAt(std::vector<uint32_t> offsets)
    {
        const uint32_t base = platform.now;
        samples.assign(offsets.size(), 0);
        platform.onTime = [this, base, offsets](uint32_t now) {
            for (size_t i = 0; i < offsets.size(); ++i)
                if (now == base + offsets[i]) samples[i] = frameHash(platform.screen);
        };
    }

    EngineState& state() { return engine->state; }

    TestGame game{"effects"};
    int runs = 0;
    RecordingPlatform platform;
    MemorySettingsBackend settings;
    std::unique_ptr<Engine> engine;
    std::vector<uint64_t> samples;
};

}  // namespace varnel::test
