#pragma once
// The engine's own lossless picture format. An entry is a 16-byte little-endian header
// followed by compressed data that goes through up to three stages: an LZ-style
// dictionary stage (always), a run-length stage (flag 0x40) and a per-channel delta
// filter (flag 0x80). The result is width x height pixels of blue, green, red bytes,
// rows top down without padding.
//
// Header: 0 u16 not interpreted, 2 u8 flags, 3 u8 bytes per pixel (3), 4 u32 packed size,
// 8 u32 intermediate size (run-length stage input size, flag 0x40 only), 12 u16 width,
// 14 u16 height.

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/DecodeStatus.h"
#include "graphics/Surface.h"

namespace varnel {

constexpr size_t kPackedPictureHeaderSize = 16;
constexpr uint8_t kPackedRunLengthFlag = 0x40;
constexpr uint8_t kPackedDeltaFlag = 0x80;
// Every working buffer has this much room past its nominal size; tokens may run into it.
constexpr size_t kPackedSlack = 256;
// Largest decoded picture accepted (bytes): far above any screen picture, low enough
// that a damaged header cannot make the engine reserve gigabytes.
constexpr uint64_t kPackedMaxDecodedBytes = 256ull << 20;

struct PackedPictureHeader {
    uint16_t reserved = 0;
    uint8_t flags = 0;
    uint8_t bytesPerPixel = 3;
    uint32_t packedSize = 0;
    uint32_t intermediateSize = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// Reads the header fields; fails only when fewer than 16 bytes are given.
DecodeStatus ParsePackedPictureHeader(std::span<const uint8_t> entry, PackedPictureHeader& header);
// The 16 header bytes for `header`.
void WritePackedPictureHeader(const PackedPictureHeader& header, uint8_t* out16);

// Decodes an entry to its pixel bytes (width x height x 3, rows packed). On failure
// `pixels` is left empty and the status names the damage.
DecodeStatus DecodePackedPixels(std::span<const uint8_t> entry, PackedPictureHeader& header,
                                std::vector<uint8_t>& pixels);

// Decodes an entry into `target`, which takes the picture's size. On failure `target`
// is left exactly as it was.
DecodeStatus DecodePackedPicture(std::span<const uint8_t> entry, Surface& target);

// Gives back the working buffers the decoder keeps between pictures (this thread's).
// For a process that restarts the engine many times and counts what each start
// allocated, such as a fuzzer: the next picture decoded simply takes fresh ones.
void ReleasePackedPictureBuffers() noexcept;

}  // namespace varnel
