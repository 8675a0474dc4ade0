// Arbitrary bytes as a decoded script for the game check of `vrltool check`: every line
// kind, tag and command argument it reads must be read without fault.
//
// The check is part of the content tool, not of the engine library; its one source file
// is compiled into this target directly, with the steps that read the extras definitions and the credit rolls.
#include "tools/vrltool/GameCheck.cpp"
#include "tools/vrltool/ExtrasCheck.cpp"
#include "tools/vrltool/RollCheck.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnel;
    std::map<std::string, std::vector<BuildEntry>> archives;
    // The same bytes as a script and as the game definition, so its geometry varies too.
    const std::vector<uint8_t> stored = encodeScriptEntry(std::vector<uint8_t>(data, data + size));
    archives["vn_data.vrl"] = {BuildEntry{"main", stored}, BuildEntry{"_config", stored},
                               BuildEntry{"view", stored}, BuildEntry{"sys_flashbak", stored},
                               BuildEntry{"sroll", stored}, BuildEntry{"endroll", stored},
                               BuildEntry{"sub", encodeScriptEntry({':', 'x', 0})}};
    archives["vn_gra.vrl"] = {BuildEntry{"BAOI", {}}, BuildEntry{"A_BG", {}}};
    archives["vn_se0.vrl"] = {BuildEntry{"SE01", {}}};
    CheckedGame game = gameFromBuild(archives, {});
    // A small window, so the text fitting is exercised whatever the definition said.
    game.definition.mojiMaxX = game.definition.mojiMaxX % 64;
    game.definition.mojiMaxY = game.definition.mojiMaxY % 8;
    for (const Finding& f : checkGame(game)) (void)formatFinding(f);
    return 0;
}
