// Build steps for sound. Every folder is optional; files go in file-name order and each
// entry is named after its file without the extension:
//   "sounds": SRC/sounds/*.wav -> effects (ZERE effect coding) in "vn_se0.vrl"
//   "loops":  SRC/loops/*.wav  -> looped effects in "vn_se2.vrl" (everything there loops)
//   "voices": SRC/voices/*.ogg, *.opus -> "vn_ogg1.vrl"
//   "music":  SRC/music/*.wav  -> ZERE music in "vn_bgm.vrl", looping from the sample
//             number in NAME.loop beside it (from the start without one);
//             SRC/music/*.ogg, *.opus -> "vn_ogm.vrl". Tracks are found by the names "M01", "M02" ...

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "audio/SoundPacking.h"
#include "data/Archive.h"
#include "data/ContentPacking.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

int failOn(const std::filesystem::path& file, const std::string& message)
{
    std::fprintf(stderr, "vrltool: %s: %s\n", file.string().c_str(), message.c_str());
    return 1;
}

bool hasExtension(const std::filesystem::path& path, const char* ext)
{
    std::string e = path.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ext;
}

// Files of one extension in SRC/folder, sorted; an absent folder has none.
std::optional<std::vector<std::filesystem::path>> sourceFiles(const BuildContext& context, const char* folder,
                                                              const char* ext)
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = context.source / folder;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return files;
    for (const auto& item : std::filesystem::directory_iterator(dir, ec))
        if (item.is_regular_file(ec) && hasExtension(item.path(), ext))
            files.push_back(item.path());
    if (ec) {
        failOn(dir, ec.message());
        return std::nullopt;
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Source {
    std::filesystem::path path;
    std::string name;
    std::vector<uint8_t> bytes;
};

// Reads each file and its entry name; false after printing the first error.
bool readSources(const std::vector<std::filesystem::path>& files, std::vector<Source>& out)
{
    for (const auto& file : files) {
        Source s{file, {}, {}};
        if (auto error = entryNameForFile(file, s.name)) {
            std::fprintf(stderr, "vrltool: %s\n", error->c_str());
            return false;
        }
        if (auto error = readWholeFile(file, s.bytes)) {
            std::fprintf(stderr, "vrltool: %s\n", error->c_str());
            return false;
        }
        out.push_back(std::move(s));
    }
    return true;
}

int effects(BuildContext& context, const char* folder, const char* archive)
{
    const auto files = sourceFiles(context, folder, ".wav");
    std::vector<Source> sources;
    if (!files || !readSources(*files, sources))
        return 1;
    for (Source& s : sources) {
        std::vector<uint8_t> entry;
        if (auto error = wavToZere(s.bytes, ZereCoding::Effect, 0, entry))
            return failOn(s.path, *error);
        context.add(archive, s.name, std::move(entry));
    }
    return 0;
}

// Ogg Vorbis and Ogg Opus files, stored as they are: the engine tells the codecs apart
// by the stream, whatever the extension says.
int oggFiles(BuildContext& context, const char* folder, const char* archive)
{
    auto files = sourceFiles(context, folder, ".ogg");
    const auto opus = sourceFiles(context, folder, ".opus");
    if (!files || !opus)
        return 1;
    files->insert(files->end(), opus->begin(), opus->end());
    std::sort(files->begin(), files->end());
    std::vector<Source> sources;
    if (!readSources(*files, sources))
        return 1;
    std::set<std::string> names;
    for (Source& s : sources) {
        if (auto error = checkOggSound(s.bytes))
            return failOn(s.path, *error);
        if (!names.insert(upperSjis(s.name)).second)
            return failOn(s.path, "another file of " + std::string(folder) + "/ already makes the entry '" + s.name +
                                      "' (an .ogg and an .opus of the same name)");
        context.add(archive, s.name, std::move(s.bytes));
    }
    return 0;
}

int buildSounds(BuildContext& context) { return effects(context, "sounds", "vn_se0.vrl"); }
int buildLoops(BuildContext& context) { return effects(context, "loops", "vn_se2.vrl"); }
int buildVoices(BuildContext& context) { return oggFiles(context, "voices", "vn_ogg1.vrl"); }

int buildMusic(BuildContext& context)
{
    const auto files = sourceFiles(context, "music", ".wav");
    std::vector<Source> sources;
    if (!files || !readSources(*files, sources))
        return 1;
    for (Source& s : sources) {
        uint32_t loopStart = 0;
        std::filesystem::path sidecar = s.path;
        sidecar.replace_extension(".loop");
        std::error_code ec;
        if (std::filesystem::is_regular_file(sidecar, ec)) {
            std::vector<uint8_t> text;
            if (auto error = readWholeFile(sidecar, text)) {
                std::fprintf(stderr, "vrltool: %s\n", error->c_str());
                return 1;
            }
            const auto parsed = parseLoopStart(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
            if (!parsed)
                return failOn(sidecar, "expected a sample number");
            loopStart = *parsed;
        }
        std::vector<uint8_t> entry;
        if (auto error = wavToZere(s.bytes, ZereCoding::Music, loopStart, entry))
            return failOn(s.path, *error);
        context.add("vn_bgm.vrl", s.name, std::move(entry));
    }
    return oggFiles(context, "music", "vn_ogm.vrl");
}

const BuildStepRegistrar soundsStep({"sounds", buildSounds});
const BuildStepRegistrar loopsStep({"loops", buildLoops});
const BuildStepRegistrar voicesStep({"voices", buildVoices});
const BuildStepRegistrar musicStep({"music", buildMusic});

}  // namespace
}  // namespace varnel
