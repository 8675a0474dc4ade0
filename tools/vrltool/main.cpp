// vrltool: packs game content into the engine's archives and looks inside them.
// Subcommands register themselves (Tool.h); this file only dispatches.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vrltool/Tool.h"

namespace {

// Prints one usage line per registered command, in the order toolCommands() yields them; error
// paths send it to stderr, an explicit help request to stdout.
void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: vrltool COMMAND ARGS...\ncommands:\n");
    for (const varnel::ToolCommand& c : varnel::toolCommands())
        std::fprintf(out, "  %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv)
{
    // With no command name there is nothing to dispatch, so this counts as a usage error and gives
    // exit code 2, as an unknown name does.
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        return 0;
    }
    // The first registered command with a matching name runs; if none matches, the loop falls
    // through to the unknown-command error.
    for (const varnel::ToolCommand& c : varnel::toolCommands()) {
        if (name == c.name) {
            // Only the arguments after the command name are passed on, e.g. "vrltool zere a.wav
            // b.entry" gives {"a.wav", "b.entry"}.
            std::vector<std::string> args(argv + 2, argv + argc);
            // Help is caught here only when it is the sole argument; "zere a.wav --help" goes to
            // the command unchanged.
            if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
                std::printf("usage: vrltool %s\n", c.usage);
                return 0;
            }
            return c.run(args);
        }
    }
    std::fprintf(stderr, "vrltool: unknown command '%s'\n", name.c_str());
    printUsage(stderr);
    return 2;
}
