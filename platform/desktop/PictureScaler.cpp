#include "platform/desktop/PictureScaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel {

namespace {

// The blend of two opaque 32-bit pixels, `w` of 256 parts of `b`: two channels at a
// time in the halves of one 32-bit number (255 * 256 still fits in 16 bits).
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// Rows at least this long are written around the processor's cache.
constexpr size_t kStreamRowBytes = 4096;

}  // namespace

void PictureScaler::prepareTaps(Taps& taps, int from, int to)
{
    taps.first.resize(static_cast<size_t>(to));
    taps.weight.resize(static_cast<size_t>(to));
    taps.pair.resize(static_cast<size_t>(to) * 8);
    for (int i = 0; i < to; ++i) {
        // The centre of pixel i, (i + 0.5) * from / to, less half a picture pixel, in
        // 1/65536 steps: the picture pixels whose centres lie either side of it. The
        // pair is always two neighbours, so it is read at once; beyond the last
        // centre the second of the last two counts whole.
        const int64_t at = ((2 * static_cast<int64_t>(i) + 1) * from * 65536) / (2 * static_cast<int64_t>(to)) - 32768;
        int first = 0;
        uint32_t weight = 0;
        if (from < 2) {
            first = 0;
        } else if (at > 0) {
            first = static_cast<int>(at >> 16);
            weight = static_cast<uint32_t>((at & 0xFFFF) >> 8);
            if (first >= from - 1) {
                first = from - 2;
                weight = 256;
            }
        }
        taps.first[static_cast<size_t>(i)] = first;
        taps.weight[static_cast<size_t>(i)] = weight;
        for (int c = 0; c < 4; ++c) {
            taps.pair[static_cast<size_t>(i) * 8 + static_cast<size_t>(c)] = static_cast<uint16_t>(256 - weight);
            taps.pair[static_cast<size_t>(i) * 8 + 4 + static_cast<size_t>(c)] = static_cast<uint16_t>(weight);
        }
    }
}

void PictureScaler::horizontal(const QImage& source, int sourceRow, int left, int right, uint32_t* row) const
{
    const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(sourceRow));
    const int* first = columns_.first.data();
    int x = left;
#if defined(__SSE2__)
    if (sourceWidth_ >= 2) {
        // Two window pixels at a time: each reads its two picture pixels at once and
        // weighs them channel by channel in 16 bits.
        const __m128i zero = _mm_setzero_si128();
        const uint16_t* pair = columns_.pair.data();
        for (; x + 2 <= right; x += 2) {
            const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[x]));
            const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[x + 1]));
            const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + static_cast<size_t>(x) * 8));
            const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + static_cast<size_t>(x) * 8 + 8));
            const __m128i m0 = _mm_mullo_epi16(_mm_unpacklo_epi8(p0, zero), w0);
            const __m128i m1 = _mm_mullo_epi16(_mm_unpacklo_epi8(p1, zero), w1);
            const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(m0, m1), _mm_unpackhi_epi64(m0, m1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero));
        }
    }
#endif
    const uint32_t* weight = columns_.weight.data();
    for (; x < right; ++x) {
        const uint32_t a = in[first[x]];
        const uint32_t b = sourceWidth_ >= 2 ? in[first[x] + 1] : a;
        row[x] = blend(a, b, weight[x]);
    }
}

void PictureScaler::prepare(const QImage& source, QSize size)
{
    if (source.width() != sourceWidth_ || size.width() != width_) {
        sourceWidth_ = source.width();
        width_ = size.width();
        prepareTaps(columns_, sourceWidth_, width_);
        upper_.assign(static_cast<size_t>(width_), 0);
        lower_.assign(static_cast<size_t>(width_), 0);
    }
    if (source.height() != sourceHeight_ || size.height() != height_) {
        sourceHeight_ = source.height();
        height_ = size.height();
        prepareTaps(rows_, sourceHeight_, height_);
    }
}

void PictureScaler::scale(const QImage& source, QImage& out, const QRect& area)
{
    const QRect wanted = area & out.rect();
    if (wanted.isEmpty()) return;
    scale(source, out.size(), wanted, out.scanLine(wanted.top()) + wanted.left() * 4, out.bytesPerLine());
}

void PictureScaler::scale(const QImage& source, QSize size, const QRect& area, uchar* at, qsizetype bytesPerLine)
{
    const QRect wanted = area & QRect(QPoint(0, 0), size);
    if (wanted.isEmpty() || source.isNull()) return;
    prepare(source, size);
    // `at` is the place of area's top-left; the clipped area may start further in.
    at += (wanted.top() - area.top()) * bytesPerLine + (wanted.left() - area.left()) * 4;

    const int left = wanted.left();
    const int right = wanted.right() + 1;
    const size_t rowBytes = static_cast<size_t>(right - left) * 4;
    // The picture rows blended across so far, for this area (-1: none).
    int upperRow = -1;
    int lowerRow = -1;
    [[maybe_unused]] bool streamed = false;
    for (int y = wanted.top(); y <= wanted.bottom(); ++y, at += bytesPerLine) {
        const int first = rows_.first[static_cast<size_t>(y)];
        const int second = sourceHeight_ >= 2 ? first + 1 : first;
        const uint32_t w = rows_.weight[static_cast<size_t>(y)];
        if (upperRow != first) {
            // Going down, the lower row of the last window row is often this one's upper.
            if (lowerRow == first) {
                upper_.swap(lower_);
                lowerRow = -1;
            } else {
                horizontal(source, first, left, right, upper_.data());
            }
            upperRow = first;
        }
        if (w == 0) {
            std::memcpy(at, upper_.data() + left, rowBytes);
            continue;
        }
        if (lowerRow != second) {
            horizontal(source, second, left, right, lower_.data());
            lowerRow = second;
        }
        // Channel by channel in 16 bits (255 * 256 fits), sixteen at a time.
        const auto* a = reinterpret_cast<const uint8_t*>(upper_.data() + left);
        const auto* b = reinterpret_cast<const uint8_t*>(lower_.data() + left);
        uint8_t* dst = at;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
        const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
        const auto mix = [&](size_t at16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at16));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at16));
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
            return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
        };
        if (rowBytes >= kStreamRowBytes) {
            // Long rows go around the cache: the picture is read next by the window
            // system, not by us, and a 4K one would only push everything else out.
            for (; i < rowBytes && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i)
                dst[i] = static_cast<uint8_t>((a[i] * (256 - w) + b[i] * w) >> 8);
            for (; i + 16 <= rowBytes; i += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), mix(i));
            streamed = true;
        }
        for (; i + 16 <= rowBytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mix(i));
#endif
        for (; i < rowBytes; ++i) dst[i] = static_cast<uint8_t>((a[i] * (256 - w) + b[i] * w) >> 8);
    }
#if defined(__SSE2__)
    if (streamed) _mm_sfence();
#endif
}

}  // namespace varnel
