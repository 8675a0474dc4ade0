// Fast versions of the pixel operations. The inner loops work on 16 bytes at a time with
// SSE2 (part of every x86-64 processor, so no run-time check is needed) and fall back to
// plain loops elsewhere and for the last bytes of a run. Every 16-bit product here fits:
// 255 * 256 is the largest term, and the two terms of each blend sum to at most 65280.
// Loads of a block always happen before its stores, so an output may be one of the
// inputs.

#include "graphics/PixelOps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/CpuFeatures.h"
#include "graphics/PixelOpsSsse3.h"
#include "common/Trace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VARNEL_SSE2 1
#endif

#if VARNEL_SSE2 && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VARNEL_AVX2_KERNELS 1
#endif

namespace varnel {

namespace {

inline uint8_t blendByte(unsigned d, unsigned s, unsigned m)
{
    return static_cast<uint8_t>((d * (255u - m) + s * m) >> 8);
}

#if VARNEL_SSE2
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// (d * (255 - m) + s * m) >> 8 on 16 bytes.
inline __m128i blend16(__m128i d, __m128i s, __m128i m)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i mLo = _mm_unpacklo_epi8(m, zero);
    const __m128i mHi = _mm_unpackhi_epi8(m, zero);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, mLo)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), mLo));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, mHi)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), mHi));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// (q * a + p * ia) >> 8 on 16 bytes, with a + ia = 256.
inline __m128i fade16(__m128i p, __m128i q, __m128i a, __m128i ia)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), a),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), ia));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), a),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), ia));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// (s * v) >> shift on 16 bytes, the product fitting 16 bits.
inline __m128i scale16(__m128i s, __m128i v, int shift)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    const __m128i lo = _mm_srl_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), v), cnt);
    const __m128i hi = _mm_srl_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), v), cnt);
    return _mm_packus_epi16(lo, hi);
}
#endif

// ---- Byte-run kernels: n bytes, any n. ----

void blendRun(const uint8_t* a, const uint8_t* b, const uint8_t* m, uint8_t* o, size_t n)
{
    size_t i = 0;
#if VARNEL_SSE2
    for (; i + 16 <= n; i += 16)
        store16(o + i, blend16(load16(a + i), load16(b + i), load16(m + i)));
#endif
    for (; i < n; ++i)
        o[i] = blendByte(a[i], b[i], m[i]);
}

#if VARNEL_AVX2_KERNELS
// fadeRun's formula on 32 bytes at a time, for processors with AVX2: a
// cross-fade runs it over the whole screen at every frame. The unpacks and the
// pack work within each 128-bit half alike, so bytes keep their places.
// Returns how many bytes it did.
__attribute__((target("avx2"))) size_t fadeBlocksAvx2(const uint8_t* p, const uint8_t* q, unsigned weight, uint8_t* o,
                                                      size_t n)
{
    size_t i = 0;
    if (weight % 2 == 0 && weight > 0 && weight < 256) {
        // An even weight 2k (every step of the usual fades) gives the same bytes
        // as (q k + p (128 - k)) >> 7, whose factors both fit a signed byte, so
        // one multiply-add of interleaved p, q pairs does each pair of products.
        // The sum is at most 255 * 128, clear of the 16-bit saturation.
        const unsigned k = weight / 2;
        const __m256i w = _mm256_set1_epi16(static_cast<short>(k << 8 | (128 - k)));
        for (; i + 32 <= n; i += 32) {
            const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i qv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
            const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(pv, qv), w);
            const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(pv, qv), w);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i),
                                _mm256_packus_epi16(_mm256_srli_epi16(lo, 7), _mm256_srli_epi16(hi, 7)));
        }
        return i;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_set1_epi16(static_cast<short>(weight));
    const __m256i ia = _mm256_set1_epi16(static_cast<short>(256 - weight));
    for (; i + 32 <= n; i += 32) {
        const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i qv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
        const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(qv, zero), a),
                                            _mm256_mullo_epi16(_mm256_unpacklo_epi8(pv, zero), ia));
        const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(qv, zero), a),
                                            _mm256_mullo_epi16(_mm256_unpackhi_epi8(pv, zero), ia));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i),
                            _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
    }
    return i;
}
#endif

void fadeRun(const uint8_t* p, const uint8_t* q, unsigned weight, uint8_t* o, size_t n)
{
    size_t i = 0;
#if VARNEL_AVX2_KERNELS
    if (cpu::hasAvx2())
        i = fadeBlocksAvx2(p, q, weight, o, n);
#endif
#if VARNEL_SSE2
    const __m128i a = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i ia = _mm_set1_epi16(static_cast<short>(256 - weight));
    for (; i + 16 <= n; i += 16)
        store16(o + i, fade16(load16(p + i), load16(q + i), a, ia));
#endif
    for (; i < n; ++i)
        o[i] = static_cast<uint8_t>((q[i] * weight + p[i] * (256u - weight)) >> 8);
}

#if VARNEL_AVX2_KERNELS
// scaleRun 32 bytes at a time; returns how many bytes it did. Darkening the whole scene
// (the log window's backdrop) is then no slower than copying it.
__attribute__((target("avx2"))) size_t scaleRunAvx2(const uint8_t* s, unsigned factor, int shift, uint8_t* o,
                                                    size_t n)
{
    const __m256i v = _mm256_set1_epi16(static_cast<short>(factor));
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        // Unpacking and packing work within each 128-bit half alike.
        const __m256i lo = _mm256_srl_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), v), cnt);
        const __m256i hi = _mm256_srl_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), v), cnt);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// 64 bytes times a factor already scaled to a shift of 8 (at most 256). Each 16-bit
// lane's two bytes are scaled where they lie instead of being unpacked and packed back:
// the even byte as the high half of (b << 8) * factor, the odd one as the high byte of
// (lane >> 8) * factor.
__attribute__((target("avx512bw"))) inline __m512i scale64(__m512i x, __m512i factor)
{
    const __m512i high = _mm512_set1_epi16(static_cast<short>(0xFF00));
    const __m512i even = _mm512_mulhi_epu16(_mm512_slli_epi16(x, 8), factor);
    const __m512i odd = _mm512_mullo_epi16(_mm512_srli_epi16(x, 8), factor);
    // even | (odd & 0xFF00)
    return _mm512_ternarylogic_epi32(even, odd, high, 0xF8);
}

// scaleRun 64 bytes at a time; returns how many bytes it did. The stores are lined up
// with whole cache lines: the bytes up to the first line boundary go first, through a
// masked store. A store that fills a line on its own lets the processor skip reading
// the line in first, which on a frame no cache holds is a good part of the time.
__attribute__((target("avx512bw"))) size_t scaleRunAvx512(const uint8_t* s, unsigned factor, uint8_t* o, size_t n)
{
    const __m512i v = _mm512_set1_epi16(static_cast<short>(factor));
    size_t i = 0;
    const size_t head = (64 - (reinterpret_cast<uintptr_t>(o) & 63)) & 63;
    if (head != 0) {
        // Too short to reach a whole line: left to the narrower kernels.
        if (n < head + 64) return 0;
        const __mmask64 first = (uint64_t{1} << head) - 1;
        _mm512_mask_storeu_epi8(o, first, scale64(_mm512_maskz_loadu_epi8(first, s), v));
        i = head;
    }
    for (; i + 64 <= n; i += 64) _mm512_store_si512(o + i, scale64(_mm512_loadu_si512(s + i), v));
    return i;
}
#endif

// (s * factor) >> shift with the product known to fit 16 bits.
void scaleRun(const uint8_t* s, unsigned factor, int shift, uint8_t* o, size_t n)
{
    size_t i = 0;
#if VARNEL_AVX2_KERNELS
    // (s * factor) >> shift is (s * (factor << (8 - shift))) >> 8, which the AVX-512
    // kernel takes when that factor is at most 256 (every factor the callers use).
    if (shift <= 8 && (factor << (8 - shift)) <= 256 && cpu::hasAvx512bw())
        i = scaleRunAvx512(s, factor << (8 - shift), o, n);
    else if (cpu::hasAvx2())
        i = scaleRunAvx2(s, factor, shift, o, n);
#endif
#if VARNEL_SSE2
    const __m128i v = _mm_set1_epi16(static_cast<short>(factor));
    for (; i + 16 <= n; i += 16)
        store16(o + i, scale16(load16(s + i), v, shift));
#endif
    for (; i < n; ++i)
        o[i] = static_cast<uint8_t>((s[i] * factor) >> shift);
}

void addRun(const uint8_t* a, const uint8_t* b, uint8_t* o, size_t n)
{
    size_t i = 0;
#if VARNEL_SSE2
    for (; i + 16 <= n; i += 16)
        store16(o + i, _mm_adds_epu8(load16(a + i), load16(b + i)));
#endif
    for (; i < n; ++i)
        o[i] = static_cast<uint8_t>(std::min(255, a[i] + b[i]));
}

void addConstRun(const uint8_t* s, unsigned v, uint8_t* o, size_t n)
{
    size_t i = 0;
#if VARNEL_SSE2
    const __m128i c = _mm_set1_epi8(static_cast<char>(v));
    for (; i + 16 <= n; i += 16)
        store16(o + i, _mm_adds_epu8(load16(s + i), c));
#endif
    for (; i < n; ++i)
        o[i] = static_cast<uint8_t>(std::min(255u, s[i] + v));
}

void subConstRun(const uint8_t* s, unsigned v, uint8_t* o, size_t n)
{
    size_t i = 0;
#if VARNEL_SSE2
    const __m128i c = _mm_set1_epi8(static_cast<char>(v));
    for (; i + 16 <= n; i += 16)
        store16(o + i, _mm_subs_epu8(load16(s + i), c));
#endif
    for (; i < n; ++i)
        o[i] = static_cast<uint8_t>(s[i] > v ? s[i] - v : 0);
}

// ---- Whole-surface iteration. ----

struct Area {
    int width = 0;
    int height = 0;
};

Area commonArea(std::initializer_list<const Surface*> surfaces)
{
    Area area{INT32_MAX, INT32_MAX};
    for (const Surface* s : surfaces) {
        area.width = std::min(area.width, s->width);
        area.height = std::min(area.height, s->height);
    }
    return area;
}

// Calls fn(rowIndex, byteCount) per row of rows [y0, y1) of the common area, or once
// for all of them when every surface's rows are packed without padding and span the
// full width (the 800-pixel surfaces), so the kernels run over one long run.
template <typename Fn>
void forEachRun(std::initializer_list<const Surface*> surfaces, Fn fn, int y0 = 0, int y1 = INT32_MAX)
{
    const Area area = commonArea(surfaces);
    const int first = std::max(y0, 0);
    const int end = std::min(y1, area.height);
    if (area.width <= 0 || first >= end)
        return;
    const size_t rowBytes = static_cast<size_t>(area.width) * 3;
    bool contiguous = true;
    for (const Surface* s : surfaces)
        if (s->width != area.width || static_cast<size_t>(s->stride) != rowBytes)
            contiguous = false;
    if (contiguous) {
        fn(first, rowBytes * static_cast<size_t>(end - first));
        return;
    }
    for (int y = first; y < end; ++y)
        fn(y, rowBytes);
}

}  // namespace

#if VARNEL_AVX2_KERNELS
namespace {
// MaskBlendRow 32 bytes (four groups) at a time; returns how many bytes it did.
__attribute__((target("avx2"))) size_t maskBlendAvx2(const uint8_t* d, const uint8_t* s, const uint8_t* m,
                                                     uint8_t* o, size_t n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        // All ones in each 64-bit lane (group) whose mask is all zero: kept as it is.
        const __m256i keep = _mm256_cmpeq_epi64(mv, zero);
        if (_mm256_movemask_epi8(keep) == -1) {
            if (o != d) _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), dv);
            continue;
        }
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i ml = _mm256_unpacklo_epi8(mv, zero), mh = _mm256_unpackhi_epi8(mv, zero);
        // (d * (255 - m) + s * m) >> 8; unpacking and packing work within each 128-bit
        // half alike, so every byte comes back to its place.
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_sub_epi16(full, ml)),
                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), ml)),
            8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_sub_epi16(full, mh)),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), mh)),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i),
                            _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), dv, keep));
    }
    return i;
}
}  // namespace
#endif

void MaskBlendRow(const uint8_t* d, const uint8_t* s, const uint8_t* m, uint8_t* o, int groups)
{
    const size_t n = groups > 0 ? static_cast<size_t>(groups) * 8 : 0;
    size_t i = 0;
#if VARNEL_AVX2_KERNELS
    if (n >= 32 && cpu::hasAvx2()) i = maskBlendAvx2(d, s, m, o, n);
#endif
#if VARNEL_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    for (; i + 16 <= n; i += 16) {
        const __m128i mv = load16(m + i);
        const __m128i dv = load16(d + i);
        const __m128i isZero = _mm_cmpeq_epi8(mv, zero);
        if (_mm_movemask_epi8(isZero) == 0xFFFF) {
            // Both groups transparent: the common case across most of a sprite.
            if (o != d)
                store16(o + i, dv);
            continue;
        }
        // A 64-bit lane of all ones marks a group whose 8 mask bytes are all zero.
        const __m128i halves = _mm_cmpeq_epi32(isZero, ones);
        const __m128i keep = _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i blended = blend16(dv, load16(s + i), mv);
        store16(o + i, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, blended)));
    }
    if (i < n) {
        // One group left over.
        const __m128i mv = load8(m + i);
        const __m128i dv = load8(d + i);
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(mv, zero)) & 0xFF) == 0xFF)
            store8(o + i, dv);
        else
            store8(o + i, blend16(dv, load8(s + i), mv));
        i += 8;
    }
#endif
    for (; i < n; i += 8) {
        uint64_t mask8 = 0;
        std::memcpy(&mask8, m + i, 8);
        for (size_t k = i; k < i + 8; ++k)
            o[k] = mask8 == 0 ? d[k] : blendByte(d[k], s[k], m[k]);
    }
}

void CrossFadeRow(const uint8_t* p, const uint8_t* q, int weight, int groups, uint8_t* o)
{
    if (groups <= 0)
        return;
    fadeRun(p, q, static_cast<unsigned>(std::clamp(weight, 0, 256)), o, static_cast<size_t>(groups) * 8);
}

void CrossFadeScreen(const Surface& a, const Surface& b, int weight, Surface& out)
{
    const unsigned w = static_cast<unsigned>(std::clamp(weight, 0, 256));
    forEachRun({&a, &b, &out}, [&](int y, size_t n) { fadeRun(b.row(y), a.row(y), w, out.row(y), n); });
}

void CrossFadeBlock(const Surface& previous, const Surface& frame, Surface& work, int x, int y, int weight)
{
    const Area area = commonArea({&previous, &frame, &work});
    const int x0 = std::max(x, 0);
    const int x1 = std::min(x + 80, area.width);
    const int y0 = std::max(y, 0);
    const int y1 = std::min(y + 60, area.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const unsigned w = static_cast<unsigned>(std::clamp(weight, 0, 256));
    const size_t n = static_cast<size_t>(x1 - x0) * 3;
    for (int row = y0; row < y1; ++row)
        fadeRun(frame.at(x0, row), previous.at(x0, row), w, work.at(x0, row), n);
}

void MaskBlendScreen(const Surface& a, const Surface& b, const Surface& mask, Surface& out)
{
    forEachRun({&a, &b, &mask, &out},
               [&](int y, size_t n) { blendRun(a.row(y), b.row(y), mask.row(y), out.row(y), n); });
}

void ScaleScreen(const Surface& source, Surface& destination, int factor)
{
    ScaleRows(source, destination, factor, 0, INT32_MAX);
}

void ScaleRows(const Surface& source, Surface& destination, int factor, int y0, int y1)
{
    const unsigned v = static_cast<unsigned>(std::clamp(factor, 0, 256));
    const auto scale = [&](int y, size_t n) { scaleRun(source.row(y), v, 8, destination.row(y), n); };
    forEachRun({&source, &destination}, scale, y0, y1);
}

void AddSurfaces(const Surface& a, const Surface& b, Surface& out)
{
    forEachRun({&a, &b, &out}, [&](int y, size_t n) { addRun(a.row(y), b.row(y), out.row(y), n); });
}

void AddConstant(const Surface& source, Surface& destination, int v)
{
    const unsigned c = static_cast<unsigned>(std::clamp(v, 0, 255));
    forEachRun({&source, &destination},
               [&](int y, size_t n) { addConstRun(source.row(y), c, destination.row(y), n); });
}

void SubtractConstant(const Surface& source, Surface& destination, int v)
{
    const unsigned c = static_cast<unsigned>(std::clamp(v, 0, 255));
    forEachRun({&source, &destination},
               [&](int y, size_t n) { subConstRun(source.row(y), c, destination.row(y), n); });
}

namespace {

// The clipped masked draw shared by DrawMasked and DrawMaskedSideBySide. The mask of
// image pixel (px, py) is mask pixel (px + maskDx, py).
void drawMaskedClipped(Surface& dst, const Surface& image, int w, int h, const Surface& mask, int maskDx, int x,
                       int y)
{
    int sx = 0;
    int sy = 0;
    if (x < 0) {
        // Widen before adding so a position near INT_MIN cannot overflow.
        w = static_cast<int>(std::max<long long>(static_cast<long long>(w) + x, -1));
        sx = x < -image.width ? image.width : -x;
        x = 0;
    }
    if (y < 0) {
        h = static_cast<int>(std::max<long long>(static_cast<long long>(h) + y, -1));
        sy = y < -image.height ? image.height : -y;
        y = 0;
    }
    if (x >= dst.width || y > dst.height || h <= 0 || w <= 0)
        return;
    w = std::min(w, dst.width - x);
    h = std::min(h, dst.height - y);
    const int units = w >> 3;
    const size_t tailBegin = static_cast<size_t>(units) * 24;
    const size_t tailEnd = static_cast<size_t>(w) * 3;
    for (int i = 0; i < h; ++i) {
        uint8_t* d = dst.at(x, y + i);
        const uint8_t* s = image.at(sx, sy + i);
        const uint8_t* m = mask.at(sx + maskDx, sy + i);
        MaskBlendRow(d, s, m, d, units * 3);
        // Pixels past the last whole 8-pixel unit are blended one byte at a time, with no
        // all-zero shortcut: a transparent byte here still loses 1 when above 0.
        for (size_t b = tailBegin; b < tailEnd; ++b)
            d[b] = blendByte(d[b], s[b], m[b]);
    }
}

}  // namespace

void DrawMasked(Surface& destination, const Surface& image, const Surface& mask, int x, int y)
{
    drawMaskedClipped(destination, image, std::min(image.width, mask.width), std::min(image.height, mask.height),
                      mask, 0, x, y);
}

void DrawMaskedSideBySide(Surface& destination, const Surface& sprite, int x, int y)
{
    const int w = sprite.width / 2;
    drawMaskedClipped(destination, sprite, w, sprite.height, sprite, w, x, y);
}

bool DrawMaskedStacked(Surface& destination, const Surface& sprite, int x, int y, std::string_view scriptName)
{
    const int w = sprite.width;
    const int h = sprite.height / 2;
    // A negative position is refused like an overflow at the right or bottom edge: the
    // unclipped row arithmetic would otherwise start before the destination row.
    if (x < 0 || y < 0 || x > destination.width - w || y > destination.height - h) {
        traceLog("ILLEGAL BMP @ " + std::string(scriptName));
        return false;
    }
    // The last (3w) mod 8 bytes of each row are left undrawn on purpose: sprites stored
    // this way were authored against whole 8-byte groups.
    const int groups = (3 * w) / 8;
    for (int i = 0; i < h; ++i) {
        uint8_t* d = destination.at(x, y + i);
        MaskBlendRow(d, sprite.row(i), sprite.row(h + i), d, groups);
    }
    return true;
}

void Mosaic(const Surface& source, int n, Surface& work)
{
    n = std::max(n, 1);
    const Area area = commonArea({&source, &work});
    if (area.width <= 0 || area.height <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(area.width) * 3;
    for (int by = 0; by < area.height; by += n) {
        // Build the first row of the block row, then repeat it downwards. Each pixel but
        // the row's last is one 4-byte store whose fourth byte the next pixel overwrites:
        // a third of the stores (and of the sanitizer's checks on them) of byte stores.
        uint8_t* first = work.row(by);
        const uint8_t* src = source.row(by);
        const int lastX = area.width - 1;
        for (int bx = 0; bx < area.width; bx += n) {
            const uint8_t* p = src + static_cast<size_t>(bx) * 3;
            const uint32_t pixel = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                   static_cast<uint32_t>(p[2]) << 16;
            const int end = std::min(bx + n, lastX);
            for (int x = bx; x < end; ++x)
                std::memcpy(first + static_cast<size_t>(x) * 3, &pixel, 4);
        }
        uint8_t* q = first + static_cast<size_t>(lastX) * 3;
        const uint8_t* p = src + static_cast<size_t>(lastX / n * n) * 3;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        const int last = std::min(by + n, area.height);
        for (int y = by + 1; y < last; ++y)
            std::memcpy(work.row(y), first, rowBytes);
    }
}

void DarkenFilter(Surface& surface, int k)
{
    if (k <= 0) {
        forEachRun({&surface}, [&](int y, size_t n) { std::memset(surface.row(y), 0, n); });
        return;
    }
    if (k <= 16) {
        forEachRun({&surface}, [&](int y, size_t n) {
            scaleRun(surface.row(y), static_cast<unsigned>(k), 4, surface.row(y), n);
        });
        return;
    }
    // Above 16 the product saturates rather than wrapping to a dark byte.
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = static_cast<uint8_t>(std::min<unsigned long long>((static_cast<unsigned long long>(k) * b) >> 4, 255));
    forEachRun({&surface}, [&](int y, size_t n) {
        uint8_t* p = surface.row(y);
        for (size_t i = 0; i < n; ++i)
            p[i] = table[p[i]];
    });
}

namespace {

// (B + G + R) / 3 for every possible sum.
const std::array<uint8_t, 766>& thirds()
{
    static const std::array<uint8_t, 766> table = [] {
        std::array<uint8_t, 766> t{};
        for (unsigned i = 0; i < t.size(); ++i)
            t[i] = static_cast<uint8_t>(i / 3);
        return t;
    }();
    return table;
}

// Runs `simd` over the leading whole blocks of every run of pixels and `scalar` over the
// rest.
template <typename Simd, typename Scalar>
void forEachPixel(Surface& surface, Simd simd, Scalar scalar)
{
    const bool fast = ssse3::available();
    forEachRun({&surface}, [&](int y, size_t n) {
        uint8_t* p = surface.row(y);
        const size_t pixels = n / 3;
        const size_t done = fast ? simd(p, pixels) : 0;
        for (size_t i = done; i < pixels; ++i)
            scalar(p + 3 * i);
    });
}

}  // namespace

void SepiaFilter(Surface& surface)
{
    const auto& third = thirds();
    forEachPixel(surface, ssse3::sepiaPixels, [&](uint8_t* p) {
        const unsigned g = third[static_cast<unsigned>(p[0]) + p[1] + p[2]];
        p[0] = static_cast<uint8_t>(g >> 2);
        p[1] = static_cast<uint8_t>((3 * g) >> 2);
        p[2] = static_cast<uint8_t>(g);
    });
}

void GreyFilter(Surface& surface)
{
    const auto& third = thirds();
    forEachPixel(surface, ssse3::greyPixels, [&](uint8_t* p) {
        const uint8_t g = third[static_cast<unsigned>(p[0]) + p[1] + p[2]];
        p[0] = p[1] = p[2] = g;
    });
}

void Rotate180Filter(Surface& surface)
{
    const int w = surface.width;
    const int h = surface.height;
    if (w <= 0 || h <= 0)
        return;
    const size_t pixels = static_cast<size_t>(w);
    const bool fast = ssse3::available();
    // dst = src with its pixels in reverse order; dst and src must not overlap.
    const auto reverseRow = [&](uint8_t* dst, const uint8_t* src) {
        const size_t done = fast ? ssse3::reversePixels(dst, src, pixels) : 0;
        for (size_t x = done; x < pixels; ++x) {
            const uint8_t* from = src + 3 * (pixels - 1 - x);
            dst[3 * x] = from[0];
            dst[3 * x + 1] = from[1];
            dst[3 * x + 2] = from[2];
        }
    };
    // Row y and row h-1-y trade places, each reversed; the middle row of an odd height
    // is reversed on its own.
    std::vector<uint8_t> temp(pixels * 3);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = surface.row(y);
        uint8_t* b = surface.row(h - 1 - y);
        reverseRow(temp.data(), a);
        reverseRow(a, b);
        std::memcpy(b, temp.data(), temp.size());
    }
    if (h % 2 == 1) {
        uint8_t* middle = surface.row(h / 2);
        reverseRow(temp.data(), middle);
        std::memcpy(middle, temp.data(), temp.size());
    }
}

void ApplyColourFilter(Surface& surface, int filter, int darkenFactor)
{
    switch (filter) {
    case 1: DarkenFilter(surface, darkenFactor); break;
    case 2: SepiaFilter(surface); break;
    case 3: GreyFilter(surface); break;
    case 4: Rotate180Filter(surface); break;
    default: break;
    }
}

}  // namespace varnel
