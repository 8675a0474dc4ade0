#include "graphics/Canvas.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "graphics/PixelStorage.h"
#include "graphics/Surfaces.h"

#include "SurfaceTestUtil.h"

namespace varnel {
namespace {

using test::randomSurface;

// The plain model of a clipped copy: every destination pixel that some in-bounds source
// pixel maps to takes it.
Surface modelCopy(Surface dst, int x, int y, const Surface& src, Rect from, bool keyed)
{
    const Surface before = dst;
    for (int j = 0; j < from.height; ++j)
        for (int i = 0; i < from.width; ++i) {
            const int sx = from.x + i, sy = from.y + j, dx = x + i, dy = y + j;
            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height)
                continue;
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height)
                continue;
            const uint8_t* s = src.at(sx, sy);
            if (keyed && s[0] == 255 && s[1] == 255 && s[2] == 0)
                continue;
            std::copy(s, s + 3, dst.at(dx, dy));
        }
    return dst;
}

TEST(Canvas, CopyAndKeyedDrawClipAtEveryEdge)
{
    Surface src = randomSurface(21, 13, 1);
    // Some cyan pixels (blue 255, green 255, red 0) and a near-cyan one that must be drawn.
    for (auto [x, y] : {std::pair{0, 0}, {5, 5}, {20, 12}, {7, 3}}) {
        src.at(x, y)[0] = 255;
        src.at(x, y)[1] = 255;
        src.at(x, y)[2] = 0;
    }
    src.at(8, 3)[0] = 254;
    src.at(8, 3)[1] = 255;
    src.at(8, 3)[2] = 0;
    const Surface background = randomSurface(47, 33, 2);
    for (Rect from : {Rect{0, 0, 21, 13}, Rect{-5, -3, 30, 20}, Rect{4, 2, 10, 5}, Rect{20, 12, 5, 5}, Rect{0, 0, 0, 5}})
        for (int x : {-30, -21, -1, 0, 13, 46, 47})
            for (int y : {-13, -2, 0, 20, 32, 33}) {
                Surface a = background, b = background;
                CopyRect(a, x, y, src, from);
                ASSERT_EQ(a.pixels, modelCopy(background, x, y, src, from, false).pixels) << x << "," << y;
                DrawColourKeyed(b, x, y, src, from);
                ASSERT_EQ(b.pixels, modelCopy(background, x, y, src, from, true).pixels) << x << "," << y;
            }
}

// Whole rows of screen-sized surfaces go as one block, written where they change: the
// same bytes as row by row, for a band that differs, a picture that does not, and a
// block that starts lower in either surface or runs past the bottom.
TEST(Canvas, ScreenSizedCopiesOfWholeRowsGiveTheModelsBytes)
{
    const Surface src = randomSurface(800, 600, 4);
    Surface mostlySame = src;
    for (int y = 300; y < 340; ++y) std::fill_n(mostlySame.at(0, y), 800 * 3, uint8_t{9});
    const Surface other = randomSurface(800, 600, 5);
    const std::vector<const Surface*> backgrounds = {&mostlySame, &src, &other};
    for (const Surface* background : backgrounds)
        for (auto [y, from] : {std::pair{0, kWholeScreen}, {50, Rect{0, 100, 800, 500}}, {0, Rect{0, 120, 800, 480}},
                               {200, Rect{0, 0, 800, 600}}}) {
            Surface a = *background;
            CopyRect(a, 0, y, src, from);
            ASSERT_EQ(a.pixels, modelCopy(*background, 0, y, src, from, false).pixels) << y << " " << from.y;
        }
}

TEST(Canvas, CopyWithinOneSurfaceOverlapping)
{
    const Surface original = randomSurface(20, 10, 3);
    Surface s = original;
    CopyRect(s, 2, 1, s, Rect{0, 0, 15, 8});
    EXPECT_EQ(s.pixels, modelCopy(original, 2, 1, original, Rect{0, 0, 15, 8}, false).pixels);
}

TEST(Canvas, FillUsesRedInTheLowByte)
{
    Surface s(4, 3);
    FillRect(s, Rect{1, 1, 10, 10}, packColour(10, 20, 30));
    EXPECT_EQ(s.at(0, 0)[0], 0);
    EXPECT_EQ(s.at(1, 1)[0], 30);  // blue
    EXPECT_EQ(s.at(1, 1)[1], 20);
    EXPECT_EQ(s.at(3, 2)[2], 10);  // red
    EXPECT_EQ(kKeyColour, 0xFFFF00u);
    FillRect(s, Rect{-2147483647, -5, 2147483647, 2147483647}, 0xFFFFFF);  // extreme values stay in bounds
    EXPECT_EQ(s.at(0, 0)[0], 0);
}

// Surfaces come from storage that is zero without being written; a resize must
// still give black whatever was drawn before, small or large, same size or not.
// The one point-in-rectangle test every screen uses, with its two edge rules, and
// corners near the ends of the int range that must not wrap round.
TEST(Rect, ContainsUnderBothEdgeRulesWithoutOverflow)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    const struct {
        Rect r;
        int x, y;
        bool out, in;  // RightBottomOut, RightBottomIn
    } cases[] = {
        {{10, 20, 5, 5}, 10, 20, true, true},          // the top-left corner
        {{10, 20, 5, 5}, 14, 24, true, true},
        {{10, 20, 5, 5}, 15, 24, false, true},         // the right edge
        {{10, 20, 5, 5}, 14, 25, false, true},         // the bottom edge
        {{10, 20, 5, 5}, 16, 20, false, false},
        {{10, 20, 5, 5}, 9, 20, false, false},
        {{10, 20, 0, 5}, 10, 20, false, false},        // no width
        {{10, 20, 5, -3}, 10, 20, false, false},       // negative height
        {{kMax - 1, 0, kMax, 10}, kMax, 5, true, true},  // the far edge beyond the int range
        {{kMax - 1, 0, kMax, 10}, 0, 5, false, false},   // ... does not wrap round to the screen
        {{kMin, kMin, kMax, kMax}, -1, -1, false, true},  // -1 is its far edge
        {{kMin, kMin, kMax, kMax}, -2, -2, true, true},
        {{kMin, kMin, kMax, kMax}, 0, 0, false, false},
        {{0, 0, kMax, kMax}, kMax, kMax, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.r.contains(c.x, c.y), c.out) << c.r.x << "," << c.r.y << " " << c.x << "," << c.y;
        EXPECT_EQ(c.r.contains(c.x, c.y, RectEdges::RightBottomIn), c.in) << c.r.x << "," << c.r.y << " " << c.x;
    }
}

TEST(SurfaceStorageTest, ResizeGivesBlackAndCopiesKeepBytes)
{
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{3, 2}, Case{800, 600}, Case{200, 600}}) {
        Surface s(c.w, c.h);
        ASSERT_EQ(s.pixels.size(), static_cast<size_t>(Surface::strideFor(c.w)) * static_cast<size_t>(c.h));
        for (uint8_t v : s.pixels) ASSERT_EQ(v, 0);
        std::fill(s.pixels.begin(), s.pixels.end(), 0xA5);
        const Surface copy = s;
        EXPECT_EQ(copy.pixels, s.pixels);
        for (const Case next : {c, Case{c.w + 1, c.h}, Case{1, 1}}) {
            Surface t = copy;
            t.resize(next.w, next.h);
            ASSERT_EQ(t.pixels.size(), static_cast<size_t>(Surface::strideFor(next.w)) * static_cast<size_t>(next.h));
            for (uint8_t v : t.pixels) ASSERT_EQ(v, 0) << next.w << "x" << next.h;
        }
    }
}

// Clearing in place gives whole pages of a large block back rather than writing them;
// every byte must read zero all the same, the partial page at the end included, and
// the bytes past the cleared length stay as they were.
TEST(SurfaceStorageTest, ClearingInPlaceZeroesEveryByteSmallOrLarge)
{
    for (const size_t bytes : {size_t{100}, size_t{65536}, size_t{800 * 600 * 3}, size_t{200 * 600 * 3 + 5}}) {
        PixelBytes p(bytes + 7);
        std::fill(p.begin(), p.end(), uint8_t{0x5A});
        pixel_storage::zero(p.data(), bytes, p.capacity());
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0) << bytes << " at " << i;
        for (size_t i = bytes; i < p.size(); ++i) ASSERT_EQ(p[i], 0x5A) << bytes << " at " << i;
    }
}

// A block copy writes only the pages whose bytes change: the others are made read-only
// here, so a store into one of them ends the test. Chunks follow the destination's
// pages wherever the copy starts, and every byte ends as memcpy would leave it.
TEST(SurfaceStorageTest, ACopyWritesOnlyThePagesThatChange)
{
    const size_t page = 4096;
    if (sysconf(_SC_PAGESIZE) != static_cast<long>(page)) GTEST_SKIP() << "pages here are not 4 KB";
    struct Case {
        size_t offset, length;
        std::vector<size_t> changed;  // byte offsets into the copy that differ
    };
    const std::vector<Case> cases = {
        {0, 4 * page, {2 * page + 17}},                         // one page in the middle
        {0, 4 * page, {}},                                      // nothing changes
        {100, 3 * page + 50, {0, page - 100, 3 * page + 49}},   // the ragged first and last pages
        {0, 4 * page, {0, page, 2 * page, 4 * page - 1}},       // every page
    };
    for (const Case& c : cases) {
        const size_t mapped = 5 * page;
        auto* to = static_cast<uint8_t*>(mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(to, MAP_FAILED);
        for (size_t i = 0; i < mapped; ++i) to[i] = static_cast<uint8_t>(i * 7);
        std::vector<uint8_t> from(to + c.offset, to + c.offset + c.length);
        std::vector<bool> written(5, false);
        for (size_t at : c.changed) {
            from[at] ^= 0xFF;
            written[(c.offset + at) / page] = true;
        }
        std::vector<uint8_t> expected(to, to + mapped);
        std::copy(from.begin(), from.end(), expected.begin() + static_cast<long>(c.offset));
        for (size_t p = 0; p < 5; ++p)
            if (!written[p]) ASSERT_EQ(mprotect(to + p * page, page, PROT_READ), 0);
        pixel_storage::copyChangedPages(to + c.offset, from.data(), c.length);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), to)) << "offset " << c.offset;
        munmap(to, mapped);
    }
}

// A process that keeps its blocks clears by writing the pages in memory, which the next
// run mostly draws on again, instead of giving them back to be faulted in anew; the
// pages never touched stay out of memory either way. Every byte reads zero after.
TEST(SurfaceStorageTest, KeepingBlocksClearsTheDrawnPagesInPlace)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = 800 * 600 * 3;
    const auto resident = [page](const uint8_t* p) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
        unsigned char in = 0;
        return mincore(reinterpret_cast<void*>(at), page, &in) == 0 && (in & 1) != 0;
    };
    for (const size_t keep : {size_t{0}, size_t{4}}) {
        pixel_storage::keepReleased(keep);
        PixelBytes p(bytes);
        std::fill(p.begin(), p.begin() + bytes / 3, uint8_t{0x5A});  // drawn on
        p[bytes - 1] = 0x5A;                                          // in the partial last page
        pixel_storage::zero(p.data(), bytes, p.capacity());
        EXPECT_EQ(resident(p.data()), keep != 0) << "keeping " << keep;
        EXPECT_FALSE(resident(p.data() + bytes / 2)) << "keeping " << keep;
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0) << "keeping " << keep << " at " << i;
    }
    pixel_storage::keepReleased(0);
}

// Between two starts of the engine a process may give back only what pictures loaded
// since start-up grew the surfaces to; the others keep their pixels until start-up
// clears them.
TEST(SurfaceStorageTest, RestoringSizesGivesBackGrownPicturesOnly)
{
    Surfaces s;
    CreateSurfaces(s);
    FillRect(s.FrameSurface, Rect{0, 0, 10, 10}, 0xFFFFFF);
    s.SpriteSlots[1].image.resize(300, 700);
    s.PartsSheetSurface.resize(64, 64);
    RestoreSurfaceSizes(s);
    EXPECT_EQ(s.SpriteSlots[1].image.width, kSpriteSlotWidth);
    EXPECT_EQ(s.SpriteSlots[1].image.height, kSpriteSlotHeight);
    EXPECT_TRUE(std::all_of(s.SpriteSlots[1].image.pixels.begin(), s.SpriteSlots[1].image.pixels.end(),
                            [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(s.PartsSheetSurface.empty());
    EXPECT_EQ(s.FrameSurface.at(9, 9)[0], 0xFF);
    CreateSurfaces(s);
    EXPECT_EQ(s.FrameSurface.at(9, 9)[0], 0);
}

// An engine started again in the same process keeps its surfaces: start-up must give
// each its start-up size, all black, whatever the last run drew or resized.
TEST(SurfaceStorageTest, StartingAgainGivesEverySurfaceItsSizeInBlack)
{
    Surfaces s;
    CreateSurfaces(s);
    std::vector<std::pair<Surface*, Rect>> all;
    for (Surface* screen : {&s.BackgroundSurface, &s.LoadScratchSurface, &s.SceneSurface, &s.FrameSurface,
                            &s.OverlaySurface, &s.WipeMaskSurface, &s.NovelLayoutSurface, &s.PreviousFrameSurface,
                            &s.WorkSurface, &s.ChoiceSurface, &s.BlackSurface})
        all.push_back({screen, Rect{0, 0, kScreenWidth, kScreenHeight}});
    for (SpriteSlotSurfaces& slot : s.SpriteSlots) {
        all.push_back({&slot.image, Rect{0, 0, kSpriteSlotWidth, kSpriteSlotHeight}});
        all.push_back({&slot.mask, Rect{0, 0, kSpriteSlotWidth, kSpriteSlotHeight}});
    }
    for (auto& [surface, size] : all) FillRect(*surface, size, 0x3C5A7E);
    s.OverlaySurface.resize(40, 30);  // a loaded overlay takes its picture's size
    FillRect(s.OverlaySurface, Rect{0, 0, 40, 30}, 0xFFFFFF);
    s.PartsSheetSurface.resize(10, 10);
    CreateSurfaces(s);
    for (auto& [surface, size] : all) {
        ASSERT_EQ(surface->width, size.width);
        ASSERT_EQ(surface->height, size.height);
        ASSERT_EQ(surface->pixels.size(), static_cast<size_t>(surface->stride) * static_cast<size_t>(size.height));
        for (uint8_t v : surface->pixels) ASSERT_EQ(v, 0);
    }
    EXPECT_TRUE(s.PartsSheetSurface.empty());
}

// A process that keeps released blocks (a fuzzer restarting the engine) gets them
// back black, whatever was drawn on them, and only for a request of their own size.
TEST(SurfaceStorageTest, KeptBlocksComeBackBlack)
{
    pixel_storage::keepReleased(4);
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{200, 600}, std::pair{150, 150}}) {
        for (int round = 0; round < 3; ++round) {
            Surface s(w, h);
            for (uint8_t v : s.pixels) ASSERT_EQ(v, 0) << w << "x" << h << " round " << round;
            std::fill(s.pixels.begin(), s.pixels.end(), uint8_t{0xA5});
        }
    }
    Surface wide(800, 600), narrow(200, 600);
    for (uint8_t v : wide.pixels) ASSERT_EQ(v, 0);
    for (uint8_t v : narrow.pixels) ASSERT_EQ(v, 0);
    pixel_storage::keepReleased(0);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(VARNEL_TEST_ADDRESS_SANITIZER) && defined(__SANITIZE_ADDRESS__)
#define VARNEL_TEST_ADDRESS_SANITIZER 1
#endif

#ifdef VARNEL_TEST_ADDRESS_SANITIZER
// Large pictures stay under the address sanitizer's watch, kept for reuse or not: a
// store one byte past a screen-sized picture is reported, and so is a store through a
// pointer into a picture already given back.
TEST(SurfaceStorageDeathTest, LargePicturesAreGuardedKeptOrNot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const size_t keep : {size_t{0}, size_t{4}}) {
        pixel_storage::keepReleased(keep);
        EXPECT_DEATH(
            {
                { Surface before(800, 600); }  // kept: the next picture takes its block
                Surface s(800, 600);
                volatile uint8_t* p = s.pixels.data();
                p[s.pixels.size()] = 1;
            },
            "heap-buffer-overflow")
            << "keeping " << keep;
        EXPECT_DEATH(
            {
                volatile uint8_t* p = nullptr;
                {
                    Surface gone(800, 600);
                    p = gone.pixels.data();
                }
                p[100] = 1;
            },
            keep ? "use-after-poison" : "heap-use-after-free")
            << "keeping " << keep;
    }
    pixel_storage::keepReleased(0);
}
#endif

}  // namespace
}  // namespace varnel
