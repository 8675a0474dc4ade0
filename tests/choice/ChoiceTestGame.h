#pragma once
// Small games for the choice tests: scripts and pictures written in the test, run
// headless in-process; the state files of the input script come back in order and
// the engine itself stays for a look at its records.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/Surface.h"
#include "text/TextTestGame.h"

namespace varnel::test {

struct ChoiceRun {
    std::vector<nlohmann::json> states;
    int exitCode = -1;
    std::unique_ptr<TempDir> out;
    std::unique_ptr<TestGame> game;
    std::unique_ptr<EngineHarness> harness;  // the engine after the run
    const EngineState& state() const { return harness->engine->state; }
};

struct ChoiceGame {
    std::map<std::string, std::string> scripts;  // name -> UTF-8 text ("main" at least)
    std::map<std::string, Surface> pictures;     // packed into "vn_gra.vrl"
    std::string config = kTextConfig;            // the game definition
};

inline ChoiceRun runChoiceGame(const ChoiceGame& g, const std::string& input)
{
    ChoiceRun run;
    run.game = std::make_unique<TestGame>("choice");
    run.game->script("_config", g.config);
    for (const auto& [name, text] : g.scripts) run.game->script(name, text);
    for (const auto& [name, picture] : g.pictures)
        run.game->entry("vn_gra.vrl", name, *EncodePackedPictureSmallest(picture));
    run.game->write();
    run.out = std::make_unique<TempDir>("choice-states");
    const ObservedInput observed = numberObservations(input, run.out->path());
    run.harness = std::make_unique<EngineHarness>(run.game->dir(), observed.text);
    run.exitCode = run.harness->run();
    run.states = readObservedStates(observed);
    return run;
}

// A picture of one colour.
inline Surface plainPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Surface s(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = s.at(x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return s;
}

}  // namespace varnel::test
