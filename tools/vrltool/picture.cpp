// Pictures for the engine:
//   picture IN.png|IN.bmp OUT.entry   packs a picture, keeping the smallest of the four
//                                     stage combinations
//   picture-decode IN.entry OUT.png   unpacks a packed-picture (or JPEG) entry
// and the build-game step "pictures": SRC/pictures/*.png and *.bmp become packed entries
// of "vn_gra.vrl", SRC/pictures/*.jpg and *.jpeg go into "vn_gjp.vrl" unchanged. Entries
// are named after their files without the extension, in file-name order.

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "data/ContentPacking.h"
#include "graphics/BmpFile.h"
#include "graphics/JpegPicture.h"
#include "graphics/PackedPicture.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PngFile.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "vrltool: %s\n", message.c_str());
    return 1;
}

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string e = path.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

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

int buildPictures(BuildContext& context)
{
    const std::filesystem::path dir = context.source / "pictures";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return 0;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(dir, ec))
        if (item.is_regular_file(ec))
            files.push_back(item.path());
    if (ec)
        return fail(dir.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string ext = lowerExtension(file);
        const bool packed = ext == ".png" || ext == ".bmp";
        const bool jpeg = ext == ".jpg" || ext == ".jpeg";
        if (!packed && !jpeg)
            continue;
        std::string name;
        if (auto error = entryNameForFile(file, name))
            return fail(*error);
        std::vector<uint8_t> entry;
        if (packed) {
            if (auto error = packPicture(file, entry))
                return fail(*error);
            context.add("vn_gra.vrl", name, std::move(entry));
            continue;
        }
        if (auto error = readWholeFile(file, entry))
            return fail(*error);
        // Stored as it is, but only once the engine's decoder has accepted it, so a
        // broken file stops the build rather than the game.
        Surface check;
        if (const DecodeStatus status = DecodeJpegPicture(entry, check); !status)
            return fail(file.string() + ": " + status.error);
        context.add("vn_gjp.vrl", name, std::move(entry));
    }
    return 0;
}

const CommandRegistrar pictureCommand({"picture", "picture IN.png|IN.bmp OUT.entry", runPicture});
const CommandRegistrar pictureDecodeCommand({"picture-decode", "picture-decode IN.entry OUT.png", runPictureDecode});
const BuildStepRegistrar picturesStep({"pictures", buildPictures});

}  // namespace
}  // namespace varnel
