// anim and anim-list: animation entries from a folder of JPEG (or PNG) frames and a WAV
// sound track, and a listing of one. The build-game step "animations" turns each folder
// SRC/animations/NAME/ into the entry NAME of "vn_anim.vrl".

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "audio/SoundPacking.h"
#include "data/ContentPacking.h"
#include "graphics/AnimationEntry.h"
#include "graphics/JpegPicture.h"
#include "graphics/PngFile.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Case-insensitive through lowerExtension, so "A.JPG" counts as a frame and "sound.wav" never
// does.
bool isFrameFile(const fs::path& p)
{
    const std::string e = lowerExtension(p);
    return e == ".jpg" || e == ".jpeg" || e == ".png";
}

// A PNG frame becomes a baseline JPEG at quality 90.
std::vector<uint8_t> encodeJpeg(const Surface& picture)
{
    // libjpeg writes into a buffer it allocates through jpeg_mem_dest; it is copied out and freed
    // at the end.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Surface rows are read as three bytes per pixel in B, G, R order and swapped to RGB: bytes
    // 10, 20, 30 go out as 30, 20, 10.
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
    while (info.next_scanline < info.image_height) {
        const uint8_t* bgr = picture.row(static_cast<int>(info.next_scanline));
        for (int x = 0; x < picture.width; ++x) {
            row[static_cast<size_t>(3 * x)] = bgr[3 * x + 2];
            row[static_cast<size_t>(3 * x + 1)] = bgr[3 * x + 1];
            row[static_cast<size_t>(3 * x + 2)] = bgr[3 * x];
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The library's buffer comes from malloc, so it is released with free once copied.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The entry from a folder: its JPEG files in name order as key frames, the optional
// sound as ZERE music coding. The frame size in the header is the first frame's.
std::optional<std::string> buildFromFolder(const fs::path& folder, uint32_t interval, const std::optional<fs::path>& wav,
                                           std::vector<uint8_t>& out)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return folder.string() + ": not a folder";
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder, ec))
        if (item.is_regular_file(ec) && isFrameFile(item.path())) files.push_back(item.path());
    if (ec) return folder.string() + ": " + ec.message();
    if (files.empty()) return folder.string() + ": no .jpg or .png frames";
    // At most 32767 frames are accepted.
    if (files.size() > 32767) return folder.string() + ": more than 32767 frames";
    // Path order is plain lexicographic, so "f10.jpg" comes before "f2.jpg"; zero-padded names
    // keep the intended order.
    std::sort(files.begin(), files.end());
    AnimationEntry layout;
    layout.interval = interval;
    std::vector<std::vector<uint8_t>> data;
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes;
        Surface picture;
        // PNG frames are decoded and re-coded as JPEG; JPEG files keep their bytes and are decoded
        // only to check them and learn their size.
        if (lowerExtension(file) == ".png") {
            const DecodeStatus status = readPng(file.string(), picture);
            if (!status) return file.string() + ": " + status.error;
            bytes = encodeJpeg(picture);
        } else {
            if (auto error = readWholeFile(file, bytes)) return error;
            const DecodeStatus status = DecodeJpegPicture(bytes, picture);
            if (!status) return file.string() + ": " + status.error;
        }
        // Only the first frame sets the header size; later frames of another size are not rejected
        // here.
        if (data.empty()) {
            layout.width = static_cast<uint32_t>(picture.width);
            layout.height = static_cast<uint32_t>(picture.height);
        }
        // One default AnimationFrame per entry in data, so layout.frames and data stay the same
        // length.
        layout.frames.push_back(AnimationFrame{});
        data.push_back(std::move(bytes));
    }
    std::vector<uint8_t> sound;
    if (wav) {
        std::vector<uint8_t> wavBytes;
        if (auto error = readWholeFile(*wav, wavBytes)) return error;
        // The sound is coded as ZERE music; errors name the WAV file.
        if (auto error = wavToZere(wavBytes, ZereCoding::Music, 0, sound)) return wav->string() + ": " + *error;
    }
    // The estimate counts 14 bytes per frame besides header, frame data and sound; 2 frames of 100
    // bytes without sound give kAnimationHeaderSize + 28 + 200. A total above 0xFFFFFFFF is
    // refused.
    uint64_t total = kAnimationHeaderSize + 14 * data.size() + sound.size();
    for (const auto& d : data) total += d.size();
    if (total > 0xFFFFFFFFu) return folder.string() + ": the entry would exceed 4 GiB";
    out = BuildAnimationEntry(layout, data, sound);
    return std::nullopt;
}

// Accepts 1 to 6 plain digits, so at most 999999 and stoul cannot throw; "0", "+5", " 5" and ""
// all give nullopt.
std::optional<uint32_t> parseInterval(const std::string& text)
{
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const unsigned long v = std::stoul(text);
    if (v == 0) return std::nullopt;
    return static_cast<uint32_t>(v);
}

int runAnim(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    uint32_t interval = 66;
    std::optional<fs::path> wav;
    // Options may come anywhere among the positional arguments; a repeated option keeps its last
    // value, and an option without a value is a usage error.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--interval") {
            if (i + 1 >= args.size()) return usageError("anim");
            const auto v = parseInterval(args[++i]);
            if (!v) return fail("--interval needs milliseconds (1 or more), not '" + args[i] + "'");
            interval = *v;
        } else if (args[i] == "--sound") {
            if (i + 1 >= args.size()) return usageError("anim");
            wav = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    // Exactly two positional arguments: the frames folder, then the output file.
    if (files.size() != 2) return usageError("anim");
    std::vector<uint8_t> entry;
    if (auto error = buildFromFolder(files[0], interval, wav, entry)) return fail(*error);
    if (auto error = writeWholeFile(files[1], entry)) return fail(*error);
    return 0;
}

int runAnimList(const std::vector<std::string>& args)
{
    if (args.size() != 1) return usageError("anim-list");
    std::vector<uint8_t> bytes;
    if (auto error = readWholeFile(args[0], bytes)) return fail(*error);
    std::string problem;
    const auto entry = ParseAnimationEntry(bytes, problem);
    if (!entry) return fail(args[0] + ": " + problem);
    // One summary line, then a table row per frame.
    std::printf("frames %zu, interval %u ms, frame size %u x %u, sound %u bytes at %u\n", entry->frames.size(),
                entry->interval, entry->width, entry->height, entry->soundSize, entry->soundOffset);
    std::printf("%6s %5s %6s %6s %10s %10s\n", "frame", "type", "x", "y", "offset", "size");
    for (size_t p = 0; p < entry->frames.size(); ++p) {
        const AnimationFrame& f = entry->frames[p];
        std::printf("%6zu %5d %6d %6d %10u %10u\n", p, f.type, f.x, f.y, f.offset, f.size);
    }
    return 0;
}

// SRC/animations/NAME/: frames *.jpg or *.png (name order), optional "sound.wav" and "interval" (milliseconds).
int buildAnimations(BuildContext& context)
{
    const fs::path dir = context.source / "animations";
    std::error_code ec;
    // A source without an animations folder is not an error.
    if (!fs::is_directory(dir, ec)) return 0;
    std::vector<fs::path> folders;
    // Only subfolders become entries; loose files here are skipped without a word in this step.
    for (const auto& item : fs::directory_iterator(dir, ec))
        if (item.is_directory(ec)) folders.push_back(item.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        uint32_t interval = 66;
        std::vector<uint8_t> text;
        // The optional "interval" file overrides the 66 ms default; trailing whitespace is
        // trimmed, so "100\n" gives 100, while leading whitespace fails.
        if (fs::exists(folder / "interval", ec)) {
            // Unlike the scripts step, the first failure stops the step through fail, without
            // counting in context.errors.
            if (auto error = readWholeFile(folder / "interval", text)) return fail(*error);
            std::string s(text.begin(), text.end());
            while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
            const auto v = parseInterval(s);
            if (!v) return fail((folder / "interval").string() + ": milliseconds expected, not '" + s + "'");
            interval = *v;
        }
        std::optional<fs::path> wav;
        // Only the exact name "sound.wav" is taken as the sound track.
        if (fs::exists(folder / "sound.wav", ec)) wav = folder / "sound.wav";
        std::vector<uint8_t> entry;
        if (auto error = buildFromFolder(folder, interval, wav, entry)) return fail(*error);
        std::string name = folder.filename().string();
        // The entry name is the folder name upper-cased: "intro" becomes "INTRO".
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        context.add("vn_anim.vrl", name, std::move(entry));
    }
    return 0;
}

const CommandRegistrar anim({"anim", "anim FRAMES_DIR OUT.entry [--interval MS] [--sound IN.wav]  (frames: *.jpg as they are, *.png coded as JPEG)", runAnim});
const CommandRegistrar animList({"anim-list", "anim-list IN.entry", runAnimList});
const BuildStepRegistrar animations({"animations", buildAnimations});

}  // namespace
}  // namespace varnel
