// check SRC|GAME_DIR: the game check on a game source tree (what build-game would write)
// or on a built game folder. Findings go to stdout as "FILE:LINE: message", then one
// summary line ("check: 2 errors, 1 warning" or "check: no problems in ..."); the exit
// code is 1 when one of them is an error, 0 otherwise (warnings do not fail).

#include <cstdio>
#include <string>
#include <system_error>

#include "tools/vrltool/GameCheck.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

std::string count(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

int runCheck(const std::vector<std::string>& args)
{
    if (args.size() != 1) return usageError("check");
    const std::filesystem::path folder = args[0];
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "vrltool: %s: not a folder\n", args[0].c_str());
        return 1;
    }
    CheckedGame game;
    int errors = 0, warnings = 0;
    if (std::filesystem::is_directory(folder / "scripts", ec)) {
        BuildContext context;
        context.source = folder;
        // Each step prints what it skips, changes or cannot take, then the game is checked
        // as built. A step that fails goes on being reported, so one run names every fault.
        for (const BuildStep& step : buildSteps()) {
            const int errorsBefore = context.errors;
            if (step.run(context) != 0 && context.errors == errorsBefore) {
                std::fprintf(stderr, "vrltool: build step '%s' failed\n", step.name);
                ++context.errors;
            }
        }
        errors += context.errors;
        warnings += context.warnings;
        game = gameFromBuild(context.archives, context.scriptFiles, context.unreadableScripts);
    } else if (auto error = gameFromFolder(folder, game)) {
        std::fprintf(stderr, "vrltool: %s\n", error->c_str());
        return 1;
    }
    std::fflush(stderr);
    for (const Finding& f : checkGame(game)) {
        std::printf("%s\n", formatFinding(f).c_str());
        (f.error ? errors : warnings) += 1;
    }
    // The last line says how it went, on success too, so a run that found nothing is
    // told apart from one that checked nothing.
    if (errors + warnings > 0) {
        std::printf("check: %s, %s\n", count(static_cast<size_t>(errors), "error", "errors").c_str(),
                    count(static_cast<size_t>(warnings), "warning", "warnings").c_str());
    } else {
        const size_t scripts = checkedScriptCount(game) + game.unreadableScripts.size();
        std::printf("check: no problems in %s, %s, %s\n", count(scripts, "script", "scripts").c_str(),
                    count(game.pictures.size(), "picture", "pictures").c_str(),
                    count(game.sounds.size() + game.music.size(), "sound", "sounds").c_str());
    }
    return errors > 0 ? 1 : 0;
}

const CommandRegistrar check({"check", "check SRC|GAME_DIR  (scripts and names checked without running the game)",
                              runCheck});

}  // namespace
}  // namespace varnel
