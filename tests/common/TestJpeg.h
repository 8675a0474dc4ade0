#pragma once
// JPEG files made with the codec itself, so they are well formed: plain-colour frames
// for animation entries and pictures with chosen samples for the decoder's tests.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace varnel::test {

struct JpegOptions {
    int quality = 75;  // the codec's own default
    bool progressive = false;
};

// Encodes `samples`, rows one after another, three bytes (RGB) or one (grey) per pixel
// as `components` says.
inline std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& samples, int width, int height, int components,
                                       const JpegOptions& options = {})
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) +
                       static_cast<size_t>(info.next_scanline) * static_cast<size_t>(width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A plain-colour RGB picture.
inline std::vector<uint8_t> jpegOf(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
    return encodeJpeg(rgb, width, height, 3);
}

// A plain grey picture, stored with one sample per pixel.
inline std::vector<uint8_t> greyJpegOf(int width, int height, uint8_t grey)
{
    return encodeJpeg(std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height), grey), width,
                      height, 1);
}

}  // namespace varnel::test
