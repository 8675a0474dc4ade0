// Build step "layout": says what the other steps leave out of a game source tree, so
// nothing is dropped without a word. Each folder the steps read, with the files they
// take; everything else in SRC is reported and skipped. Names starting with "." (editor
// and tool files) are not game content and pass unmentioned.

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

struct SourceFolder {
    const char* name;
    std::set<std::string> extensions;  // lower case, with the dot
    const char* accepted;              // for the warning
};

const std::vector<SourceFolder>& sourceFolders()
{
    static const std::vector<SourceFolder> folders = {
        {"scripts", {".txt"}, ".txt scripts"},
        {"pictures", {".png", ".bmp", ".jpg", ".jpeg"}, ".png, .bmp, .jpg or .jpeg pictures"},
        {"sounds", {".wav"}, ".wav effects"},
        {"loops", {".wav"}, ".wav looped effects"},
        {"voices", {".ogg", ".opus"}, ".ogg or .opus voices"},
        {"music", {".wav", ".ogg", ".opus", ".loop"}, ".wav, .ogg or .opus music and .loop files"},
        // Each animation is a folder of its own; the animations step reads inside it.
        {"animations", {}, "one folder per animation"},
    };
    return folders;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hidden(const std::filesystem::path& path)
{
    return path.filename().string().rfind('.', 0) == 0;
}

// "M" and two digits, the only names "music N" looks up.
bool isTrackName(const std::string& stem)
{
    return stem.size() == 3 && (stem[0] == 'M' || stem[0] == 'm') &&
           std::isdigit(static_cast<unsigned char>(stem[1])) && std::isdigit(static_cast<unsigned char>(stem[2]));
}

void checkFolder(BuildContext& context, const SourceFolder& folder, const std::filesystem::path& dir)
{
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(dir, ec))
        if (!hidden(item.path())) files.push_back(item.path());
    std::sort(files.begin(), files.end());
    const bool music = std::string(folder.name) == "music";
    const bool animations = std::string(folder.name) == "animations";
    for (const auto& file : files) {
        if (animations) {
            if (!std::filesystem::is_directory(file, ec))
                context.warn(file, "not a folder: skipped (animations/ takes one folder of frames per animation)");
            continue;
        }
        if (std::filesystem::is_directory(file, ec)) {
            context.warn(file, std::string("folder inside ") + folder.name + "/: skipped (only its files are read)");
            continue;
        }
        const std::string ext = lower(file.extension().string());
        // The pictures step names its own skipped files, with the reason.
        if (folder.extensions.count(ext) == 0) {
            if (std::string(folder.name) != "pictures")
                context.warn(file, std::string("unsupported file: skipped (") + folder.name + "/ takes " +
                                       folder.accepted + ")");
            continue;
        }
        if (!music) continue;
        const std::string stem = file.stem().string();
        if (ext == ".loop") {
            std::filesystem::path wav = file;
            wav.replace_extension(".wav");
            if (!std::filesystem::exists(wav, ec))
                context.warn(file, "no " + wav.filename().string() + " beside it: not used");
        } else if (!isTrackName(stem)) {
            context.warn(file, "packed as '" + stem + "', but \"music N\" plays only tracks named M01, M02, ...");
        }
    }
}

int checkSourceLayout(BuildContext& context)
{
    std::error_code ec;
    std::vector<std::filesystem::path> items;
    for (const auto& item : std::filesystem::directory_iterator(context.source, ec))
        if (!hidden(item.path())) items.push_back(item.path());
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
        const std::string name = item.filename().string();
        const auto folder = std::find_if(sourceFolders().begin(), sourceFolders().end(),
                                         [&](const SourceFolder& f) { return name == f.name; });
        if (folder == sourceFolders().end() || !std::filesystem::is_directory(item, ec)) {
            context.warn(item,
                         "not part of a game source: skipped (folders: scripts, pictures, sounds, loops, "
                         "voices, music, animations)");
            continue;
        }
        checkFolder(context, *folder, item);
    }
    return 0;
}

const BuildStepRegistrar layoutStep({"layout", checkSourceLayout});

}  // namespace
}  // namespace varnel
