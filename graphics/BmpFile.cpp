/*
 * Decodes a Windows bitmap held whole in memory into a Surface of three bytes per pixel. It reads
 * the 14-byte file header, then either the 12-byte core header with 16-bit sizes or an info header
 * of at least 40 bytes. It checks the size, compression and depth, copies a palette for depths up
 * to 8, and converts each row, turning bottom-up files the right way up. Every failure returns
 * before `target` is written.
 */
#include "graphics/BmpFile.h"

#include <array>
#include <string>

#include "data/LittleEndian.h"

namespace varnel {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // the old OS/2 header with 16-bit sizes
constexpr int32_t kMaxSide = 16384;

DecodeStatus fail(const std::string& why) { return DecodeStatus::failure("bmp: " + why); }

}  // namespace

DecodeStatus decodeBmp(std::span<const uint8_t> bytes, Surface& target)
{
    // At least 26 bytes are needed, so the reads at offsets 10 and 14 and every core header field
    // lie inside the file.
    if (bytes.size() < kFileHeaderSize + kCoreHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return fail("not a bitmap file");
    const uint8_t* p = bytes.data();
    const uint32_t pixelOffset = readLe32(p + 10);
    const uint32_t infoSize = readLe32(p + 14);
    // The size check above makes `bytes.size() - kFileHeaderSize` positive, so this comparison
    // cannot wrap.
    if (infoSize < kCoreHeaderSize || infoSize > bytes.size() - kFileHeaderSize)
        return fail("bitmap header does not fit the file");
    const uint8_t* info = p + kFileHeaderSize;
    int64_t width = 0, height = 0;
    unsigned bits = 0;
    uint32_t compression = 0;
    uint32_t paletteCount = 0;
    size_t paletteEntrySize = 4;
    if (infoSize == kCoreHeaderSize) {
        width = readLe16(info + 4);
        height = readLe16(info + 6);
        bits = readLe16(info + 10);
        paletteEntrySize = 3;
    } else {
        if (infoSize < 40)
            return fail("bitmap header too short");
        // Read as signed 32-bit values, so a top-down height such as 0xFFFFFDA8 arrives as -600
        // rather than a huge positive number.
        width = static_cast<int32_t>(readLe32(info + 4));
        height = static_cast<int32_t>(readLe32(info + 8));
        bits = readLe16(info + 14);
        compression = readLe32(info + 16);
        paletteCount = readLe32(info + 32);
    }
    // A negative height marks rows stored top down.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return fail("picture size out of range");
    if (compression != 0 && !(compression == 3 && bits == 32))
        return fail("compressed bitmaps are not supported");
    if (compression == 3) {
        // Bit fields: only the ordinary blue, green, red byte layout is taken. The masks
        // follow a 40-byte header, or sit inside a longer one.
        const size_t at = kFileHeaderSize + 40;
        // The three masks take bytes 54 to 65, which must all be in the file.
        if (bytes.size() < at + 12)
            return fail("bit-field masks do not fit the file");
        if (readLe32(p + at) != 0x00FF0000 || readLe32(p + at + 4) != 0x0000FF00 || readLe32(p + at + 8) != 0x000000FF)
            return fail("unusual bit-field masks are not supported");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return fail(std::to_string(bits) + " bits per pixel are not supported");

    std::array<std::array<uint8_t, 3>, 256> palette{};
    if (bits <= 8) {
        // A count of zero or above the depth's maximum means the full table: 4 bits per pixel give
        // 16 entries, 8 bits give 256.
        const uint32_t maxColours = 1u << bits;
        if (paletteCount == 0 || paletteCount > maxColours)
            paletteCount = maxColours;
        // The palette follows the info header directly; core entries are 3 bytes, the others 4
        // with the fourth ignored. `at` cannot pass the end because the header was checked to fit.
        const size_t at = kFileHeaderSize + infoSize;
        if (bytes.size() - at < paletteCount * paletteEntrySize)
            return fail("palette does not fit the file");
        for (uint32_t i = 0; i < paletteCount; ++i)
            for (int c = 0; c < 3; ++c)
                palette[i][static_cast<size_t>(c)] = p[at + i * paletteEntrySize + static_cast<size_t>(c)];
    }

    // Rows are padded to whole 32-bit words, so a 3-pixel row at 24 bits is (72 + 31) / 32 * 4 =
    // 12 bytes. Width and depth are at least 1, so this is never zero.
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    // Dividing the bytes left by the row size, rather than multiplying rows by height, keeps this
    // check free of overflow.
    if (pixelOffset > bytes.size() || (bytes.size() - pixelOffset) / rowBytes < static_cast<uint64_t>(height))
        return fail("pixel data does not fit the file");

    Surface decoded(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < decoded.height; ++y) {
        // A bottom-up file stores the picture's last row first.
        const int fileRow = topDown ? y : decoded.height - 1 - y;
        const uint8_t* src = p + pixelOffset + rowBytes * static_cast<uint64_t>(fileRow);
        uint8_t* dst = decoded.row(y);
        for (int x = 0; x < decoded.width; ++x, dst += 3) {
            // 24 and 32 bits copy the first three stored bytes as they are; 32 bits step 4 bytes a
            // pixel.
            if (bits >= 24) {
                const uint8_t* s = src + static_cast<size_t>(x) * (bits / 8);
                dst[0] = s[0];
                dst[1] = s[1];
                dst[2] = s[2];
                continue;
            }
            const size_t bit = static_cast<size_t>(x) * bits;
            // Indices are packed most significant bits first: at 4 bits, pixel 3 is bit 12, byte
            // 1, shifted by 0, so it is the low nibble. Indices past the palette count read
            // entries that stayed zero.
            const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            dst[0] = palette[index][0];
            dst[1] = palette[index][1];
            dst[2] = palette[index][2];
        }
    }
    // Only now is `target` replaced, after every check has passed.
    target = std::move(decoded);
    return DecodeStatus::success();
}

}  // namespace varnel
