// Pictures for the engine:
//   picture IN.png|IN.bmp OUT.entry   packs a picture, keeping the smallest of the four
//                                     stage combinations
//   picture-decode IN.entry OUT.png   unpacks a packed-picture (or JPEG) entry
// and the build-game step "pictures": SRC/pictures/*.png and *.bmp become packed entries
// of "vn_gra.vrl", SRC/pictures/*.jpg and *.jpeg go into "vn_gjp.vrl" unchanged. Entries
// are named after their files without the extension, in file-name order. A sprite PNG
// with an alpha channel also gives its mask entry; other files are skipped with a warning.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "data/Archive.h"
#include "data/ContentPacking.h"
#include "graphics/BmpFile.h"
#include "graphics/JpegPicture.h"
#include "graphics/PackedPicture.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PngFile.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

// Reads a PNG or BMP source picture; the error names the file.
std::optional<std::string> readSourcePicture(const std::filesystem::path& path, Surface& out)
{
    std::vector<uint8_t> bytes;
    if (auto error = readWholeFile(path, bytes))
        return error;
    const std::string ext = lowerExtension(path);
    DecodeStatus status;
    if (ext == ".png")
        status = decodePng(bytes, out);
    else if (ext == ".bmp")
        status = decodeBmp(bytes, out);
    else
        return path.string() + ": not a .png or .bmp file";
    if (!status)
        return path.string() + ": " + status.error;
    return std::nullopt;
}

std::optional<std::string> packPicture(const std::filesystem::path& path, std::vector<uint8_t>& entry)
{
    Surface picture;
    if (auto error = readSourcePicture(path, picture))
        return error;
    auto packed = EncodePackedPictureSmallest(picture);
    if (!packed)
        return path.string() + ": larger than 65535 pixels in one direction";
    entry = std::move(*packed);
    return std::nullopt;
}

int runPicture(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return usageError("picture");
    std::vector<uint8_t> entry;
    if (auto error = packPicture(args[0], entry))
        return fail(*error);
    if (auto error = writeWholeFile(args[1], entry))
        return fail(*error);
    return 0;
}

bool looksLikeJpeg(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

int runPictureDecode(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return usageError("picture-decode");
    std::vector<uint8_t> bytes;
    if (auto error = readWholeFile(args[0], bytes))
        return fail(*error);
    Surface picture;
    const DecodeStatus status =
        looksLikeJpeg(bytes) ? DecodeJpegPicture(bytes, picture) : DecodePackedPicture(bytes, picture);
    if (!status)
        return fail(args[0] + ": " + status.error);
    if (picture.empty())
        return fail(args[0] + ": the picture is empty; PNG cannot hold it");
    if (!writePng(picture, args[1]))
        return fail(args[1] + ": cannot write");
    return 0;
}

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

char roleLetter(const std::string& name)
{
    return name.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
}

// NAME_000 ... NAME_999: a frame of an effect animation.
bool isNumberedFrame(const std::string& name)
{
    if (name.size() < 5 || name[name.size() - 4] != '_') return false;
    return std::all_of(name.end() - 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the engine does with a picture of this size, by the role its first letter gives.
void warnAboutSize(BuildContext& context, const std::filesystem::path& file, const std::string& name,
                   const Surface& picture)
{
    // A picture as wide as the screen and taller, or as tall and wider, is what "scroll"
    // pans across; any other size is cut to the screen from its top-left corner.
    const bool scrollShape = (picture.width == kScreenWidth && picture.height > kScreenHeight) ||
                             (picture.height == kScreenHeight && picture.width > kScreenWidth);
    if (roleLetter(name) == 'A' && (picture.width != kScreenWidth || picture.height != kScreenHeight) && !scrollShape)
        context.warn(file, "background of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                               ": the screen shows 800 x 600 of it from its top-left corner");
    // "sys_" pictures are the engine's own (window, click-wait icon), loaded by name, and
    // NAME_000, NAME_001, ... are the frames "efxanim NAME" loads by name.
    // The recollection screen loads "ss_kaiso", "ss_kaiso2" and "ss_kaiso_p" by name too.
    const std::string upper = upperSjis(name);
    const bool recollectionPicture = upper == "SS_KAISO" || upper == "SS_KAISO2" || upper == "SS_KAISO_P";
    if (roleLetter(name) == 'S' && upper.rfind("SYS_", 0) != 0 && !isNumberedFrame(name) && !recollectionPicture)
        context.warn(file, "never shown: \"gra\" and \"bg\" read names starting with S as plain colours");
}

// A PNG or BMP becomes a packed entry; a sprite's alpha channel becomes its mask entry,
// named as the engine looks the mask up (the first letter replaced by "M").
int packSourcePicture(BuildContext& context, const std::filesystem::path& file, const std::string& name,
                      const std::set<std::string>& givenNames)
{
    std::vector<uint8_t> bytes;
    if (auto error = readWholeFile(file, bytes))
        return fail(*error);
    Surface picture, alpha;
    bool hasAlpha = false;
    const DecodeStatus status =
        lowerExtension(file) == ".png" ? decodePngWithAlpha(bytes, picture, alpha, hasAlpha) : decodeBmp(bytes, picture);
    if (!status)
        return fail(file.string() + ": " + status.error);
    warnAboutSize(context, file, name, picture);
    if (hasAlpha) {
        const std::string maskName = "M" + name.substr(1);
        if (roleLetter(name) != 'B') {
            // Only sprites have masks: anything else shows its colours as they are.
            context.warn(file, "alpha channel dropped: only sprites (names starting with B) get a mask from it");
        } else if (givenNames.count(upperSjis(maskName)) != 0) {
            context.warn(file, "alpha channel dropped: the mask picture " + maskName + " is used");
        } else {
            auto mask = EncodePackedPictureSmallest(alpha);
            if (!mask)
                return fail(file.string() + ": larger than 65535 pixels in one direction");
            context.add("vn_gra.vrl", maskName, std::move(*mask));
        }
    }
    auto packed = EncodePackedPictureSmallest(picture);
    if (!packed)
        return fail(file.string() + ": larger than 65535 pixels in one direction");
    context.add("vn_gra.vrl", name, std::move(*packed));
    return 0;
}

int buildPictures(BuildContext& context)
{
    const std::filesystem::path dir = context.source / "pictures";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return 0;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(dir, ec))
        if (item.path().filename().string().rfind('.', 0) != 0)
            files.push_back(item.path());
    if (ec)
        return fail(dir.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    // Names of the pictures given as files, so a sprite's alpha never hides a mask
    // picture drawn by hand.
    std::set<std::string> givenNames;
    for (const auto& file : files) {
        std::string name;
        if (!entryNameForFile(file, name))
            givenNames.insert(upperSjis(name));
    }
    for (const auto& file : files) {
        if (!std::filesystem::is_regular_file(file, ec)) {
            context.warn(file, "not a picture file: skipped");
            continue;
        }
        const std::string ext = lowerExtension(file);
        const bool packed = ext == ".png" || ext == ".bmp";
        const bool jpeg = ext == ".jpg" || ext == ".jpeg";
        if (!packed && !jpeg) {
            context.warn(file, "unsupported picture format: skipped (pictures are .png, .bmp, .jpg or .jpeg)");
            continue;
        }
        std::string name;
        if (auto error = entryNameForFile(file, name))
            return fail(*error);
        if (packed) {
            if (packSourcePicture(context, file, name, givenNames) != 0)
                return 1;
            continue;
        }
        std::vector<uint8_t> entry;
        if (auto error = readWholeFile(file, entry))
            return fail(*error);
        // Stored as it is, but only once the engine's decoder has accepted it, so a
        // broken file stops the build rather than the game.
        Surface check;
        if (const DecodeStatus status = DecodeJpegPicture(entry, check); !status)
            return fail(file.string() + ": " + status.error);
        warnAboutSize(context, file, name, check);
        context.add("vn_gjp.vrl", name, std::move(entry));
    }
    return 0;
}

const CommandRegistrar pictureCommand({"picture", "picture IN.png|IN.bmp OUT.entry", runPicture});
const CommandRegistrar pictureDecodeCommand({"picture-decode", "picture-decode IN.entry OUT.png", runPictureDecode});
const BuildStepRegistrar picturesStep({"pictures", buildPictures});

}  // namespace
}  // namespace varnel
