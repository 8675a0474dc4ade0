// Extreme values that scripts give to the system integers the engine uses as
// positions and speeds: each run must stay clean under the sanitizers, keep the value
// in the range that can be drawn or timed, and say so in one trace line.

#include <gtest/gtest.h>

#include <atomic>

#include "common/TestGame.h"
#include "graphics/Canvas.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/Trace.h"

using namespace varnel;
using namespace varnel::test;

namespace {

std::vector<uint8_t> packedSolid(int w, int h, uint32_t colour)
{
    Surface s(w, h);
    FillRect(s, Rect{0, 0, w, h}, colour);
    return *EncodePackedPictureSmallest(s);
}

struct TraceOn {
    TraceOn() { g_traceEnabled = true; }
    ~TraceOn() { g_traceEnabled = false; }
};

}  // namespace

TEST(HostileValues, SystemIntegersFromScriptsAreClampedAndTraced)
{
    struct Case {
        std::string lines;  // the script between a background and a closing text line
        int index;          // the system integer to look at afterwards
        int32_t expected;
        std::string trace;  // the message part of the trace line
    };
    const Case cases[] = {
        {"!S026=2147483647\nあ\\\nい\\", 26, 1000, "S026 2147483647 clamped to 1000"},
        {"!S026=-2147483648\nあ\\", 26, 0, "S026 -2147483648 clamped to 0"},
        {"!S027=99999\nあ\\", 27, 1000, "S027 99999 clamped to 1000"},
        {"!S080=-2147483648\n*spr BAOI,0\nあ\\", 80, -100000, "S080 -2147483648 clamped to -100000"},
        {"!S080=2147483647\n*spr BAOI,0\nあ\\", 80, 100000, "S080 2147483647 clamped to 100000"},
        {"!S090=2147483647\n*spr BAOI,0\nあ\\", 90, 100000, "S090 2147483647 clamped to 100000"},
        {"!S081=-2147483647\n!S082=2147483647\n*spr BAOI,BAOI,0\nあ\\", 82, 100000,
         "S082 2147483647 clamped to 100000"},
        {"!S021=2147483647\n!S022=-2147483648\n!S023=5\n*spr BAOI,0\nあ\\", 22, -100000,
         "S022 -2147483648 clamped to -100000"},
        {"!S032=2147483647\nあ\\", 32, 100000, "S032 2147483647 clamped to 100000"},
        // Arithmetic that overflows on the way is the expression's own business; the
        // stored result is clamped all the same.
        {"!S080=2147483647+1\n*spr BAOI,0\nあ\\", 80, -100000, "clamped to -100000"},
        // Positions given in a scene command's own fields.
        {"*ovr BAOI,0,2147483647,-2147483648\nあ\\", 21, 100000, "ovr x 2147483647 clamped to 100000"},
        {"*ovr BAOI,0,5,-2147483648\nあ\\", 22, -100000, "ovr y -2147483647 clamped to -100000"},
        // A picture held by "direct" for 2^31 ms would stop the game for weeks.
        {"*direct BAOI,2147483647,-2147483648,0\nあ\\", 26, 0, "direct time 2147483647 clamped to 60000"},
    };
    for (const Case& c : cases) {
        TestGame game;
        game.script("_config",
                    "TITLE:t\nTXW_SIZE_X:700\nTXW_SIZE_Y:150\nTXW_OFS_X:50\nTXW_OFS_Y:440\n"
                    "TX_OFS_X:20\nTX_OFS_Y:20\nTX_PITCH_X:11\nTX_PITCH_Y:28\nMOJI_MAX_X:50\nMOJI_MAX_Y:4\n")
            .script("main", "*gra A_BG,4\n" + c.lines + "\n")
            .entry("vn_gra.vrl", "A_BG", packedSolid(800, 600, 0x404040))
            .entry("vn_gra.vrl", "BAOI", packedSolid(40, 60, 0x0000C0))
            .entry("vn_gra.vrl", "MAOI", packedSolid(40, 60, 0xFFFFFF));
        game.write();
        TraceOn trace;
        EngineHarness h(game.dir(), "settle\nclick 400 300\nsettle\nclick 400 300\nsettle\n");
        testing::internal::CaptureStderr();
        EXPECT_EQ(h.run(), 0) << c.lines;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(h.engine->state.vars.S[static_cast<size_t>(c.index)], c.expected) << c.lines;
        EXPECT_NE(err.find(c.trace), std::string::npos) << c.lines << "\n" << err;
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_HAVE_ALLOCATION_HOOKS 1
#endif
#endif
#if !defined(VARNEL_HAVE_ALLOCATION_HOOKS) && defined(__SANITIZE_ADDRESS__)
#define VARNEL_HAVE_ALLOCATION_HOOKS 1
#endif

#ifdef VARNEL_HAVE_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>

namespace {

// The largest single allocation made while `watching` is set.
std::atomic<bool> watching{false};
std::atomic<size_t> largestAllocation{0};

void onAllocation(const volatile void*, size_t size)
{
    if (!watching.load(std::memory_order_relaxed)) return;
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
}

void onFree(const volatile void*) {}

}  // namespace

TEST(HostileValues, ALongHeadlessSleepMixesThroughASmallBuffer)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
    ASSERT_TRUE(installed);
    HeadlessOptions options;
    options.haveInput = true;
    HeadlessPlatform platform(std::move(options));
    if (!platform.soundDevice()) GTEST_SKIP() << "OpenAL Soft without loopback support";
    // Half a minute of mix is 5 MB in one piece; a wait of hours would be gigabytes.
    largestAllocation = 0;
    watching = true;
    platform.sleep(30000);
    watching = false;
    EXPECT_EQ(platform.now(), 30000u);
    EXPECT_LT(largestAllocation.load(), size_t{1} << 20);
}
#endif
