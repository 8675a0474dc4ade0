#include "text/LogGlyphCache.h"

#include <algorithm>
#include <cstring>

#include "graphics/CpuFeatures.h"
#include "graphics/PixelOps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARNEL_X86 1
#endif

namespace varnel {

namespace {

constexpr int kCellRowBytes = kGlyphCellWidth * 3;
constexpr int kGroup = 8;  // a blend pass decides per 8-byte group of its mask
constexpr int kMaxBlocks = (kCellRowBytes + kLogGlyphBlock - 1) / kLogGlyphBlock;

LogGlyphSweep g_sweep = LogGlyphSweep::Widest;

// What a pass blends in: colours from the cache, or one of the two usual ones, which
// need less arithmetic: the black of the shadow, and white text (the default colour).
enum class Ink { Colour, Black, White };

// The span of groups of one mask row that are not all zero, in whole blocks.
LogGlyphPass spanOf(const uint8_t* mask)
{
    int first = -1;
    int end = 0;
    for (int g = 0; g < kCellRowBytes; g += kGroup) {
        uint64_t group = 0;
        std::memcpy(&group, mask + g, kGroup);
        if (group == 0) continue;
        if (first < 0) first = g;
        end = g + kGroup;
    }
    LogGlyphPass pass;
    if (first < 0) return pass;
    pass.start = static_cast<uint8_t>(first);
    pass.blocks = static_cast<uint8_t>((end - first + kLogGlyphBlock - 1) / kLogGlyphBlock);
    return pass;
}

void keepSpan(const uint8_t* mask, const LogGlyphPass& pass, std::vector<uint8_t>& out)
{
    const size_t n = static_cast<size_t>(pass.blocks) * kLogGlyphBlock;
    if (n == 0) return;
    const size_t at = out.size();
    out.resize(at + n, 0);
    const size_t have = std::min(n, static_cast<size_t>(kCellRowBytes - pass.start));
    std::memcpy(out.data() + at, mask + pass.start, have);
}

LogGlyph buildMasks(const GlyphRenderer& r)
{
    LogGlyph glyph;
    for (int row = 0; row < kGlyphCellHeight; ++row) {
        LogGlyphRow info;
        info.row = static_cast<uint8_t>(row);
        info.shadow = spanOf(r.shadowMask.row(row));
        info.glyph = spanOf(r.glyphMask.row(row));
        if (info.shadow.blocks == 0 && info.glyph.blocks == 0) continue;
        info.offset = static_cast<uint32_t>(glyph.masks.size());
        keepSpan(r.shadowMask.row(row), info.shadow, glyph.masks);
        keepSpan(r.glyphMask.row(row), info.glyph, glyph.masks);
        if (info.shadow.blocks != 0)
            glyph.reach = std::max(glyph.reach, 3 + info.shadow.start + info.shadow.blocks * kLogGlyphBlock);
        if (info.glyph.blocks != 0)
            glyph.reach = std::max(glyph.reach, info.glyph.start + info.glyph.blocks * kLogGlyphBlock);
        glyph.rows.push_back(info);
    }
    return glyph;
}

#if VARNEL_X86

template <Ink kInk>
__attribute__((target("avx2"))) inline void passAvx2(uint8_t* d, const uint8_t* mask, const uint8_t* colour,
                                                     int blocks)
{
    constexpr bool kBlack = kInk == Ink::Black;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    for (int k = 0; k < blocks; ++k) {
        __m256i* at = reinterpret_cast<__m256i*>(d + k * kLogGlyphBlock);
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + k * kLogGlyphBlock));
        const __m256i v = _mm256_loadu_si256(at);
        // All ones in the 64-bit lanes (groups) that stay as they are.
        const __m256i keep = _mm256_cmpeq_epi64(m, zero);
        const __m256i ml = _mm256_unpacklo_epi8(m, zero), mh = _mm256_unpackhi_epi8(m, zero);
        __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), _mm256_sub_epi16(full, ml));
        __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), _mm256_sub_epi16(full, mh));
        if (!kBlack) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour + k * kLogGlyphBlock));
            lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(c, zero), ml));
            hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(c, zero), mh));
        }
        // Unpacking and packing work within each 128-bit half alike, so every byte
        // comes back to its place.
        const __m256i blended = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
        _mm256_storeu_si256(at, _mm256_blendv_epi8(blended, v, keep));
    }
}

// The same, 64 bytes at a time. Each 16-bit lane holds two bytes of the row and both
// are worked on where they lie, with no unpacking to 16 bits and packing back: the even
// byte in the lane's low half, the odd byte in its high half. With both factors in the
// high halves, the high 16 bits of the 32-bit product are the whole 16-bit product of
// the odd bytes. The black shadow needs only (v * (255 - m)) >> 8, which for the even
// bytes is the high half of (v << 8) * (255 - m) and so needs no shift either. White
// text needs one product a byte too: v * (255 - m) + 255 * m is
// 255 * 255 - (255 - v) * (255 - m), and both factors are a single operation away.
template <Ink kInk>
__attribute__((target("avx512bw"))) inline __m512i blendAvx512(__m512i v, __m512i m, __m512i c)
{
    const __m512i low = _mm512_set1_epi16(0x00FF);
    const __m512i high = _mm512_set1_epi16(static_cast<short>(0xFF00));
    // 255 - m of the even bytes (low halves) and of the odd bytes (high halves).
    const __m512i keptEven = _mm512_andnot_si512(m, low);
    const __m512i keptOdd = _mm512_andnot_si512(m, high);
    __m512i even;
    __m512i odd;
    if (kInk == Ink::Black) {
        even = _mm512_mulhi_epu16(_mm512_slli_epi16(v, 8), keptEven);
        odd = _mm512_mulhi_epu16(_mm512_and_si512(v, high), keptOdd);
    } else if (kInk == Ink::White) {
        const __m512i full = _mm512_set1_epi16(static_cast<short>(255 * 255));
        even = _mm512_sub_epi16(full, _mm512_mullo_epi16(_mm512_andnot_si512(v, low), keptEven));
        even = _mm512_srli_epi16(even, 8);
        odd = _mm512_sub_epi16(full, _mm512_mulhi_epu16(_mm512_andnot_si512(v, high), keptOdd));
    } else {
        even = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(v, low), keptEven),
                                _mm512_mullo_epi16(_mm512_and_si512(c, low), _mm512_and_si512(m, low)));
        even = _mm512_srli_epi16(even, 8);
        odd = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_and_si512(v, high), keptOdd),
                               _mm512_mulhi_epu16(_mm512_and_si512(c, high), _mm512_and_si512(m, high)));
    }
    // Sums are at most 255 * 255: the even results have nothing in their high halves,
    // so the blend is even | (odd & 0xFF00). Groups whose mask is all 0 keep v.
    const __m512i blended = _mm512_ternarylogic_epi32(even, odd, high, 0xF8);
    return _mm512_mask_blend_epi64(_mm512_test_epi64_mask(m, m), v, blended);
}

// A span is 1 to 3 blocks of 32 bytes: a whole 64 bytes goes through plain loads and
// stores (a masked load costs an extra operation), a last single block through masked
// ones.
template <Ink kInk>
__attribute__((target("avx512bw"))) inline void passAvx512(uint8_t* d, const uint8_t* mask, const uint8_t* colour,
                                                           int blocks)
{
    // Only a pass in the cache's colours reads them.
    constexpr bool kNoColour = kInk != Ink::Colour;
    if (blocks >= 2) {
        const __m512i v = _mm512_loadu_si512(d);
        const __m512i c = kNoColour ? v : _mm512_loadu_si512(colour);
        _mm512_storeu_si512(d, blendAvx512<kInk>(v, _mm512_loadu_si512(mask), c));
        if (blocks == 2) return;
        d += 64;
        mask += 64;
        colour += 64;
    } else if (blocks == 0) {
        return;
    }
    const __mmask64 block = 0xFFFFFFFFu;
    const __m512i v = _mm512_maskz_loadu_epi8(block, d);
    const __m512i c = kNoColour ? v : _mm512_maskz_loadu_epi8(block, colour);
    _mm512_mask_storeu_epi8(d, block, blendAvx512<kInk>(v, _mm512_maskz_loadu_epi8(block, mask), c));
}

#endif

// A pass's span of one row, at byte `start` of a destination row of `rowBytes` bytes.
// A span cut by an edge (or running past it by the rounding to whole blocks) is swept
// over a copy and only the bytes on the surface go back: each byte's result depends on
// that byte and its group's mask alone, so the bytes off the surface change nothing.
template <typename Pass>
void sweepSpan(uint8_t* row, long long rowBytes, long long start, int blocks, Pass pass)
{
    const long long n = static_cast<long long>(blocks) * kLogGlyphBlock;
    if (start >= 0 && start + n <= rowBytes) {
        pass(row + start);
        return;
    }
    const long long lo = std::max(0LL, start);
    const long long hi = std::min(rowBytes, start + n);
    if (lo >= hi) return;
    uint8_t scratch[kMaxBlocks * kLogGlyphBlock] = {};
    std::memcpy(scratch + (lo - start), row + lo, static_cast<size_t>(hi - lo));
    pass(scratch);
    std::memcpy(row + lo, scratch + (lo - start), static_cast<size_t>(hi - lo));
}

template <typename PassFn>
void blendRows(const LogGlyphCache& cache, const LogGlyph& g, Surface& surface, int x, int y, PassFn passFn)
{
    const long long rowBytes = static_cast<long long>(surface.width) * 3;
    for (const LogGlyphRow& row : g.rows) {
        const long long dy = static_cast<long long>(y) + row.row;
        if (dy < 0) continue;
        if (dy >= surface.height) break;
        uint8_t* dest = surface.row(static_cast<int>(dy));
        const uint8_t* shadowMask = g.masks.data() + row.offset;
        const uint8_t* glyphMask = shadowMask + row.shadow.blocks * kLogGlyphBlock;
        if (row.shadow.blocks != 0) {
            const uint8_t* colour = cache.shadowColour[row.row].data() + row.shadow.start;
            sweepSpan(dest, rowBytes, (static_cast<long long>(x) + 1) * 3 + row.shadow.start, row.shadow.blocks,
                      [&](uint8_t* d) { passFn(true, d, shadowMask, colour, row.shadow.blocks); });
        }
        if (row.glyph.blocks != 0) {
            const uint8_t* colour = cache.textColour[row.row].data() + row.glyph.start;
            sweepSpan(dest, rowBytes, static_cast<long long>(x) * 3 + row.glyph.start, row.glyph.blocks,
                      [&](uint8_t* d) { passFn(false, d, glyphMask, colour, row.glyph.blocks); });
        }
    }
}

#if VARNEL_X86
// The two vector sweeps share their shape: only the pass differs.
#define VARNEL_BLEND_ROWS(NAME, TARGET, PASS)                                                                      \
    template <Ink kShadow, Ink kText>                                                                              \
    __attribute__((target(TARGET))) void NAME(const LogGlyphCache& cache, const LogGlyph& g, Surface& surface,     \
                                              int x, int y)                                                        \
    {                                                                                                              \
        const long long rowBytes = static_cast<long long>(surface.width) * 3;                                      \
        const long long left = static_cast<long long>(x) * 3;                                                      \
        const bool inside = x >= 0 && left + g.reach <= rowBytes && y >= 0 &&                                      \
                            static_cast<long long>(y) + kGlyphCellHeight <= surface.height;                        \
        if (!inside) {                                                                                             \
            blendRows(cache, g, surface, x, y,                                                                     \
                      [](bool shadow, uint8_t* d, const uint8_t* mask, const uint8_t* colour, int blocks)          \
                          __attribute__((target(TARGET))) {                                                        \
                              if (shadow)                                                                          \
                                  PASS<kShadow>(d, mask, colour, blocks);                                          \
                              else                                                                                 \
                                  PASS<kText>(d, mask, colour, blocks);                                            \
                          });                                                                                      \
            return;                                                                                                \
        }                                                                                                          \
        uint8_t* const base = surface.row(y) + left;                                                               \
        const size_t stride = static_cast<size_t>(surface.stride);                                                 \
        for (const LogGlyphRow& row : g.rows)                                                                      \
            PASS<kShadow>(base + stride * row.row + 3 + row.shadow.start, g.masks.data() + row.offset,             \
                          cache.shadowColour[row.row].data() + row.shadow.start, row.shadow.blocks);               \
        for (const LogGlyphRow& row : g.rows)                                                                      \
            PASS<kText>(base + stride * row.row + row.glyph.start,                                                 \
                        g.masks.data() + row.offset + row.shadow.blocks * kLogGlyphBlock,                          \
                        cache.textColour[row.row].data() + row.glyph.start, row.glyph.blocks);                     \
    }

// The usual case, every line of the log window: the whole cell and the blocks past it
// lie on the surface, so no row needs a bounds check. Every shadow row goes first, then
// every glyph row, as blendGlyph does: rows do not touch each other, so this is the
// same as going row by row, and it keeps the glyph's loads well away from the shadow's
// overlapping stores, which the processor could not forward.
VARNEL_BLEND_ROWS(blendRowsAvx2, "avx2", passAvx2)
VARNEL_BLEND_ROWS(blendRowsAvx512, "avx512bw", passAvx512)
#undef VARNEL_BLEND_ROWS
#endif

}  // namespace

bool useLogGlyphSweep(LogGlyphSweep sweep)
{
    if (sweep == LogGlyphSweep::Avx2 && !cpu::hasAvx2()) return false;
    g_sweep = sweep;
    return true;
}

void prepareLogGlyphs(LogGlyphCache& cache, const GlyphRenderer& r)
{
    if (cache.faceName != r.faceName || cache.pointSize != r.pointSize || cache.bold != r.bold ||
        cache.source != r.source.get() || cache.latinActive != r.latinActive) {
        cache.glyphs.clear();
        cache.recent.fill({0, nullptr});
        cache.faceName = r.faceName;
        cache.pointSize = r.pointSize;
        cache.bold = r.bold;
        cache.source = r.source.get();
        cache.latinActive = r.latinActive;
    }
    cache.blackShadow = true;
    cache.whiteText = true;
    for (int row = 0; row < kGlyphCellHeight; ++row) {
        auto& shadow = cache.shadowColour[static_cast<size_t>(row)];
        auto& text = cache.textColour[static_cast<size_t>(row)];
        shadow.fill(0);
        text.fill(0);
        std::memcpy(shadow.data(), r.shadowColour.row(row), kCellRowBytes);
        std::memcpy(text.data(), r.textColour.row(row), kCellRowBytes);
        cache.blackShadow =
            cache.blackShadow && std::all_of(shadow.begin(), shadow.end(), [](uint8_t c) { return c == 0; });
        cache.whiteText = cache.whiteText &&
                          std::all_of(text.begin(), text.begin() + kCellRowBytes, [](uint8_t c) { return c == 255; });
    }
}

const LogGlyph& cachedLogGlyph(LogGlyphCache& cache, GlyphRenderer& r, std::string_view character)
{
    const uint32_t code = characterCode(character);
    // Fibonacci hashing: codes that differ only in their lead byte spread out too.
    auto& slot = cache.recent[(code * 2654435769u) >> (32 - kLogGlyphRecentBits)];
    if (slot.second && slot.first == code) return *slot.second;
    auto it = cache.glyphs.find(code);
    if (it == cache.glyphs.end()) {
        renderGlyph(r, character);
        it = cache.glyphs.emplace(code, buildMasks(r)).first;
    }
    slot = {code, &it->second};
    return it->second;
}

void blendLogGlyph(const LogGlyphCache& cache, const LogGlyph& g, Surface& surface, int x, int y)
{
#if VARNEL_X86
    // The sweep for the cache's colours, with the shadow and text inks fixed in.
    const auto sweep = [&](auto blendRowsWith) {
        if (cache.blackShadow && cache.whiteText)
            blendRowsWith.template operator()<Ink::Black, Ink::White>(cache, g, surface, x, y);
        else if (cache.blackShadow)
            blendRowsWith.template operator()<Ink::Black, Ink::Colour>(cache, g, surface, x, y);
        else if (cache.whiteText)
            blendRowsWith.template operator()<Ink::Colour, Ink::White>(cache, g, surface, x, y);
        else
            blendRowsWith.template operator()<Ink::Colour, Ink::Colour>(cache, g, surface, x, y);
    };
    if (g_sweep == LogGlyphSweep::Widest && cpu::hasAvx512bw()) {
        sweep([]<Ink kShadow, Ink kText>(const LogGlyphCache& c, const LogGlyph& glyph, Surface& to, int cx, int cy) {
            blendRowsAvx512<kShadow, kText>(c, glyph, to, cx, cy);
        });
        return;
    }
    if (g_sweep != LogGlyphSweep::Plain && cpu::hasAvx2()) {
        sweep([]<Ink kShadow, Ink kText>(const LogGlyphCache& c, const LogGlyph& glyph, Surface& to, int cx, int cy) {
            blendRowsAvx2<kShadow, kText>(c, glyph, to, cx, cy);
        });
        return;
    }
#endif
    // Otherwise the masked row blend every sprite uses: the same bytes, group by group.
    blendRows(cache, g, surface, x, y,
              [](bool, uint8_t* d, const uint8_t* mask, const uint8_t* colour, int blocks) {
                  MaskBlendRow(d, colour, mask, d, blocks * kLogGlyphBlock / kGroup);
              });
}

}  // namespace varnel
