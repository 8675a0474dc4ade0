// Build step "scripts": every SRC/scripts/*.txt (the game definition "_config.txt"
// included) becomes an entry of "vn_data.vrl", in file-name order.

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "data/Archive.h"
#include "data/ContentPacking.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

// Returns 1 when the folder is missing or cannot be listed, or when any file of this step failed;
// otherwise 0, and every file that packed is queued.
int buildScripts(BuildContext& context)
{
    const std::filesystem::path folder = context.source / "scripts";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "vrltool: %s: no scripts folder\n", folder.c_str());
        return 1;
    }
    std::vector<std::filesystem::path> files;
    // One error_code serves both the listing and each is_regular_file test; it is checked once
    // after the loop.
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        if (item.is_regular_file(ec) && isScriptSource(item.path()))
            files.push_back(item.path());
    }
    if (ec) {
        std::fprintf(stderr, "vrltool: %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    // Sorting fixes the entry order of "vn_data.vrl" to file-name order, whatever order the
    // listing gave.
    std::sort(files.begin(), files.end());
    // Counting from the current total keeps errors of earlier steps from failing this one.
    const int errorsBefore = context.errors;
    for (const std::filesystem::path& file : files) {
        PackEntry entry;
        std::vector<std::string> warnings;
        std::optional<std::string> error = makePackEntry(file, ArchiveLayout::Data, entry, &warnings);
        // Warnings are counted and printed even for a file whose entry then fails.
        for (const std::string& w : warnings) {
            ++context.warnings;
            std::fprintf(stderr, "vrltool: warning: %s\n", w.c_str());
        }
        if (error) {
            context.error(*error);
            std::string name;
            // Depending on entryNameForFile's result, the failed file's upper-cased entry name is
            // recorded, so the game check still sees the script as existing.
            if (!entryNameForFile(file, name)) context.unreadableScripts.insert(upperSjis(name));
            continue;
        }
        // Keyed by upper-cased name; a later file with the same upper-cased name overwrites the
        // path.
        context.scriptFiles[upperSjis(entry.name)] = file.string();
        context.add("vn_data.vrl", entry.name, std::move(entry.bytes));
    }
    return context.errors > errorsBefore ? 1 : 0;
}

const BuildStepRegistrar scriptsStep({"scripts", buildScripts});

}  // namespace
}  // namespace varnel
