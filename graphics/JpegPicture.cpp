#include "graphics/JpegPicture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace varnel {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. We jump back
// to DecodeJpegPicture with the message; nothing on that path owns C++ objects that
// would need their destructors run (see the note there).
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    jpeg_progress_mgr progress;
};

[[noreturn]] void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (corrupt but decodable data) are not printed: the picture still loads.
void onMessage(j_common_ptr, int) {}

// A progressive file may carry any number of scans, each one a pass over the whole
// picture; a damaged or hostile file with thousands of them would stall the engine.
constexpr int kMaxScans = 1000;

void onProgress(j_common_ptr info)
{
    if (info->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(info);
        if (d->input_scan_number > kMaxScans) {
            auto* manager = reinterpret_cast<ErrorManager*>(info->err);
            std::snprintf(manager->message, sizeof manager->message, "more than %d scans", kMaxScans);
            std::longjmp(manager->jump, 1);
        }
    }
}

// Decodes into `pixels` (rows of `stride` bytes). Kept free of C++ objects with
// destructors so that the longjmp out of libjpeg skips nothing.
bool decode(const uint8_t* data, size_t size, jpeg_decompress_struct& info, ErrorManager& errors,
            PixelBytes*& pixels, int& width, int& height, int& stride, const char*& problem)
{
    if (setjmp(errors.jump)) {
        problem = errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &errors.progress;  // creating the decompressor cleared the field
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kJpegMaxSide ||
        info.image_height > kJpegMaxSide ||
        uint64_t{info.image_width} * info.image_height > kJpegMaxPixels) {
        problem = "picture size out of range";
        return false;
    }
    // Defaults kept: JDCT_ISLOW and fancy upsampling. Only the output layout is chosen:
    // blue, green, red, as the surfaces store them.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        problem = "unexpected output components";
        return false;
    }
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    stride = Surface::strideFor(width);
    pixels->resize(static_cast<size_t>(stride) * static_cast<size_t>(height));  // fresh, so zero
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels->data() + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(stride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

DecodeStatus DecodeJpegPicture(std::span<const uint8_t> bytes, Surface& target)
{
    if (bytes.empty())
        return DecodeStatus::failure("jpeg: empty entry");
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    ErrorManager errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.progress.progress_monitor = onProgress;

    // The pixel vector lives out here, so a longjmp inside decode() never crosses its
    // lifetime; decode() only touches it through a pointer.
    PixelBytes pixels;
    PixelBytes* out = &pixels;
    int width = 0, height = 0, stride = 0;
    const char* problem = nullptr;
    const bool ok = decode(bytes.data(), bytes.size(), info, errors, out, width, height, stride, problem);
    jpeg_destroy_decompress(&info);
    if (!ok)
        return DecodeStatus::failure(std::string("jpeg: ") + (problem ? problem : "cannot decode"));
    target.width = width;
    target.height = height;
    target.stride = stride;
    target.pixels = std::move(pixels);
    return DecodeStatus::success();
}

}  // namespace varnel
