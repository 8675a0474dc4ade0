/*
 * Converts between surfaces and PNG data through libpng's simplified png_image interface. Reading
 * always starts from memory: readPng loads the whole file first. finishRead then checks the header
 * result, refuses oversized pictures and decodes into a fresh surface that replaces the target
 * only on success. Writing describes the surface with imageFor and encodes into a buffer sized by
 * libpng's bound, retrying once with the size a failed write reports. decodePngWithAlpha takes its
 * own BGRA route so it can split colour from alpha.
 */
#include "graphics/PngFile.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace varnel {

namespace {

// Pictures larger than this in either direction are refused before any allocation.
constexpr png_uint_32 kMaxPngSide = 16384;

// Expects an image after png_image_begin_read_*, failed or not, and frees it on every failure path
// it takes.
DecodeStatus finishRead(png_image& image, Surface& target)
{
    if (PNG_IMAGE_FAILED(image)) {
        std::string message = std::string("png: ") + image.message;
        png_image_free(&image);
        return DecodeStatus::failure(message);
    }
    // Checked on the header alone, before the surface below is allocated, so a file that claims
    // 100000 x 100000 costs no memory.
    if (image.width > kMaxPngSide || image.height > kMaxPngSide) {
        png_image_free(&image);
        return DecodeStatus::failure("png: picture of " + std::to_string(image.width) + " x " +
                                     std::to_string(image.height) + " is too large");
    }
    // Setting the format after the header is read asks libpng to convert any colour type to
    // three-byte BGR; the black background given below is what an alpha channel is composed onto.
    image.format = PNG_FORMAT_BGR;
    // Decoded into a local so that `target` keeps its old picture when the read fails.
    Surface decoded(static_cast<int>(image.width), static_cast<int>(image.height));
    const png_color black = {0, 0, 0};
    // The surface's row stride (a multiple of 4) is given in samples; libpng leaves the
    // padding alone.
    if (!png_image_finish_read(&image, &black, decoded.pixels.data(), decoded.stride, nullptr)) {
        std::string message = std::string("png: ") + image.message;
        png_image_free(&image);
        return DecodeStatus::failure(message);
    }
    target = std::move(decoded);
    return DecodeStatus::success();
}

// The memset matters: libpng's simplified API wants every field but version zero before use.
png_image imageFor(const Surface& surface, PngEffort effort = PngEffort::Small)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(surface.width);
    image.height = static_cast<png_uint_32>(surface.height);
    image.format = PNG_FORMAT_BGR;
    if (effort == PngEffort::Fast) image.flags |= PNG_IMAGE_FLAG_FAST;
    return image;
}

}  // namespace

// Encoding happens before the file is opened, so an empty surface or a failed encode creates no
// file.
bool writePng(const Surface& surface, const std::string& path)
{
    const std::vector<uint8_t> bytes = encodePng(surface);
    if (bytes.empty())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Open and write errors both leave the stream failed, which the flush result reports as false.
    return static_cast<bool>(out.flush());
}

std::vector<uint8_t> encodePng(const Surface& surface, PngEffort effort)
{
    if (surface.empty())
        return {};
    // Written once into room for the largest file the picture can make (libpng's own
    // bound): asking for the size first would compress the picture twice. Should the
    // bound ever fall short, the failed write says how much room it needs.
    png_alloc_size_t size = 0;
    // Attempt 0 uses the bound. On failure libpng sets `size` to the room it needed, so with room
    // 1000 and a reported 1200 the second attempt allocates 1200.
    for (int attempt = 0; attempt < 2; ++attempt) {
        png_image image = imageFor(surface, effort);
        const png_alloc_size_t room = attempt == 0 ? PNG_IMAGE_PNG_SIZE_MAX(image) : size;
        std::vector<uint8_t> bytes(room);
        size = room;
        if (png_image_write_to_memory(&image, bytes.data(), &size, 0, surface.pixels.data(), surface.stride, nullptr)) {
            bytes.resize(size);
            return bytes;
        }
        // A reported size no larger than the room given means the write failed for another reason,
        // and a retry would fail the same way.
        if (size <= room) return {};  // a fault in the write, not a want of room
    }
    return {};
}

DecodeStatus readPng(const std::string& path, Surface& target)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return DecodeStatus::failure("png: cannot open " + path);
    // An empty or unreadable file still goes to decodePng, whose failure message comes from
    // libpng.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodePng(bytes, target);
}

DecodeStatus decodePng(std::span<const uint8_t> bytes, Surface& target)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The result is not tested here: finishRead tests PNG_IMAGE_FAILED and frees the image.
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    return finishRead(image, target);
}

DecodeStatus decodePngWithAlpha(std::span<const uint8_t> bytes, Surface& colour, Surface& alpha, bool& hasAlpha)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    // A header that failed to read also gives false, so that case reaches finishRead, which
    // reports the failure.
    hasAlpha = !PNG_IMAGE_FAILED(image) && (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (!hasAlpha) {
        alpha = Surface();
        return finishRead(image, colour);
    }
    if (image.width > kMaxPngSide || image.height > kMaxPngSide)
        return finishRead(image, colour);  // refuses it with the size in the message
    image.format = PNG_FORMAT_BGRA;
    const size_t width = image.width, height = image.height;
    // Tightly packed BGRA, four bytes a pixel; the row stride of 0 passed below asks libpng for
    // exactly this packing. At the 16384 limit this is 1 GiB.
    std::vector<uint8_t> bgra(width * height * 4);
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
        std::string message = std::string("png: ") + image.message;
        png_image_free(&image);
        return DecodeStatus::failure(message);
    }
    Surface c(static_cast<int>(width), static_cast<int>(height));
    Surface a(static_cast<int>(width), static_cast<int>(height));
    // Surface rows are indexed through their own stride, which can exceed 3 * width, while the
    // BGRA rows are exactly 4 * width bytes.
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = bgra.data() + y * width * 4;
        uint8_t* outC = c.pixels.data() + y * static_cast<size_t>(c.stride);
        uint8_t* outA = a.pixels.data() + y * static_cast<size_t>(a.stride);
        for (size_t x = 0; x < width; ++x, in += 4, outC += 3, outA += 3) {
            outC[0] = in[0];
            outC[1] = in[1];
            outC[2] = in[2];
            // Alpha is copied into all three bytes, so `alpha` is a grey picture with 255 where
            // opaque.
            outA[0] = outA[1] = outA[2] = in[3];
        }
    }
    colour = std::move(c);
    alpha = std::move(a);
    return DecodeStatus::success();
}

}  // namespace varnel
