#pragma once
// A small game with config pictures for the config screen and settings dialog tests,
// run headless in-process; the settings store is read back after the run.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "data/ShiftJis.h"
#include "graphics/Surface.h"

namespace varnel::test {

inline const char kConfigKeyPath[] = "Software\\Testers\\Config";
inline const char kConfigSection[] = "CONFIG";

// The worked layout of the docs, in short: options on the left, four 300 x 20 bars
// from (400, 100) down, buttons along the bottom, a knob 10 pixels wide.
inline std::string configDefinition(bool withPictures, const std::string& extra = {})
{
    std::string d =
        "TITLE:設定テスト\n"
        "MAKER_REG:Software\\Testers\\Config\n"
        "GAME_ID:CONFIG\n"
        "TXW_OFS_X:20\nTXW_OFS_Y:420\nTXW_SIZE_X:760\nTXW_SIZE_Y:170\n"
        "TXW_COLOR_R:0\nTXW_COLOR_G:0\nTXW_COLOR_B:64\nTXW_ALPHA:160\nTXW_ALPHA2:128\n"
        "FONT_NAME:ＭＳ ゴシック\n"
        "VOLUME1:-600\nVOLUME2:-700\nVOLUME3:-800\nVOLUME4:-900\n";
    if (withPictures)
        d += "CFG_GRA:CFGN,CFGH\n"
             "CFG_WM_WIN:100,100,200,130\nCFG_WM_FULL:220,100,320,130\n"
             "CFG_GM_NORMAL:100,140,200,170\nCFG_GM_FAST:220,140,320,170\n"
             "CFG_TM_NORMAL:100,180,200,210\nCFG_TM_FAST:220,180,320,210\n"
             "CFG_MS_STOP:100,220,200,250\nCFG_MS_NONE:220,220,320,250\n"
             "CFG_CLOSE:600,500,700,540\nCFG_DETAIL:480,500,580,540\n"
             "CFG_VOL_CVTEST:360,500,460,540\nCFG_VOL_DEFAULT:240,500,340,540\n"
             "CFG_VOL_BAR:300,20\nCFG_VOL_KNOB:KNOB\n"
             "CFG_VOL1:400,100\nCFG_VOL2:400,140\nCFG_VOL3:400,180\nCFG_VOL4:400,220\n";
    return d + extra + "END\n";
}

struct ConfigRun {
    std::vector<nlohmann::json> states;
    std::vector<Surface> shots;
    std::map<std::string, std::string> stored;  // the settings store after the run (UTF-8)
    int fullScreenSwitches = 0;
    bool fullScreen = false;
};

// The story the config runs read: two pages that wait at a click.
inline const char kConfigStory[] = "!S000=0\n!S028=1\n一ページ目。\n\\\n二ページ目。\n\\\n";

// Runs a story (by default one that waits at a click) with the input script; "state"
// and "shot" lines are numbered. `scripts` adds further entries ("map", "STITLE").
inline ConfigRun runConfig(const std::string& definition, const std::string& input,
                           const std::map<std::string, std::string>& settings = {},
                           const std::string& story = kConfigStory,
                           const std::map<std::string, std::string>& scripts = {})
{
    TestGame game("config");
    game.script("_config", definition).script("main", story);
    for (const auto& [name, text] : scripts) game.script(name, text);
    game.entry("vn_gra.vrl", "CFGN", packed(solid(800, 600, packColour(10, 10, 10))));
    game.entry("vn_gra.vrl", "CFGH", packed(solid(800, 600, packColour(200, 200, 200))));
    Surface knob(20, 10);
    FillRect(knob, Rect{0, 0, 10, 10}, packColour(255, 0, 0));
    FillRect(knob, Rect{10, 0, 10, 10}, packColour(255, 255, 255));
    game.entry("vn_gra.vrl", "KNOB", packed(knob));
    // Two backgrounds for stories that show pictures.
    game.entry("vn_gra.vrl", "ARED", packed(solid(800, 600, packColour(200, 0, 0))));
    game.entry("vn_gra.vrl", "ABLUE", packed(solid(800, 600, packColour(0, 0, 200))));
    game.write();
    TempDir out("config-states");
    const ObservedInput observed = numberObservations(input, out.path());
    ConfigRun run;
    {
        EngineHarness h(game.dir(), observed.text);
        for (const auto& [name, value] : settings)
            h.settings.values[{kConfigKeyPath, kConfigSection, name}] = utf8ToSjis(value).value_or(value);
        h.run();
        for (const auto& [key, value] : h.settings.values)
            if (std::get<0>(key) == kConfigKeyPath && std::get<1>(key) == kConfigSection)
                run.stored[sjisToUtf8(std::get<2>(key))] = sjisToUtf8(value);
        run.fullScreenSwitches = h.platform->fullScreenSwitches();
        run.fullScreen = h.platform->fullScreen();
    }
    run.states = readObservedStates(observed);
    run.shots = readObservedShots(observed);
    return run;
}

}  // namespace varnel::test
