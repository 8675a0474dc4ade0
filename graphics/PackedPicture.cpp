#include "graphics/PackedPicture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/LittleEndian.h"
#include "graphics/PixelOpsSsse3.h"

namespace varnel {

namespace {

// The most output one input byte can give each stage. Dictionary: a control byte and
// eight 3-byte long matches of 4096 bytes each are 32768 bytes from 25 input bytes.
// Run-length: a 2-byte header and a 4-byte value repeated 8192 times are 32768 bytes
// from 6. Sizes beyond these bounds cannot be genuine and are refused before any
// allocation.
constexpr uint64_t kDictionaryMaxExpansion = 1311;
constexpr uint64_t kRunLengthMaxExpansion = 5462;

// The unchecked dictionary loop needs room for eight tokens: at most 41 input bytes each
// plus the 48 a literal run may read ahead, and 4096 output bytes each plus 48 of
// overshoot.
constexpr size_t kFastInput = 1 + 8 * 41 + 48;
constexpr size_t kFastOutput = 8 * 4096 + 48;

// Working buffers: a decoded 800-wide picture moves into its surface without a copy
// (the surface's old pixels become the next working buffer). Small buffers are kept
// from one picture to the next; screen-sized ones are given back after each picture,
// since a game sits idle between loads far longer than a fresh buffer takes to fault
// in, and kept they would stay resident for nothing.
struct Scratch {
    PixelBytes dictionary;
    PixelBytes runLength;
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

// Buffers grown past this are released after use rather than kept.
constexpr size_t kScratchKeepLimit = 256u << 10;

void trimScratch()
{
    for (PixelBytes* v : {&scratch().dictionary, &scratch().runLength})
        if (v->capacity() > kScratchKeepLimit)
            PixelBytes().swap(*v);
}

struct Buffer {
    PixelBytes* bytes = nullptr;
    size_t length = 0;  // bytes written

    // Makes room for `capacity` bytes and returns the start.
    uint8_t* prepare(size_t capacity)
    {
        if (bytes->size() < capacity)
            bytes->resize(capacity);
        return bytes->data();
    }
    uint8_t* data() const { return bytes->data(); }
};

std::string where(const char* what, size_t offset)
{
    return std::string("packed picture: ") + what + " (at byte " + std::to_string(offset) + ")";
}

// Copies a match: to[k] = to[k - distance] for k = 0 .. length-1, so a distance shorter
// than the length repeats the last `distance` bytes. Done as non-overlapping block
// copies: once a stretch of `span` bytes is written it has period `distance`, and span is
// always a multiple of the distance, so the next block can come from `span` bytes back.
inline void copyMatch(uint8_t* to, size_t distance, size_t length)
{
    if (distance == 1) {
        std::memset(to, to[-1], length);
        return;
    }
    size_t span = distance;
    while (length > 0) {
        const size_t n = std::min(length, span);
        std::memcpy(to, to - span, n);
        to += n;
        length -= n;
        span += n;
    }
}

// Writes `count` copies of the `unit`-byte value at `value` to `to`, doubling the written
// stretch with each block copy.
inline void fillRun(uint8_t* to, const uint8_t* value, size_t unit, size_t count)
{
    const size_t total = unit * count;
    if (total == 0)
        return;
    if (unit == 1) {
        std::memset(to, value[0], total);
        return;
    }
    std::memcpy(to, value, unit);
    size_t done = unit;
    while (done < total) {
        const size_t n = std::min(done, total - done);
        std::memcpy(to + done, to, n);
        done += n;
    }
}

// Dictionary stage: `input` -> `out` until at least `target` bytes are produced. The
// output may run up to kPackedSlack bytes past `target` (the last token is not cut), but
// no further.
DecodeStatus dictionaryStage(std::span<const uint8_t> input, size_t target, Buffer& out)
{
    const size_t capacity = target + kPackedSlack;
    uint8_t* const o = out.prepare(capacity);
    const uint8_t* const in = input.data();
    const size_t inEnd = input.size();
    size_t ip = 0;
    size_t op = 0;
    unsigned control = 0;
    int bitsLeft = 0;
    while (op < target) {
        if (bitsLeft == 0 && inEnd - ip >= kFastInput && capacity - op >= kFastOutput) {
            // Far from both ends, eight whole tokens cannot run out of input or room, so
            // they are decoded without those checks; short copies may write a little past
            // their end, into room that later tokens overwrite.
            unsigned bits = in[ip++];
            if (bits == 0 && target - op >= 8) {
                // Eight literals in a row: common in detailed pictures.
                std::memcpy(o + op, in + ip, 8);
                ip += 8;
                op += 8;
                continue;
            }
            for (int t = 0; t < 8 && op < target; ++t, bits <<= 1) {
                if ((bits & 0x80) == 0) {
                    o[op++] = in[ip++];
                    continue;
                }
                const size_t tokenAt = ip;
                const unsigned c = in[ip++];
                size_t distance = 0;
                size_t length = 0;
                if (c < 0x80) {
                    if ((c & 3) == 3) {
                        const size_t n = (c >> 2) + 9;
                        std::memcpy(o + op, in + ip, 48);
                        ip += n;
                        op += n;
                        continue;
                    }
                    distance = (c >> 2) + 1;
                    length = (c & 3) + 2;
                } else if ((c & 0x40) == 0) {
                    const unsigned b = in[ip++];
                    distance = ((c & 0x3F) << 4) + (b >> 4) + 1;
                    length = (b & 0x0F) + 3;
                } else {
                    const unsigned b = in[ip];
                    const unsigned n = in[ip + 1];
                    ip += 2;
                    distance = ((c & 0x3F) << 8) + b + 1;
                    length = n == 0xFF ? 4096 : n == 0xFE ? 1024 : n == 0xFD ? 256 : n + 3;
                }
                if (distance > op)
                    return DecodeStatus::failure(where("match reaches before the start of the picture", tokenAt));
                if (distance >= 16 && length <= 32) {
                    // Each 16-byte block reads only bytes that are already final.
                    std::memcpy(o + op, o + op - distance, 16);
                    if (length > 16)
                        std::memcpy(o + op + 16, o + op + 16 - distance, 16);
                } else {
                    copyMatch(o + op, distance, length);
                }
                op += length;
            }
            continue;
        }
        // The control byte after the eighth token is only needed when another token
        // follows, so a stream that ends right after its last token is complete.
        if (bitsLeft == 0) {
            if (ip >= inEnd)
                return DecodeStatus::failure(where("compressed data ends before the picture is complete", ip));
            control = in[ip++];
            bitsLeft = 8;
        }
        const bool coded = (control & 0x80) != 0;
        control <<= 1;
        --bitsLeft;
        const size_t tokenAt = ip;
        if (!coded) {
            if (ip >= inEnd)
                return DecodeStatus::failure(where("literal byte past the compressed data", tokenAt));
            o[op++] = in[ip++];
            continue;
        }
        if (ip >= inEnd)
            return DecodeStatus::failure(where("code byte past the compressed data", tokenAt));
        const unsigned c = in[ip++];
        size_t distance = 0;
        size_t length = 0;
        if (c < 0x80) {
            if ((c & 3) == 3) {
                const size_t n = (c >> 2) + 9;
                if (inEnd - ip < n)
                    return DecodeStatus::failure(where("literal run past the compressed data", tokenAt));
                if (capacity - op < n)
                    return DecodeStatus::failure(where("literal run past the end of the picture", tokenAt));
                std::memcpy(o + op, in + ip, n);
                ip += n;
                op += n;
                continue;
            }
            distance = (c >> 2) + 1;
            length = (c & 3) + 2;
        } else if ((c & 0x40) == 0) {
            if (ip >= inEnd)
                return DecodeStatus::failure(where("match token past the compressed data", tokenAt));
            const unsigned b = in[ip++];
            distance = ((c & 0x3F) << 4) + (b >> 4) + 1;
            length = (b & 0x0F) + 3;
        } else {
            if (inEnd - ip < 2)
                return DecodeStatus::failure(where("match token past the compressed data", tokenAt));
            const unsigned b = in[ip];
            const unsigned n = in[ip + 1];
            ip += 2;
            distance = ((c & 0x3F) << 8) + b + 1;
            length = n == 0xFF ? 4096 : n == 0xFE ? 1024 : n == 0xFD ? 256 : n + 3;
        }
        if (distance > op)
            return DecodeStatus::failure(where("match reaches before the start of the picture", tokenAt));
        if (capacity - op < length)
            return DecodeStatus::failure(where("match runs past the end of the picture", tokenAt));
        copyMatch(o + op, distance, length);
        op += length;
    }
    out.length = op;
    return DecodeStatus::success();
}

// Run-length stage: the first `input.length` bytes of `input` -> exactly `target` bytes.
DecodeStatus runLengthStage(const Buffer& input, size_t target, Buffer& out)
{
    const size_t capacity = target + kPackedSlack;
    uint8_t* const o = out.prepare(capacity);
    const uint8_t* const in = input.data();
    const size_t inEnd = input.length;
    size_t ip = 0;
    size_t op = 0;
    while (op < target) {
        const size_t tokenAt = ip;
        if (ip >= inEnd)
            return DecodeStatus::failure(where("run-length data ends before the picture is complete", ip));
        const unsigned c = in[ip++];
        if (c >= 0x80) {
            if (ip >= inEnd)
                return DecodeStatus::failure(where("run token past the run-length data", tokenAt));
            const unsigned b = in[ip++];
            size_t count = ((c & 0x1F) << 8) + b + 1;
            const size_t unit = ((c >> 5) & 3) + 1;
            if (inEnd - ip < unit)
                return DecodeStatus::failure(where("run value past the run-length data", tokenAt));
            // A run that would pass the end is cut to the whole units that fit.
            if (count * unit > target - op)
                count = (target - op) / unit;
            fillRun(o + op, in + ip, unit, count);
            ip += unit;
            op += count * unit;
        } else {
            const size_t n = (c & 0x7F) + 1;
            if (inEnd - ip < n)
                return DecodeStatus::failure(where("literal run past the run-length data", tokenAt));
            if (capacity - op < n)
                return DecodeStatus::failure(where("literal run past the end of the picture", tokenAt));
            std::memcpy(o + op, in + ip, n);
            ip += n;
            op += n;
        }
    }
    out.length = op;
    return DecodeStatus::success();
}

// Undoes the delta filter: each byte lane (blue, green, red) is a running sum over the
// whole picture, not restarted per row.
void deltaStage(uint8_t* p, size_t size)
{
    uint8_t lanes[3] = {0, 0, 0};
    size_t i = ssse3::available() ? ssse3::runningSums3(p, size, lanes) : 0;
    for (; i < size; ++i) {
        uint8_t& lane = lanes[i % 3];
        lane = static_cast<uint8_t>(lane + p[i]);
        p[i] = lane;
    }
}

// Runs all stages. On success `result` holds at least `finalSize` bytes of pixels.
DecodeStatus decodeStages(std::span<const uint8_t> entry, PackedPictureHeader& header, Buffer& result,
                          size_t& finalSize)
{
    if (DecodeStatus s = ParsePackedPictureHeader(entry, header); !s)
        return s;
    if (header.bytesPerPixel != 3)
        return DecodeStatus::failure("packed picture: " + std::to_string(header.bytesPerPixel) +
                                     " bytes per pixel, only 3 is supported");
    const std::span<const uint8_t> body = entry.subspan(kPackedPictureHeaderSize);
    if (header.packedSize > body.size())
        return DecodeStatus::failure("packed picture: entry holds " + std::to_string(body.size()) +
                                     " bytes of compressed data, header says " +
                                     std::to_string(header.packedSize));
    const std::span<const uint8_t> packed = body.first(header.packedSize);
    const uint64_t final64 = uint64_t{header.width} * header.height * 3;
    if (final64 > kPackedMaxDecodedBytes)
        return DecodeStatus::failure("packed picture: " + std::to_string(header.width) + " x " +
                                     std::to_string(header.height) + " is too large");
    const bool runLength = (header.flags & kPackedRunLengthFlag) != 0;
    const uint64_t stage1 = runLength ? header.intermediateSize : final64;
    if (stage1 > kPackedMaxDecodedBytes || stage1 > packed.size() * kDictionaryMaxExpansion)
        return DecodeStatus::failure("packed picture: " + std::to_string(packed.size()) +
                                     " bytes of compressed data cannot hold " + std::to_string(stage1) + " bytes");

    Buffer dictionary{&scratch().dictionary};
    if (DecodeStatus s = dictionaryStage(packed, static_cast<size_t>(stage1), dictionary); !s)
        return s;
    if (runLength) {
        if (final64 > dictionary.length * kRunLengthMaxExpansion)
            return DecodeStatus::failure("packed picture: run-length data too short for the picture");
        Buffer expanded{&scratch().runLength};
        if (DecodeStatus s = runLengthStage(dictionary, static_cast<size_t>(final64), expanded); !s)
            return s;
        result = expanded;
    } else {
        result = dictionary;
    }
    finalSize = static_cast<size_t>(final64);
    if (header.flags & kPackedDeltaFlag)
        deltaStage(result.data(), finalSize);
    return DecodeStatus::success();
}

}  // namespace

DecodeStatus ParsePackedPictureHeader(std::span<const uint8_t> entry, PackedPictureHeader& header)
{
    if (entry.size() < kPackedPictureHeaderSize)
        return DecodeStatus::failure("packed picture: entry of " + std::to_string(entry.size()) +
                                     " bytes is shorter than its 16-byte header");
    const uint8_t* p = entry.data();
    header.reserved = readLe16(p);
    header.flags = p[2];
    header.bytesPerPixel = p[3];
    header.packedSize = readLe32(p + 4);
    header.intermediateSize = readLe32(p + 8);
    header.width = readLe16(p + 12);
    header.height = readLe16(p + 14);
    return DecodeStatus::success();
}

void WritePackedPictureHeader(const PackedPictureHeader& h, uint8_t* out)
{
    auto put16 = [](uint8_t* p, uint16_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put16(out, h.reserved);
    out[2] = h.flags;
    out[3] = h.bytesPerPixel;
    put32(out + 4, h.packedSize);
    put32(out + 8, h.intermediateSize);
    put16(out + 12, h.width);
    put16(out + 14, h.height);
}

DecodeStatus DecodePackedPixels(std::span<const uint8_t> entry, PackedPictureHeader& header,
                                std::vector<uint8_t>& pixels)
{
    pixels.clear();
    Buffer result;
    size_t size = 0;
    const DecodeStatus status = decodeStages(entry, header, result, size);
    if (status)
        pixels.assign(result.data(), result.data() + size);
    trimScratch();
    return status;
}

DecodeStatus DecodePackedPicture(std::span<const uint8_t> entry, Surface& target)
{
    PackedPictureHeader header;
    Buffer result;
    size_t size = 0;
    const DecodeStatus status = decodeStages(entry, header, result, size);
    if (!status) {
        trimScratch();
        return status;
    }
    // Nothing can fail from here on, so the target may now change.
    const size_t rowBytes = size_t{header.width} * 3;
    if (rowBytes != 0 && rowBytes % 4 == 0) {
        // Rows need no padding: the decoded buffer is the surface's pixel layout.
        result.bytes->resize(size);
        std::swap(target.pixels, *result.bytes);
        target.width = header.width;
        target.height = header.height;
        target.stride = static_cast<int>(rowBytes);
    } else {
        if (target.width != header.width || target.height != header.height)
            target.resize(header.width, header.height);
        for (int y = 0; rowBytes != 0 && y < target.height; ++y)
            std::memcpy(target.row(y), result.data() + rowBytes * static_cast<size_t>(y), rowBytes);
    }
    trimScratch();
    return DecodeStatus::success();
}

void ReleasePackedPictureBuffers() noexcept
{
    PixelBytes().swap(scratch().dictionary);
    PixelBytes().swap(scratch().runLength);
}

}  // namespace varnel
