// check SRC|GAME_DIR: the game check on a game source tree (what build-game would write)
// or on a built game folder. Findings go to stdout as "FILE:LINE: message"; the exit code
// is 1 when one of them is an error, 0 otherwise (warnings do not fail).

#include <cstdio>
#include <system_error>

#include "tools/vrltool/GameCheck.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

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
    if (std::filesystem::is_directory(folder / "scripts", ec)) {
        BuildContext context;
        context.source = folder;
        // Each step prints what it skips or changes, then the game is checked as built.
        for (const BuildStep& step : buildSteps()) {
            if (step.run(context) != 0) {
                std::fprintf(stderr, "vrltool: build step '%s' failed\n", step.name);
                return 1;
            }
        }
        game = gameFromBuild(context.archives, context.scriptFiles);
    } else if (auto error = gameFromFolder(folder, game)) {
        std::fprintf(stderr, "vrltool: %s\n", error->c_str());
        return 1;
    }
    const std::vector<Finding> findings = checkGame(game);
    int errors = 0;
    for (const Finding& f : findings) {
        std::printf("%s\n", formatFinding(f).c_str());
        errors += f.error ? 1 : 0;
    }
    std::fflush(stdout);
    if (!findings.empty())
        std::fprintf(stderr, "vrltool: check: %d error(s), %d warning(s)\n", errors,
                     static_cast<int>(findings.size()) - errors);
    return errors > 0 ? 1 : 0;
}

const CommandRegistrar check({"check", "check SRC|GAME_DIR  (scripts and names checked without running the game)",
                              runCheck});

}  // namespace
}  // namespace varnel
