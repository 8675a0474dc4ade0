// build-game SRC OUT: runs every registered build step over the game source folder,
// checks the game they made, then writes the archives. The archives are written into a
// temporary folder beside OUT and moved into OUT only when all of them are written, so a
// failed build leaves OUT exactly as it was.

#include <unistd.h>

#include <cstdio>
#include <set>
#include <system_error>

#include "data/Archive.h"
#include "data/ArchiveWriter.h"
#include "data/ContentPacking.h"
#include "data/ShiftJis.h"
#include "tools/vrltool/GameCheck.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

// The temporary folder: removed again however the build ends.
class StagingFolder {
public:
    explicit StagingFolder(const std::filesystem::path& out)
    {
        const std::filesystem::path parent = out.parent_path().empty() ? "." : out.parent_path();
        path_ = parent / ("." + out.filename().string() + ".building-" + std::to_string(getpid()));
    }
    ~StagingFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool isArchiveFile(const std::filesystem::path& file)
{
    const std::string name = upperSjis(file.filename().string());
    return name.rfind("VN_", 0) == 0 && file.extension() == ".vrl";
}

int runBuildGame(const std::vector<std::string>& args)
{
    if (args.size() != 2) return usageError("build-game");
    BuildContext context;
    context.source = args[0];
    // "game/" names the folder "game": the staging folder goes beside it, not into it.
    context.out = std::filesystem::path(args[1]).lexically_normal();
    if (context.out.filename().empty()) context.out = context.out.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(context.source, ec)) return fail(args[0] + ": not a folder");
    if (std::filesystem::exists(context.out, ec) && !std::filesystem::is_directory(context.out, ec))
        return fail(args[1] + ": not a folder");
    for (const BuildStep& step : buildSteps()) {
        if (step.run(context) != 0)
            return fail(std::string("build step '") + step.name + "' failed; " + args[1] + " is unchanged");
    }

    // What the engine would stumble over at run time, on the scripts' own lines. A value
    // of the definition the engine refuses stops it before the first picture, so that one
    // fails the build; it is found by the engine's own definition reader.
    const CheckedGame game = gameFromBuild(context.archives, context.scriptFiles);
    const std::string refusedValue = sjisToUtf8(game.definitionError);
    for (const Finding& f : checkGame(game)) {
        if (!refusedValue.empty() && f.file == game.definitionFile && f.message == refusedValue) continue;
        Finding shown = f;
        shown.error = false;  // the game is built all the same
        std::fprintf(stderr, "%s\n", formatFinding(shown).c_str());
        ++context.warnings;
    }
    if (!refusedValue.empty()) {
        const std::string where =
            game.definitionFile +
            (game.definitionErrorLine > 0 ? ":" + std::to_string(game.definitionErrorLine) : std::string());
        return fail(where + ": " + refusedValue + " (the engine refuses it and would not start); " + args[1] +
                    " is unchanged");
    }

    StagingFolder staging(context.out);
    std::filesystem::create_directories(staging.path(), ec);
    if (ec) return fail(staging.path().string() + ": cannot create folder: " + ec.message());
    std::set<std::string> written;
    for (const auto& [file, buildEntries] : context.archives) {
        // Data archives are recognised by name, as the engine opens them by name.
        const ArchiveLayout layout =
            upperSjis(file).rfind("VN_DATA", 0) == 0 ? ArchiveLayout::Data : ArchiveLayout::Typed;
        std::vector<PackEntry> entries;
        entries.reserve(buildEntries.size());
        for (const BuildEntry& e : buildEntries) entries.push_back(PackEntry{e.name, e.bytes});
        std::vector<uint8_t> bytes;
        if (std::optional<std::string> error = buildArchive(entries, layout, kDefaultTypedNameLength, bytes))
            return fail(file + ": " + *error + "; " + args[1] + " is unchanged");
        if (std::optional<std::string> error = writeWholeFile(staging.path() / file, bytes))
            return fail(*error + "; " + args[1] + " is unchanged");
        written.insert(file);
    }

    // Every archive is written: now OUT changes. Each archive replaces its old copy in
    // one rename; archives of an earlier build that this one no longer makes go, so the
    // engine cannot pick up stale content. Anything else in OUT (saves) stays.
    std::filesystem::create_directories(context.out, ec);
    if (ec) return fail(args[1] + ": cannot create folder: " + ec.message());
    for (const auto& item : std::filesystem::directory_iterator(context.out, ec)) {
        if (item.is_regular_file() && isArchiveFile(item.path()) && written.count(item.path().filename().string()) == 0)
            std::filesystem::remove(item.path(), ec);
    }
    for (const std::string& file : written) {
        std::filesystem::rename(staging.path() / file, context.out / file, ec);
        if (ec) return fail((context.out / file).string() + ": " + ec.message());
    }
    if (context.warnings > 0) std::fprintf(stderr, "vrltool: build-game: %d warning(s)\n", context.warnings);
    return 0;
}

const CommandRegistrar buildGame({"build-game", "build-game SRC OUT  (runs every build step, writes OUT/vn_*.vrl)",
                                  runBuildGame});

}  // namespace
}  // namespace varnel
