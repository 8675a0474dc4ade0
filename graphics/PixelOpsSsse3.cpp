#include "graphics/PixelOpsSsse3.h"

#include <array>

#include "graphics/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define VARNEL_X86 1
#endif

namespace varnel::ssse3 {

#if VARNEL_X86

namespace {

using Mask = std::array<int8_t, 16>;

// Gathers channel `channel` of 16 pixels (48 bytes in three registers) into one register:
// masks for registers 0, 1 and 2. -128 (0x80) makes the shuffle write zero.
constexpr std::array<Mask, 3> gatherMasks(int channel)
{
    std::array<Mask, 3> m{};
    for (int reg = 0; reg < 3; ++reg)
        for (int i = 0; i < 16; ++i) {
            const int src = 3 * i + channel;
            m[reg][i] = static_cast<int8_t>(src / 16 == reg ? src % 16 : -128);
        }
    return m;
}

// Spreads channel vectors back: mask for output register `reg` taking from channel `channel`.
constexpr std::array<std::array<Mask, 3>, 3> scatterMasks()
{
    std::array<std::array<Mask, 3>, 3> m{};
    for (int reg = 0; reg < 3; ++reg)
        for (int channel = 0; channel < 3; ++channel)
            for (int j = 0; j < 16; ++j) {
                const int at = 16 * reg + j;
                m[reg][channel][j] = static_cast<int8_t>(at % 3 == channel ? at / 3 : -128);
            }
    return m;
}

// Reverses 16 pixels: output register `out` takes from input register `in`.
constexpr std::array<std::array<Mask, 3>, 3> reverseMasks()
{
    std::array<std::array<Mask, 3>, 3> m{};
    for (int out = 0; out < 3; ++out)
        for (int in = 0; in < 3; ++in)
            for (int j = 0; j < 16; ++j) {
                const int at = 16 * out + j;
                const int src = 3 * (15 - at / 3) + at % 3;
                m[out][in][j] = static_cast<int8_t>(src / 16 == in ? src % 16 : -128);
            }
    return m;
}

constexpr auto kBlue = gatherMasks(0);
constexpr auto kGreen = gatherMasks(1);
constexpr auto kRed = gatherMasks(2);
constexpr auto kScatter = scatterMasks();
constexpr auto kReverse = reverseMasks();

__attribute__((target("ssse3"))) inline __m128i maskOf(const Mask& m)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data()));
}

__attribute__((target("ssse3"))) inline __m128i gather(const __m128i r[3], const std::array<Mask, 3>& m)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r[0], maskOf(m[0])), _mm_shuffle_epi8(r[1], maskOf(m[1]))),
                        _mm_shuffle_epi8(r[2], maskOf(m[2])));
}

// (B + G + R) / 3 for 8 pixels held as 16-bit lanes: (s * 43691) >> 17 equals s / 3 for
// every s up to 765 (43691 * 3 = 2^17 + 1, so the error stays below 1/500).
__attribute__((target("ssse3"))) inline __m128i thirdOf(__m128i b, __m128i g, __m128i r)
{
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(b, g), r);
    return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(43691))), 1);
}

// Loads 16 pixels, computes their grey value and hands the three new channel vectors to
// `make`, then stores the result interleaved.
template <typename Make>
__attribute__((target("ssse3"))) inline void greyBlock(uint8_t* p, Make make)
{
    __m128i r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = gather(r, kBlue), g = gather(r, kGreen), red = gather(r, kRed);
    const __m128i lo = thirdOf(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(red, zero));
    const __m128i hi = thirdOf(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(red, zero));
    __m128i channel[3];
    make(lo, hi, channel);
    for (int k = 0; k < 3; ++k) {
        const __m128i out =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(channel[0], maskOf(kScatter[k][0])),
                                      _mm_shuffle_epi8(channel[1], maskOf(kScatter[k][1]))),
                         _mm_shuffle_epi8(channel[2], maskOf(kScatter[k][2])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), out);
    }
}

}  // namespace

bool available() { return cpu::hasSsse3(); }

__attribute__((target("ssse3"))) size_t sepiaPixels(uint8_t* p, size_t pixels)
{
    const size_t blocks = pixels / 16;
    for (size_t i = 0; i < blocks; ++i)
        greyBlock(p + 48 * i, [](__m128i lo, __m128i hi, __m128i* channel) {
            const __m128i lo3 = _mm_add_epi16(_mm_add_epi16(lo, lo), lo);
            const __m128i hi3 = _mm_add_epi16(_mm_add_epi16(hi, hi), hi);
            channel[0] = _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2));
            channel[1] = _mm_packus_epi16(_mm_srli_epi16(lo3, 2), _mm_srli_epi16(hi3, 2));
            channel[2] = _mm_packus_epi16(lo, hi);
        });
    return blocks * 16;
}

__attribute__((target("ssse3"))) size_t greyPixels(uint8_t* p, size_t pixels)
{
    const size_t blocks = pixels / 16;
    for (size_t i = 0; i < blocks; ++i)
        greyBlock(p + 48 * i, [](__m128i lo, __m128i hi, __m128i* channel) {
            channel[0] = channel[1] = channel[2] = _mm_packus_epi16(lo, hi);
        });
    return blocks * 16;
}

__attribute__((target("ssse3"))) size_t reversePixels(uint8_t* dst, const uint8_t* src, size_t pixels)
{
    const size_t blocks = pixels / 16;
    for (size_t i = 0; i < blocks; ++i) {
        // Output pixels 16i .. 16i+15 are source pixels (pixels-1-16i) down to (pixels-16-16i).
        const uint8_t* from = src + 3 * (pixels - 16 * (i + 1));
        __m128i r[3];
        for (int k = 0; k < 3; ++k)
            r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k));
        for (int k = 0; k < 3; ++k) {
            const __m128i out = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r[0], maskOf(kReverse[k][0])),
                                                          _mm_shuffle_epi8(r[1], maskOf(kReverse[k][1]))),
                                             _mm_shuffle_epi8(r[2], maskOf(kReverse[k][2])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48 * i + 16 * k), out);
        }
    }
    return blocks * 16;
}

__attribute__((target("ssse3"))) size_t runningSums3(uint8_t* p, size_t bytes, uint8_t lanes[3])
{
    const size_t blocks = bytes / 16;
    if (blocks == 0)
        return 0;
    // Byte j of a block starting at a multiple of 16 takes the carry of lane (start + j)
    // mod 3. The last three bytes of the previous block are lanes (start + 0, 1, 2) mod
    // 3, so the carry for byte j is always its byte 13 + j mod 3, whatever the phase.
    alignas(16) uint8_t first[16];
    for (int j = 0; j < 16; ++j)
        first[j] = lanes[j % 3];
    __m128i carry = _mm_load_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i spread = _mm_setr_epi8(13, 14, 15, 13, 14, 15, 13, 14, 15, 13, 14, 15, 13, 14, 15, 13);
    __m128i s = _mm_setzero_si128();
    for (size_t i = 0; i < blocks; ++i) {
        uint8_t* at = p + 16 * i;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Prefix sums over the lane: each byte gathers the ones 3, 6, 9 and 12 ... back.
        s = _mm_add_epi8(v, _mm_slli_si128(v, 3));
        s = _mm_add_epi8(s, _mm_slli_si128(s, 6));
        s = _mm_add_epi8(s, _mm_slli_si128(s, 12));
        s = _mm_add_epi8(s, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), s);
        carry = _mm_shuffle_epi8(s, spread);
    }
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), s);
    const size_t done = blocks * 16;
    for (size_t k = 0; k < 3; ++k)
        lanes[(done + k) % 3] = last[13 + k];
    return done;
}

#else

size_t runningSums3(uint8_t*, size_t, uint8_t*) { return 0; }
bool available() { return false; }
size_t sepiaPixels(uint8_t*, size_t) { return 0; }
size_t greyPixels(uint8_t*, size_t) { return 0; }
size_t reversePixels(uint8_t*, const uint8_t*, size_t) { return 0; }

#endif

}  // namespace varnel::ssse3
