// Extreme values that scripts give to the system integers the engine uses as
// positions and speeds: each run must stay clean under the sanitizers, keep the value
// in the range that can be drawn or timed, and say so in one trace line.

#include <gtest/gtest.h>

#include <atomic>

#include "common/TestGame.h"
#include "common/TestJpeg.h"
#include "common/TestSurfaces.h"
#include "graphics/AnimationEntry.h"
#include "common/Trace.h"

using namespace varnel;
using namespace varnel::test;

namespace {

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
            .entry("vn_gra.vrl", "A_BG", packed(solid(800, 600, 0x404040)))
            .entry("vn_gra.vrl", "BAOI", packed(solid(40, 60, 0x0000C0)))
            .entry("vn_gra.vrl", "MAOI", packed(solid(40, 60, 0xFFFFFF)));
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

namespace {

using Bytes = std::vector<uint8_t>;

// An animation entry of 16 x 16 frames: a key frame and a partial one moved by (-5, -5),
// or, enlarged, two 8 x 6 half frames.
Bytes animationEntry(bool enlarged)
{
    AnimationEntry layout;
    layout.interval = 40;
    layout.frames.resize(2);
    if (enlarged) {
        layout.width = 8;
        layout.height = 6;
        return BuildAnimationEntry(layout, {jpegOf(8, 6, 200, 40, 40), jpegOf(8, 6, 40, 200, 40)}, {});
    }
    layout.frames[1].type = 1;
    layout.frames[1].x = -5;
    layout.frames[1].y = -5;
    return BuildAnimationEntry(layout, {jpegOf(16, 16, 200, 40, 40), jpegOf(16, 16, 40, 200, 40)}, {});
}

// Three key frames 2^31 ms apart.
Bytes slowEntry()
{
    AnimationEntry layout;
    layout.interval = 0x80000000u;
    layout.frames.resize(3);
    return BuildAnimationEntry(layout, {jpegOf(16, 16, 1, 2, 3), jpegOf(16, 16, 4, 5, 6), jpegOf(16, 16, 7, 8, 9)},
                               {});
}

struct HostileRun {
    int exitCode = -1;
    uint64_t engineTime = 0;
    std::string err;
};

// Runs `lines` after a background and before a closing text line, with the input given,
// on a game that has every picture, animation and effect the lines name.
HostileRun runHostile(const std::string& lines, const std::string& input)
{
    TestGame game;
    game.script("_config",
                "TITLE:t\nTXW_SIZE_X:700\nTXW_SIZE_Y:150\nTXW_OFS_X:50\nTXW_OFS_Y:440\n"
                "TX_OFS_X:20\nTX_OFS_Y:20\nTX_PITCH_X:11\nTX_PITCH_Y:28\nMOJI_MAX_X:50\nMOJI_MAX_Y:4\n")
        .script("main", "*gra A_BG,4\n" + lines + "\nあ\\\n")
        .script("effect", ":FAR\nS,10,2147483647,0,-2147483648,-2147483648\n:LONG\nF,2147483647\n")
        .entry("vn_gra.vrl", "A_BG", packed(solid(800, 600, 0x404040)))
        .entry("vn_gra.vrl", "BAOI", packed(solid(40, 60, 0x0000C0)))
        .entry("vn_gra.vrl", "B_BG", packed(solid(800, 600, 0x808080)))
        .entry("vn_gra.vrl", "OBJ", packed(solid(40, 120, 0xFFFFFF)))
        .entry("vn_anim.vrl", "WAVE", animationEntry(false))
        .entry("vn_gra.vrl", "TALL", packed(solid(800, 1200, 0x206020)))
        .entry("vn_anim.vrl", "SLOW", slowEntry())
        .entry("vn_anim2.vrl", "HALF", animationEntry(true));
    game.write();
    TraceOn trace;
    EngineHarness h(game.dir(), input);
    testing::internal::CaptureStderr();
    HostileRun r;
    r.exitCode = h.run();
    r.err = testing::internal::GetCapturedStderr();
    r.engineTime = h.platform->now();
    return r;
}

}  // namespace

// Script values at the 32-bit limits reach positions, distances and sizes: each line
// must run without any arithmetic overflowing (the sanitizers stop the test if one does)
// and the game must go on to its end.
TEST(HostileValues, ExtremeScriptLinesRunCleanAndEnd)
{
    struct Case {
        std::string lines;
        std::string trace;  // a part of the trace the line leaves; empty for none
    };
    const Case cases[] = {
        {"*anim WAVE,-2147483648,0,0", "anim x -2147483647 clamped to -100000"},
        {"*anim WAVE,2147483647,2147483647,0", "anim y 2147483647 clamped to 100000"},
        {"*animq HALF,2147483647,0,1", "animq x 2147483647 clamped to 100000"},
        {"*animq HALF,0,-2147483648,1", "animq y -2147483647 clamped to -100000"},
        {"*sprmv BAOI,-2147483648,0,5", ""},
        {"*sprmv BAOI,2147483647,-2147483648,5", ""},
        {"*ptset -2147483648,0,2147483647,10,0,0", "ptset field -2147483648 clamped to -100000"},
        {"*ptset 0,-2147483648,10,2147483647,2147483647,-2147483648", "ptset field 2147483647 clamped to 100000"},
        {"*effect FAR", ""},
    };
    for (const Case& c : cases) {
        const HostileRun r = runHostile(c.lines, "settle\nclick 400 300\nsettle\n");
        EXPECT_EQ(r.exitCode, 0) << c.lines << "\n" << r.err;
        EXPECT_EQ(r.err.find("did not close"), std::string::npos) << c.lines << "\n" << r.err;
        if (!c.trace.empty()) EXPECT_NE(r.err.find(c.trace), std::string::npos) << c.lines << "\n" << r.err;
    }
}

// Blocking runs that the values would make last for hours or days are kept to a
// minute a step with one trace line, and closing the window ends each of them at once:
// the input below ends after 200 ms, the driver then closes, and the engine must be
// gone long before any step of a minute has passed.
TEST(HostileValues, LongBlockingRunsAreClampedAndEndWhenTheWindowCloses)
{
    struct Case {
        std::string lines;
        std::string trace;
    };
    const Case cases[] = {
        {"*shake 1,2147483647,1", "shake amplitude 2147483647 clamped to 1920"},
        {"*shake 0,20,2147483647", "shake interval 2147483647 clamped to 60000"},
        {"*effect LONG", "effect step time 2147483647 clamped to 60000"},
        {"*obj_load 0,OBJ\n*obj_set 0,10,10,2147483647", "obj_ wait 2147483647 clamped to 60000"},
        {"*obj_load 0,OBJ\n*obj_fix 0,10,10,2147483647", "obj_ wait 2147483647 clamped to 60000"},
        {"*bg_anim 1048576,A_BG,B_BG,>0101", "bg_anim period 1048576 clamped to 2000"},
        // The period's reader stops growing at 2^30.
        {"*bg_anim 2147483647,A_BG,B_BG", "bg_anim period 1073741824 clamped to 3000"},
        {"*bg_anim OFS,2147483647,0,0,0", "bg_anim period 1073741824 clamped to 3000"},
        {"*efxanim NOFRAMES,2147483647", "efxanim interval 2147483647 clamped to 60000"},
        {"*scroll TALL,2,2147483647,0", "scroll interval 2147483647 clamped to 60000"},
        {"*anim SLOW,0,0,0", "animation interval 2147483648 clamped to 60000"},
        {"*direct BAOI,2147483647,0,0", "direct time 2147483647 clamped to 60000"},
    };
    for (const Case& c : cases) {
        const HostileRun r = runHostile(c.lines, "wait 200\n");
        EXPECT_EQ(r.exitCode, 0) << c.lines << "\n" << r.err;
        EXPECT_EQ(r.err.find("did not close"), std::string::npos) << c.lines << "\n" << r.err;
        EXPECT_NE(r.err.find(c.trace), std::string::npos) << c.lines << "\n" << r.err;
        EXPECT_LT(r.engineTime, 5000u) << c.lines;
    }
    // Left alone, a clamped shake ends by itself: two moves of a minute each.
    const HostileRun alone = runHostile("*shake 0,4,2147483647", "settle 200000\n");
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_GE(alone.engineTime, 120000u);
    EXPECT_LT(alone.engineTime, 125000u);
}

// The close that ends a shake of ten minutes is followed by the quit question; Cancel
// lets the script go on after the shake, OK ends the game.
TEST(HostileValues, TheQuestionAfterAClosedEffectDecides)
{
    for (const bool ok : {false, true}) {
        TestGame game;
        game.script("main", "*shake 0,20,60000\n!V001=5\nあ\\\n");
        game.write();
        EngineHarness h(game.dir(), std::string("wait 200\nanswer ") + (ok ? "ok" : "cancel") + "\nquit\nwait 500\n");
        testing::internal::CaptureStderr();
        EXPECT_EQ(h.run(), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ゲームを終了しますか？"), std::string::npos) << err;
        EXPECT_LT(h.platform->now(), 5000u) << ok;
        EXPECT_EQ(h.engine->state.vars.V[1], ok ? 0 : 5) << ok;
        EXPECT_EQ(h.engine->state.effects.shakeY, 0);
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
