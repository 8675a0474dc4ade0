/*
 * Checks the fast pixel operations against the reference versions and against bytes worked out by
 * hand. Row kernels are run over every group count, byte offset and factor, with guard bytes to
 * catch writes past the run. Whole-surface operations run from one table of cases over odd,
 * packed, tiny and full-screen sizes. Further tests cover writing into an input, surfaces of
 * different sizes, the colour filters and their numeric selector, and the mosaic's block layout.
 */
#include "graphics/PixelOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "SurfaceTestUtil.h"
#include "graphics/PixelOpsReference.h"
#include "common/Trace.h"

namespace varnel {
namespace {

using test::maskSurface;
using test::randomSurface;
using test::TestRandom;

// ---- MaskBlendRow ----

TEST(MaskBlendRow, HandComputedBytes)
{
    // Group 0: all mask bytes 0 -> destination kept bit for bit.
    // Group 1: one non-zero mask byte -> every byte by (d*(255-m) + s*m) >> 8.
    // Group 2: mask values 0, 1, 128, 255 in one group.
    const std::array<uint8_t, 24> d = {200, 0, 1, 255, 7, 9, 100, 50,   // group 0
                                       200, 0, 1, 255, 7, 9, 100, 50,   // group 1
                                       200, 200, 200, 200, 0, 0, 0, 0}; // group 2
    const std::array<uint8_t, 24> s = {1, 2, 3, 4, 5, 6, 7, 8,          //
                                       100, 100, 100, 100, 100, 100, 100, 100,  //
                                       100, 100, 100, 100, 255, 255, 255, 255};
    const std::array<uint8_t, 24> m = {0, 0, 0, 0, 0, 0, 0, 0,          //
                                       0, 0, 0, 0, 0, 0, 0, 1,          //
                                       0, 1, 128, 255, 0, 1, 128, 255};
    // In a blended group a mask byte of 0 is not a plain copy: 200 comes out as 199, because the
    // weight 255 - 0 is shifted down by 8. Only an all-zero group keeps the destination exact.
    const std::array<uint8_t, 24> expected = {
        200, 0, 1, 255, 7, 9, 100, 50,
        // d*255 >> 8: 51000>>8=199, 0, 255>>8=0, 65025>>8=254, 1785>>8=6, 2295>>8=8, 25500>>8=99;
        // last: (50*254 + 100*1) >> 8 = 12800 >> 8 = 50
        199, 0, 0, 254, 6, 8, 99, 50,
        // (200*255)>>8=199; (200*254+100)>>8=50900>>8=198; (200*127+100*128)>>8=38200>>8=149;
        // (100*255)>>8=99; 0; (255*1)>>8=0; (255*128)>>8=127; (255*255)>>8=254
        199, 198, 149, 99, 0, 0, 127, 254};
    std::array<uint8_t, 24> out{};
    // The last argument counts 8-byte groups, not bytes: 3 here covers all 24.
    MaskBlendRow(d.data(), s.data(), m.data(), out.data(), 3);
    EXPECT_EQ(out, expected);
    std::array<uint8_t, 24> ref{};
    // The reference is held to the same hand-worked bytes, so the two implementations cannot drift
    // together unnoticed.
    reference::MaskBlendRow(d.data(), s.data(), m.data(), ref.data(), 3);
    EXPECT_EQ(ref, expected);

    // In place (output = destination).
    std::array<uint8_t, 24> inPlace = d;
    // Output and destination may be the same buffer.
    MaskBlendRow(inPlace.data(), s.data(), m.data(), inPlace.data(), 3);
    EXPECT_EQ(inPlace, expected);
}

TEST(MaskBlendRow, MatchesReferenceForEveryGroupCountAndAlignment)
{
    TestRandom r(7);
    // Pattern 1 also has runs of four and more all-zero groups (a vector's worth).
    for (int pattern = 0; pattern < 2; ++pattern) {
        // Group counts 0 to 11 cover an empty run, runs shorter than one vector, and runs with
        // leftover groups.
        for (int groups = 0; groups <= 11; ++groups) {
            for (size_t offset = 0; offset < 3; ++offset) {
                // Each buffer holds the run plus its start offset plus 8 spare bytes. For 11
                // groups at offset 2 that is 98 bytes, with the run at bytes 2 to 89 and bytes 90
                // to 97 left over for checking.
                const size_t n = static_cast<size_t>(groups) * 8 + offset + 8;
                std::vector<uint8_t> d(n), s(n), m(n);
                for (size_t i = 0; i < n; ++i) {
                    d[i] = r.byte();
                    s[i] = r.byte();
                    // Whole groups of zeros, groups with a single set byte, and dense groups.
                    const size_t g = i / 8;
                    // Groups cycle by index: when g % 3 is 0 the group is all zero, when it is 1
                    // only byte 5 is random (and may itself be 0), and when it is 2 every byte is
                    // random.
                    m[i] = g % 3 == 0 ? 0 : g % 3 == 1 ? (i % 8 == 5 ? r.byte() : 0) : r.byte();
                    // Pattern 1 also zeroes groups 0 to 4 and group 9, giving a run of five zero
                    // groups at the start.
                    if (pattern == 1 && (g < 5 || g == 9)) m[i] = 0;
                }
                // Both outputs start as copies of d, so any byte written outside the run by only
                // one side shows up in the whole-vector comparison.
                std::vector<uint8_t> fast = d, ref = d;  // sentinel bytes past the run stay as d
                MaskBlendRow(d.data() + offset, s.data() + offset, m.data() + offset, fast.data() + offset, groups);
                reference::MaskBlendRow(d.data() + offset, s.data() + offset, m.data() + offset, ref.data() + offset,
                                        groups);
                ASSERT_EQ(fast, ref) << "pattern " << pattern << " groups " << groups << " offset " << offset;
                // The in-place run must match the reference result that was computed into a
                // separate buffer.
                std::vector<uint8_t> inPlace = d;
                MaskBlendRow(inPlace.data() + offset, s.data() + offset, m.data() + offset, inPlace.data() + offset,
                             groups);
                ASSERT_EQ(inPlace, ref) << "in place, pattern " << pattern << " groups " << groups;
            }
        }
    }
}

// ScaleRows must reproduce ScaleScreen exactly on rows y0 to y1 - 1 and leave every other row at
// its fill value 7. The ranges include clipping at both ends: {-3, 1} scales only row 0 and {8,
// 20} only row 8. They also include empty ranges, {6, 6} and {5, 2} with the end before the start,
// which change nothing.
TEST(ScaleRows, ScalesOnlyItsRowsAsScaleScreenDoes)
{
    TestRandom r(11);
    Surface src(37, 9), whole(37, 9);
    for (auto& b : src.pixels) b = r.byte();
    // The whole-screen result at factor 40 supplies the expected rows.
    ScaleScreen(src, whole, 40);
    for (const auto& [y0, y1] : std::vector<std::pair<int, int>>{{0, 9}, {2, 5}, {-3, 1}, {8, 20}, {6, 6}, {5, 2}}) {
        Surface out(37, 9);
        std::fill(out.pixels.begin(), out.pixels.end(), 7);
        ScaleRows(src, out, 40, y0, y1);
        for (int y = 0; y < 9; ++y) {
            const bool scaled = y >= y0 && y < y1;
            for (int i = 0; i < 37 * 3; ++i)
                ASSERT_EQ(out.row(y)[i], scaled ? whole.row(y)[i] : 7) << "rows " << y0 << "-" << y1 << " y " << y;
        }
    }
}

TEST(ScaleRows, EveryFactorAndRowLengthMatchesTheReference)
{
    // Rows of 1 to 50 pixels: whole 64-byte blocks, 16-byte blocks and single bytes left
    // over in every mix; every factor, so each product of a byte and a factor comes up.
    for (int w = 1; w <= 50; ++w) {
        // Seeding by width gives each width its own bytes, and using two rows makes the step
        // between rows part of the check.
        const Surface src = randomSurface(w, 2, static_cast<uint32_t>(w));
        // Factors run from 0 through 256 inclusive.
        for (int factor = 0; factor <= 256; ++factor) {
            Surface fast(w, 2), ref(w, 2);
            // Rows 0 to 2 cover the whole surface, so the full ScaleScreen reference applies.
            ScaleRows(src, fast, factor, 0, 2);
            reference::ScaleScreen(src, ref, factor);
            ASSERT_EQ(fast.pixels, ref.pixels) << "width " << w << " factor " << factor;
        }
    }
}

TEST(ScaleRows, RowsRunTogetherFromAnyStartMatchTheReference)
{
    // Rows with nothing between them (widths divisible by 4) are scaled as one run, its
    // stores lined up with cache lines: starting rows and widths put the run's first
    // byte at every place in a line, and runs from a few bytes to thousands.
    for (int w = 4; w <= 68; w += 4) {
        const Surface src = randomSurface(w, 24, static_cast<uint32_t>(w + 1000));
        Surface ref(w, 24);
        reference::ScaleScreen(src, ref, 40);
        // For each start row, the end is one row later, three rows later (clipped at 24 near the
        // bottom) or the last row, so runs of many lengths are scaled from every starting row.
        for (int y0 = 0; y0 < 24; ++y0)
            for (int y1 : {y0 + 1, y0 + 3, 24}) {
                Surface fast(w, 24);
                // Rows outside the range must keep the fill value 7.
                std::fill(fast.pixels.begin(), fast.pixels.end(), 7);
                ScaleRows(src, fast, 40, y0, y1);
                for (int y = 0; y < 24; ++y)
                    for (int i = 0; i < w * 3; ++i)
                        ASSERT_EQ(fast.row(y)[i], y >= y0 && y < y1 ? ref.row(y)[i] : 7)
                            << "width " << w << " rows " << y0 << "-" << y1 << " y " << y;
            }
    }
}

TEST(DarkenFilter, EveryFactorAndRowLengthMatchesTheReference)
{
    for (int w : {1, 5, 21, 22, 43, 64, 100}) {
        // k runs from -1 to 17, one step past each end of the range 0 to 16, on widths from a
        // single pixel up to 100.
        for (int k = -1; k <= 17; ++k) {
            // The seed mixes width and factor so each case gets different pixels; the reference
            // works on an identical copy.
            Surface fast = randomSurface(w, 3, static_cast<uint32_t>(w * 31 + k + 1));
            Surface ref = fast;
            DarkenFilter(fast, k);
            reference::DarkenFilter(ref, k);
            ASSERT_EQ(fast.pixels, ref.pixels) << "width " << w << " k " << k;
        }
    }
}

TEST(CrossFadeRow, HandComputedAndReference)
{
    const std::array<uint8_t, 8> p = {0, 255, 100, 10, 0, 0, 255, 255};
    const std::array<uint8_t, 8> q = {255, 0, 200, 20, 0, 255, 255, 0};
    std::array<uint8_t, 8> out{};
    // One group of 8 bytes at weight 64, which weights q by 64 and p by 192 out of 256.
    CrossFadeRow(p.data(), q.data(), 64, 1, out.data());
    // (q*64 + p*192) >> 8: 16320>>8=63, 48960>>8=191, 32000>>8=125, 3200>>8=12, 0, 63, 255*256>>8=255, 191
    const std::array<uint8_t, 8> expected = {63, 191, 125, 12, 0, 63, 255, 191};
    EXPECT_EQ(out, expected);
    // Weights below 0 and above 256 are held only to the reference, not to hand-worked values.
    for (int weight : {-5, 0, 1, 128, 255, 256, 300}) {
        TestRandom r(static_cast<uint32_t>(weight + 10));
        std::vector<uint8_t> a(40), b(40), f(40), rf(40);
        for (size_t i = 0; i < 40; ++i) {
            a[i] = r.byte();
            b[i] = r.byte();
        }
        CrossFadeRow(a.data(), b.data(), weight, 5, f.data());
        reference::CrossFadeRow(a.data(), b.data(), weight, 5, rf.data());
        EXPECT_EQ(f, rf) << weight;
    }
}

TEST(CrossFadeRow, EveryWeightLengthAndOffsetMatchesTheReference)
{
    // Runs around the 16- and 32-byte blocks of the vector paths and their
    // tails, at every weight, from every byte offset; also written over one of
    // its own inputs, as a fade into the frame it reads may be.
    TestRandom r(77);
    // 136 bytes leave room for the longest run, 13 groups (104 bytes), at the largest offset used,
    // 28.
    std::vector<uint8_t> a(8 * 13 + 32), b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = r.byte();
        b[i] = r.byte();
    }
    for (int weight = 0; weight <= 256; ++weight)
        for (int groups = 0; groups <= 13; ++groups)
            for (size_t offset = 0; offset < 32; offset += 7) {
                const size_t n = static_cast<size_t>(groups) * 8;
                // Each output buffer carries one 0xA5 guard byte on each side of the run, which is
                // written from index 1.
                std::vector<uint8_t> f(n + 2, 0xA5), rf(n + 2, 0xA5);
                CrossFadeRow(a.data() + offset, b.data() + offset, weight, groups, f.data() + 1);
                reference::CrossFadeRow(a.data() + offset, b.data() + offset, weight, groups, rf.data() + 1);
                ASSERT_EQ(f, rf) << "weight " << weight << " groups " << groups << " offset " << offset;
                // The in-place case copies the run of a, fades it with b into itself, and must
                // equal the reference's run between the guards.
                std::vector<uint8_t> inPlace(a.begin() + static_cast<std::ptrdiff_t>(offset),
                                             a.begin() + static_cast<std::ptrdiff_t>(offset + n));
                CrossFadeRow(inPlace.data(), b.data() + offset, weight, groups, inPlace.data());
                ASSERT_TRUE(std::equal(inPlace.begin(), inPlace.end(), rf.begin() + 1))
                    << "in place, weight " << weight << " groups " << groups << " offset " << offset;
            }
}

// ---- Whole-surface operations against the reference ----

struct ScreenCase {
    const char* name;
    // Every operation is wrapped to one signature of three inputs (a, b, mask) and an output, so
    // all cases share one loop; each wrapper ignores the inputs it does not use.
    std::function<void(const Surface&, const Surface&, const Surface&, Surface&)> fast;
    std::function<void(const Surface&, const Surface&, const Surface&, Surface&)> ref;
};

std::vector<ScreenCase> screenCases()
{
    std::vector<ScreenCase> cases;
    // Each value serves as the weight, factor or constant of its case, and -1 and 999 cover values
    // below and above the byte range.
    for (int w : {-1, 0, 1, 100, 255, 256, 999}) {
        cases.push_back({"CrossFadeScreen",
                         [w](const Surface& a, const Surface& b, const Surface&, Surface& o) { CrossFadeScreen(a, b, w, o); },
                         [w](const Surface& a, const Surface& b, const Surface&, Surface& o) {
                             reference::CrossFadeScreen(a, b, w, o);
                         }});
        cases.push_back({"ScaleScreen",
                         [w](const Surface& a, const Surface&, const Surface&, Surface& o) { ScaleScreen(a, o, w); },
                         [w](const Surface& a, const Surface&, const Surface&, Surface& o) {
                             reference::ScaleScreen(a, o, w);
                         }});
        cases.push_back({"AddConstant",
                         [w](const Surface& a, const Surface&, const Surface&, Surface& o) { AddConstant(a, o, w); },
                         [w](const Surface& a, const Surface&, const Surface&, Surface& o) {
                             reference::AddConstant(a, o, w);
                         }});
        cases.push_back({"SubtractConstant",
                         [w](const Surface& a, const Surface&, const Surface&, Surface& o) { SubtractConstant(a, o, w); },
                         [w](const Surface& a, const Surface&, const Surface&, Surface& o) {
                             reference::SubtractConstant(a, o, w);
                         }});
        cases.push_back({"CrossFadeBlock",
                         [w](const Surface& a, const Surface& b, const Surface&, Surface& o) {
                             // Several blocks land on one output, at positions partly off the
                             // surface on either side, so clipping is compared along with the
                             // blend.
                             for (auto [x, y] : {std::pair{-10, -5}, {0, 0}, {30, 20}, {5, -59}, {-79, 10}})
                                 CrossFadeBlock(a, b, o, x, y, w);
                         },
                         [w](const Surface& a, const Surface& b, const Surface&, Surface& o) {
                             for (auto [x, y] : {std::pair{-10, -5}, {0, 0}, {30, 20}, {5, -59}, {-79, 10}})
                                 reference::CrossFadeBlock(a, b, o, x, y, w);
                         }});
    }
    cases.push_back({"MaskBlendScreen",
                     [](const Surface& a, const Surface& b, const Surface& m, Surface& o) { MaskBlendScreen(a, b, m, o); },
                     [](const Surface& a, const Surface& b, const Surface& m, Surface& o) {
                         reference::MaskBlendScreen(a, b, m, o);
                     }});
    cases.push_back({"AddSurfaces",
                     [](const Surface& a, const Surface& b, const Surface&, Surface& o) { AddSurfaces(a, b, o); },
                     [](const Surface& a, const Surface& b, const Surface&, Surface& o) {
                         reference::AddSurfaces(a, b, o);
                     }});
    // Block sizes run from 0 and 1 up to 1000, which is larger than any surface used.
    for (int n : {0, 1, 2, 3, 7, 40, 1000})
        cases.push_back({"Mosaic",
                         [n](const Surface& a, const Surface&, const Surface&, Surface& o) { Mosaic(a, n, o); },
                         [n](const Surface& a, const Surface&, const Surface&, Surface& o) {
                             reference::Mosaic(a, n, o);
                         }});
    return cases;
}

TEST(ScreenOps, MatchReferenceOnOddAndFullSizes)
{
    // 47 x 33 has row padding; 64 x 9 rows are packed (one long run); 800 x 600 is the
    // real screen; 5 x 3 is shorter than one vector.
    for (auto [w, h] : {std::pair{47, 33}, {64, 9}, {5, 3}, {800, 600}}) {
        // Inputs come from fixed seeds, so every case sees the same a, b and mask.
        const Surface a = randomSurface(w, h, 1);
        const Surface b = randomSurface(w, h, 2);
        const Surface m = maskSurface(w, h, 3);
        for (const ScreenCase& c : screenCases()) {
            // The output starts random rather than blank, and the whole pixel vector is compared,
            // so stray or missing writes are caught.
            Surface fast = randomSurface(w, h, 4);
            Surface ref = fast;
            c.fast(a, b, m, fast);
            c.ref(a, b, m, ref);
            ASSERT_EQ(fast.pixels, ref.pixels) << c.name << " " << w << "x" << h;
        }
    }
}

TEST(ScreenOps, OutputMayBeAnInput)
{
    // The mask wipe blends into its own mask surface; the crossfades write over a side.
    const Surface a = randomSurface(47, 33, 11);
    const Surface b = randomSurface(47, 33, 12);
    const Surface m = maskSurface(47, 33, 13);
    Surface expected = m;
    reference::MaskBlendScreen(a, b, m, expected);
    Surface inPlace = m;
    // The mask and the output are the same surface here, and the result must match a reference
    // written to a separate copy.
    MaskBlendScreen(a, b, inPlace, inPlace);
    EXPECT_EQ(inPlace.pixels, expected.pixels);

    Surface fadeRef = a;
    reference::CrossFadeScreen(a, b, 77, fadeRef);
    Surface fade = a;
    // Here the first input is also the output.
    CrossFadeScreen(fade, b, 77, fade);
    EXPECT_EQ(fade.pixels, fadeRef.pixels);
}

// Sizes differ in both directions: a is 47 x 33, b is 20 x 40 and out is 30 x 10, so the common
// area is 20 x 10.
TEST(ScreenOps, MismatchedSizesTouchOnlyTheCommonArea)
{
    const Surface a = randomSurface(47, 33, 21);
    const Surface b = randomSurface(20, 40, 22);
    Surface out = randomSurface(30, 10, 23);
    Surface ref = out;
    // Both implementations must agree on every byte of out, including the bytes outside the common
    // area.
    CrossFadeScreen(a, b, 100, out);
    reference::CrossFadeScreen(a, b, 100, ref);
    EXPECT_EQ(out.pixels, ref.pixels);
    // Column 25 of row 5 is inside the 20-pixel common width? No: outside, so unchanged.
    const Surface original = randomSurface(30, 10, 23);
    EXPECT_EQ(out.at(25, 5)[0], original.at(25, 5)[0]);
}

// Weight 0 must give b exactly and weight 256 must give a exactly; 141 is the 47 * 3 bytes of each
// row.
TEST(ScreenOps, CrossFadeEndpointsAreExact)
{
    const Surface a = randomSurface(47, 33, 31);
    const Surface b = randomSurface(47, 33, 32);
    Surface out(47, 33);
    CrossFadeScreen(a, b, 0, out);
    for (int y = 0; y < 33; ++y)
        ASSERT_TRUE(std::equal(out.row(y), out.row(y) + 141, b.row(y)));
    CrossFadeScreen(a, b, 256, out);
    for (int y = 0; y < 33; ++y)
        ASSERT_TRUE(std::equal(out.row(y), out.row(y) + 141, a.row(y)));
}

TEST(ScreenOps, HandComputedBytes)
{
    // Three pixels make 9 bytes, so the results below also cover a byte beyond the first 8.
    Surface src(3, 1);
    const std::array<uint8_t, 9> values = {230, 10, 30, 0, 255, 128, 1, 17, 200};
    std::copy(values.begin(), values.end(), src.row(0));
    Surface out(3, 1);

    // Sums stop at 255: 230 + 40 = 270 gives 255.
    AddConstant(src, out, 40);
    EXPECT_EQ((std::vector<uint8_t>(out.row(0), out.row(0) + 9)),
              (std::vector<uint8_t>{255, 50, 70, 40, 255, 168, 41, 57, 240}));
    // Differences stop at 0: 10 - 40 gives 0, while 230 - 40 gives 190.
    SubtractConstant(src, out, 40);
    EXPECT_EQ((std::vector<uint8_t>(out.row(0), out.row(0) + 9)),
              (std::vector<uint8_t>{190, 0, 0, 0, 215, 88, 0, 0, 160}));
    ScaleScreen(src, out, 128);  // (b * 128) >> 8 = b / 2 rounded down
    EXPECT_EQ((std::vector<uint8_t>(out.row(0), out.row(0) + 9)),
              (std::vector<uint8_t>{115, 5, 15, 0, 127, 64, 0, 8, 100}));
    // Adding the surface to itself doubles each byte up to 255: 128 + 128 gives 255, and 1 gives
    // 2.
    AddSurfaces(src, src, out);
    EXPECT_EQ((std::vector<uint8_t>(out.row(0), out.row(0) + 9)),
              (std::vector<uint8_t>{255, 20, 60, 0, 255, 255, 2, 34, 255}));

    // Mask blend with mask 0, 1, 128, 255 ...: A = src, B = 100 everywhere.
    Surface b(3, 1);
    std::fill(b.pixels.begin(), b.pixels.end(), 100);
    Surface m(3, 1);
    const std::array<uint8_t, 9> mv = {0, 1, 128, 255, 0, 255, 128, 1, 0};
    std::copy(mv.begin(), mv.end(), m.row(0));
    // A is weighted by 255 - m and B by m, and the sum is shifted down by 8. The ninth byte, with
    // mask 0, still comes out as 199 from 200, so it is blended too.
    MaskBlendScreen(src, b, m, out);
    // (230*255)>>8=229; (10*254+100)>>8=10; (30*127+12800)>>8=64; (25500)>>8=99; (255*255)>>8=254;
    // 99; (1*127+12800)>>8=50; (17*254+100)>>8=17; (200*255)>>8=199
    EXPECT_EQ((std::vector<uint8_t>(out.row(0), out.row(0) + 9)),
              (std::vector<uint8_t>{229, 10, 64, 99, 254, 99, 50, 17, 199}));
}

// ---- Colour filters ----

TEST(ColourFilters, MatchReference)
{
    // Sizes range from a single pixel and 2 x 3 up to the full 800 x 600 screen.
    for (auto [w, h] : {std::pair{47, 33}, {800, 600}, {1, 1}, {2, 3}}) {
        struct Filter {
            const char* name;
            std::function<void(Surface&)> fast, ref;
        };
        std::vector<Filter> filters = {
            {"sepia", SepiaFilter, reference::SepiaFilter},
            {"grey", GreyFilter, reference::GreyFilter},
            {"rotate", Rotate180Filter, reference::Rotate180Filter},
        };
        // Factors include negatives, 16, values past 16 and one very large value.
        for (int k : {-3, 0, 1, 8, 15, 16, 17, 40, 100000})
            filters.push_back({"darken", [k](Surface& s) { DarkenFilter(s, k); },
                               [k](Surface& s) { reference::DarkenFilter(s, k); }});
        for (const Filter& f : filters) {
            Surface fast = randomSurface(w, h, 41);
            Surface ref = fast;
            f.fast(fast);
            f.ref(ref);
            ASSERT_EQ(fast.pixels, ref.pixels) << f.name << " " << w << "x" << h;
        }
    }
}

TEST(ColourFilters, HandComputedPixels)
{
    Surface s(2, 1);
    const std::array<uint8_t, 6> px = {10, 20, 31, 255, 255, 255};  // B, G, R of two pixels
    std::copy(px.begin(), px.end(), s.row(0));

    Surface sepia = s;
    SepiaFilter(sepia);
    // g = 61 / 3 = 20: B = 5, G = 60 >> 2 = 15, R = 20. g = 255: B = 63, G = 765 >> 2 = 191, R = 255.
    EXPECT_EQ((std::vector<uint8_t>(sepia.row(0), sepia.row(0) + 6)), (std::vector<uint8_t>{5, 15, 20, 63, 191, 255}));

    // Grey sets all three bytes to the channel sum divided by 3: 61 / 3 = 20 and 765 / 3 = 255.
    Surface grey = s;
    GreyFilter(grey);
    EXPECT_EQ((std::vector<uint8_t>(grey.row(0), grey.row(0) + 6)), (std::vector<uint8_t>{20, 20, 20, 255, 255, 255}));

    Surface dark = s;
    DarkenFilter(dark, 8);  // halves, rounding down
    EXPECT_EQ((std::vector<uint8_t>(dark.row(0), dark.row(0) + 6)), (std::vector<uint8_t>{5, 10, 15, 127, 127, 127}));

    // Out-of-range factors are clamped into the byte range instead of wrapping.
    Surface over = s;
    DarkenFilter(over, 20);  // (20 * b) >> 4: 12, 25, 38, then 318 -> 255
    EXPECT_EQ((std::vector<uint8_t>(over.row(0), over.row(0) + 6)), (std::vector<uint8_t>{12, 25, 38, 255, 255, 255}));
    Surface under = s;
    DarkenFilter(under, -1);
    EXPECT_EQ((std::vector<uint8_t>(under.row(0), under.row(0) + 6)), (std::vector<uint8_t>(6, 0)));

    // Factor 16 leaves every byte as it was, since (16 * b) >> 4 = b.
    Surface same = s;
    DarkenFilter(same, 16);
    EXPECT_EQ(same.pixels, s.pixels);
}

// Rotating by 180 degrees moves pixel (x, y) to (46 - x, 32 - y) on a 47 x 33 surface. The centre
// (23, 16) maps to itself, and a second rotation restores the original.
TEST(ColourFilters, RotateSwapsCorners)
{
    const Surface original = randomSurface(47, 33, 51);
    Surface s = original;
    Rotate180Filter(s);
    for (auto [x, y] : {std::pair{0, 0}, {46, 32}, {23, 16}, {10, 5}})
        EXPECT_TRUE(std::equal(s.at(x, y), s.at(x, y) + 3, original.at(46 - x, 32 - y))) << x << "," << y;
    Rotate180Filter(s);
    EXPECT_EQ(s.pixels, original.pixels);
}

// Filter 1 darkens with the third argument as its factor, 2 is sepia, 3 is grey and 4 is the
// rotation; 0, 5 and -1 must leave the surface unchanged.
TEST(ColourFilters, SelectorFollowsSceneNumbers)
{
    const Surface original = randomSurface(9, 4, 61);
    for (int filter : {0, 1, 2, 3, 4, 5, -1}) {
        Surface got = original;
        ApplyColourFilter(got, filter, 5);
        Surface want = original;
        if (filter == 1)
            reference::DarkenFilter(want, 5);
        else if (filter == 2)
            reference::SepiaFilter(want);
        else if (filter == 3)
            reference::GreyFilter(want);
        else if (filter == 4)
            reference::Rotate180Filter(want);
        EXPECT_EQ(got.pixels, want.pixels) << filter;
    }
}

TEST(Mosaic, BlocksTakeTheirTopLeftPixel)
{
    const Surface src = randomSurface(47, 33, 71);
    Surface work(47, 33);
    // With blocks of 20, each pixel must equal the pixel at its block's top-left corner, found by
    // rounding x and y down to multiples of 20. For example, (41, 25) takes (40, 20), and (46, 32)
    // lies in the bottom-right block, which the edge clips.
    Mosaic(src, 20, work);
    // Block (40, 20) is clipped to 7 x 13 pixels.
    for (auto [x, y] : {std::pair{0, 0}, {19, 19}, {20, 0}, {46, 32}, {40, 20}, {41, 25}})
        EXPECT_TRUE(std::equal(work.at(x, y), work.at(x, y) + 3, src.at(x - x % 20, y - y % 20))) << x << "," << y;
}

}  // namespace
}  // namespace varnel
