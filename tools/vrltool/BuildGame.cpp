// build-game SRC OUT: runs every registered build step over the game source folder,
// then writes the archives they filled.

#include <cstdio>
#include <system_error>

#include "data/Archive.h"
#include "data/ArchiveWriter.h"
#include "data/ContentPacking.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

int runBuildGame(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return usageError("build-game");
    BuildContext context;
    context.source = args[0];
    context.out = args[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(context.source, ec)) {
        std::fprintf(stderr, "vrltool: %s: not a folder\n", args[0].c_str());
        return 1;
    }
    std::filesystem::create_directories(context.out, ec);
    if (ec) {
        std::fprintf(stderr, "vrltool: %s: cannot create folder: %s\n", args[1].c_str(), ec.message().c_str());
        return 1;
    }
    for (const BuildStep& step : buildSteps()) {
        if (step.run(context) != 0) {
            std::fprintf(stderr, "vrltool: build step '%s' failed\n", step.name);
            return 1;
        }
    }
    for (const auto& [file, buildEntries] : context.archives) {
        // Data archives are recognised by name, as the engine opens them by name.
        const ArchiveLayout layout =
            upperSjis(file).rfind("VN_DATA", 0) == 0 ? ArchiveLayout::Data : ArchiveLayout::Typed;
        std::vector<PackEntry> entries;
        entries.reserve(buildEntries.size());
        for (const BuildEntry& e : buildEntries)
            entries.push_back(PackEntry{e.name, e.bytes});
        std::vector<uint8_t> bytes;
        if (std::optional<std::string> error = buildArchive(entries, layout, kDefaultTypedNameLength, bytes)) {
            std::fprintf(stderr, "vrltool: %s: %s\n", file.c_str(), error->c_str());
            return 1;
        }
        if (std::optional<std::string> error = writeWholeFile(context.out / file, bytes)) {
            std::fprintf(stderr, "vrltool: %s\n", error->c_str());
            return 1;
        }
    }
    return 0;
}

const CommandRegistrar buildGame({"build-game", "build-game SRC OUT  (runs every build step, writes OUT/vn_*.vrl)",
                                  runBuildGame});

}  // namespace
}  // namespace varnel
