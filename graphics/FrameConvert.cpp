#include "graphics/FrameConvert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "graphics/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARNEL_X86 1
#endif

namespace varnel {

namespace {

#if VARNEL_X86

// Sixteen pixels at a time: three 16-byte loads hold 48 source bytes, each
// group of four pixels (12 bytes) is lined up with a byte shift and spread to
// 16 bytes with one shuffle, and the fourth byte of each pixel is set to 255.
// Returns how many pixels it did; the caller converts the rest.
__attribute__((target("ssse3"))) int convertBlocksSsse3(const uint8_t* src, uint32_t* dst, int pixels)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const int blocks = pixels / 16;
    for (int i = 0; i < blocks; ++i) {
        const uint8_t* s = src + 48 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i p0 = a;                          // source bytes 0..11
        const __m128i p1 = _mm_alignr_epi8(b, a, 12);  // bytes 12..23
        const __m128i p2 = _mm_alignr_epi8(c, b, 8);   // bytes 24..35
        const __m128i p3 = _mm_srli_si128(c, 4);       // bytes 36..47
        __m128i* d = reinterpret_cast<__m128i*>(dst + 16 * i);
        _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(p0, spread), opaque));
        _mm_storeu_si128(d + 1, _mm_or_si128(_mm_shuffle_epi8(p1, spread), opaque));
        _mm_storeu_si128(d + 2, _mm_or_si128(_mm_shuffle_epi8(p2, spread), opaque));
        _mm_storeu_si128(d + 3, _mm_or_si128(_mm_shuffle_epi8(p3, spread), opaque));
    }
    return blocks * 16;
}

// Eight pixels at a time: one 32-byte load holds their 24 bytes (and 8 more,
// so a block is taken only while 32 bytes remain), a dword permute puts
// pixels 0..3 in the low half and 4..7 in the high half, and the same
// 12-to-16 byte spread as above runs in each half. Returns how many pixels it
// did; the caller converts the rest.
__attribute__((target("avx2"))) int convertBlocksAvx2(const uint8_t* src, uint32_t* dst, int pixels)
{
    const __m256i place = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const size_t bytes = 3 * static_cast<size_t>(pixels);
    int i = 0;
    for (; 3 * static_cast<size_t>(i) + 32 <= bytes; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 3 * static_cast<size_t>(i)));
        const __m256i lanes = _mm256_permutevar8x32_epi32(v, place);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_or_si256(_mm256_shuffle_epi8(lanes, spread), opaque));
    }
    return i;
}

#endif

inline uint32_t xrgb(const uint8_t* p)
{
    return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

}  // namespace

void ConvertRowToXrgb32(const uint8_t* src, uint32_t* dst, int pixels)
{
    int done = 0;
#if VARNEL_X86
    if (pixels > 0 && cpu::hasAvx2()) done = convertBlocksAvx2(src, dst, pixels);
    if (cpu::hasSsse3()) done += convertBlocksSsse3(src + 3 * static_cast<size_t>(done), dst + done, pixels - done);
#endif
    for (int i = done; i < pixels; ++i) dst[i] = xrgb(src + 3 * i);
}

void ConvertRowFromXrgb32(const uint32_t* src, uint8_t* dst, int pixels)
{
    // Four pixels make three whole words: plain shifts the compiler turns into
    // vector code, where a byte at a time is three stores a pixel.
    int i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const uint32_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        const uint32_t words[3] = {(a & 0xFFFFFFu) | b << 24, (b >> 8 & 0xFFFFu) | c << 16, (c >> 16 & 0xFFu) | d << 8};
        std::memcpy(dst + 3 * static_cast<size_t>(i), words, sizeof words);
    }
    for (; i < pixels; ++i) {
        const uint32_t p = src[i];
        uint8_t* out = dst + 3 * static_cast<size_t>(i);
        out[0] = static_cast<uint8_t>(p);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p >> 16);
    }
}

namespace {

// The rows and columns of `rect` that lie on the surface (rows its buffer really
// holds) and on the destination; false when none do or the fields disagree.
struct PresentArea {
    int x0 = 0, top = 0, bottom = 0, count = 0;
};

bool clipPresent(const Surface& surface, const Rect& rect, const uint8_t* bits, int stride, int width, int height,
                 PresentArea& area)
{
    // The surface is a plain record: do not trust its fields to agree with
    // its buffer.
    if (!bits || surface.width <= 0 || surface.height <= 0 || surface.stride < surface.width * 3 || stride < width * 4)
        return false;
    const size_t rowsInBuffer = surface.pixels.size() / static_cast<size_t>(surface.stride);
    const int surfaceRows = static_cast<int>(std::min<size_t>(rowsInBuffer, static_cast<size_t>(surface.height)));

    const int64_t left = std::max(rect.x, 0);
    const int64_t top = std::max(rect.y, 0);
    const int64_t right = std::min<int64_t>({static_cast<int64_t>(rect.x) + rect.width, surface.width, width});
    const int64_t bottom = std::min<int64_t>({static_cast<int64_t>(rect.y) + rect.height, surfaceRows, height});
    if (left >= right || top >= bottom) return false;
    area = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(bottom), static_cast<int>(right - left)};
    return true;
}

uint32_t* destinationRow(uint8_t* bits, int stride, int y, int x0)
{
    return reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * static_cast<size_t>(stride)) + x0;
}

}  // namespace

Rect PresentToXrgb32(const Surface& surface, const Rect& rect, uint8_t* bits, int stride, int width, int height)
{
    PresentArea a;
    if (!clipPresent(surface, rect, bits, stride, width, height, a)) return {};
    for (int y = a.top; y < a.bottom; ++y) ConvertRowToXrgb32(surface.at(a.x0, y), destinationRow(bits, stride, y, a.x0), a.count);
    return {a.x0, a.top, a.count, a.bottom - a.top};
}

Rect PresentChangesToXrgb32(const Surface& surface, const Rect& rect, uint8_t* bits, int stride, int width, int height)
{
    PresentArea a;
    if (!clipPresent(surface, rect, bits, stride, width, height, a)) return {};
    std::vector<uint32_t> row(static_cast<size_t>(a.count));
    int firstRow = -1, lastRow = -1, firstColumn = a.count, lastColumn = -1;
    for (int y = a.top; y < a.bottom; ++y) {
        ConvertRowToXrgb32(surface.at(a.x0, y), row.data(), a.count);
        uint32_t* dst = destinationRow(bits, stride, y, a.x0);
        if (std::memcmp(dst, row.data(), row.size() * 4) == 0) continue;
        int from = 0, to = a.count - 1;
        while (dst[from] == row[static_cast<size_t>(from)]) ++from;
        while (dst[to] == row[static_cast<size_t>(to)]) --to;
        std::memcpy(dst + from, row.data() + from, static_cast<size_t>(to - from + 1) * 4);
        if (firstRow < 0) firstRow = y;
        lastRow = y;
        firstColumn = std::min(firstColumn, from);
        lastColumn = std::max(lastColumn, to);
    }
    if (firstRow < 0) return {};
    return {a.x0 + firstColumn, firstRow, lastColumn - firstColumn + 1, lastRow - firstRow + 1};
}

namespace reference {

void ConvertRowToXrgb32(const uint8_t* src, uint32_t* dst, int pixels)
{
    for (int i = 0; i < pixels; ++i) {
        const uint32_t blue = src[3 * i];
        const uint32_t green = src[3 * i + 1];
        const uint32_t red = src[3 * i + 2];
        dst[i] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
}

}  // namespace reference

}  // namespace varnel
