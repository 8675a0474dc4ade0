/*
 * Builds a JPEG byte stream of one flat colour with libjpeg, compressing into memory rather than a
 * file, so tests can place the bytes in animation entries.
 */
#pragma once
// Plain-colour JPEG frames made with the codec itself, for animation entries.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace varnel::test {

inline std::vector<uint8_t> jpegOf(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {r, g, b});
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer, libjpeg allocates the output itself and fills in size when compression
    // finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are written one at a time; each is width * 3 bytes, so row n starts n * width * 3
        // bytes in.
        JSAMPROW row = rgb.data() + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer came from libjpeg's own allocation, so it is copied into a vector and then
    // released with free.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace varnel::test
