#pragma once
// A small game with a message window for the text tests, run headless in-process,
// with the engine state read back from the state files of the input script.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "data/ShiftJis.h"

namespace varnel::test {

// Window geometry close to the demo's: a 760 x 170 window at (20, 420), 58 half-width
// columns of 12 pixels, rows of 28; full-screen text from (60, 60).
inline const char kTextConfig[] =
    "TITLE:テキスト\n"
    "MAKER_REG:Software\\Testers\\Text\n"
    "GAME_ID:TEXT\n"
    "TXW_OFS_X:20\nTXW_OFS_Y:420\nTXW_SIZE_X:760\nTXW_SIZE_Y:170\n"
    "TXW_COLOR_R:0\nTXW_COLOR_G:0\nTXW_COLOR_B:64\nTXW_ALPHA:160\nTXW_ALPHA2:128\n"
    "FONT_NAME:ＭＳ ゴシック\n"
    "CLICK_WAIT_OFS_X:740\nCLICK_WAIT_OFS_Y:560\nCLICK_WAIT_SIZE_X:24\nCLICK_WAIT_SIZE_Y:24\n"
    "CLICK_WAIT_PAT:8\nCLICK_WAIT_TIMING:1\n"
    "NP_OFS_X:30\nNP_OFS_Y:384\nNP_SZ_X:160\nNP_SZ_Y:32\n"
    "TX_OFS_X:24\nTX_OFS_Y:40\nTX_PITCH_X:12\nTX_PITCH_Y:28\nMOJI_MAX_X:40\nMOJI_MAX_Y:4\n"
    "TX2_OFS_X:60\nTX2_OFS_Y:60\nTX2_PITCH_X:12\nTX2_PITCH_Y:30\nMOJI_MAX2_X:56\nMOJI_MAX2_Y:16\n"
    "NAME:1,葵,F8C\n"
    "NAME:2,蓮,8CF\n"
    "END\n";

struct TextRun {
    std::vector<nlohmann::json> states;
    int exitCode = -1;
};

// Runs `main` (UTF-8 script text) with the input script; every "state" line of the
// input may name any file: the states come back in order. `settings` are
// name -> value pairs of the settings store.
inline TextRun runText(const std::string& mainScript, const std::string& input,
                       const std::map<std::string, std::string>& settings = {})
{
    TestGame game("text");
    game.script("_config", kTextConfig).script("main", mainScript);
    game.write();
    TempDir out("text-states");
    const ObservedInput observed = numberObservations(input, out.path());
    TextRun run;
    {
        EngineHarness h(game.dir(), observed.text);
        for (const auto& [name, value] : settings)
            h.settings.values[{"Software\\Testers\\Text", "TEXT", name}] = utf8ToSjis(value).value_or(value);
        run.exitCode = h.run();
    }
    run.states = readObservedStates(observed);
    return run;
}

}  // namespace varnel::test
