// The inline tag "[clrb ...]" does exactly what the command "*clrb ..." does, for every
// argument form: the same sprites cleared, the same transition, the same picture.

#include <gtest/gtest.h>

#include "common/TestGame.h"
#include "common/TestSurfaces.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Everything compared between the command run and the tag run: sprite names by position, sprite
// count and list, the fake clock at the end, and the screen bytes.
struct Outcome {
    std::vector<std::string> sprites;
    int spriteCount = 0;
    std::string spriteList;
    uint64_t time = 0;
    std::vector<uint8_t> screen;
};

// Builds a fresh game whose config sets the message window layout, adds a grey background and four
// solid 60 by 200 images, runs main headless until it settles and captures the outcome.
Outcome runMain(const std::string& main)
{
    TestGame game;
    game.script("_config",
                "TITLE:t\nTXW_SIZE_X:700\nTXW_SIZE_Y:150\nTXW_OFS_X:50\nTXW_OFS_Y:440\n"
                "TX_OFS_X:20\nTX_OFS_Y:20\nTX_PITCH_X:11\nTX_PITCH_Y:28\nMOJI_MAX_X:50\nMOJI_MAX_Y:4\n")
        .script("main", main)
        .entry("vn_gra.vrl", "A_BG", packed(solid(800, 600, 0x404040)))
        .entry("vn_gra.vrl", "BAOI", packed(solid(60, 200, 0x0000C0)))
        .entry("vn_gra.vrl", "MAOI", packed(solid(60, 200, 0xFFFFFF)))
        .entry("vn_gra.vrl", "BREN", packed(solid(60, 200, 0x00C000)))
        .entry("vn_gra.vrl", "MREN", packed(solid(60, 200, 0xFFFFFF)));
    game.write();
    EngineHarness h(game.dir(), "settle\n");
    // Engine output on stderr is captured and dropped so the loop of runs does not flood the test
    // log.
    testing::internal::CaptureStderr();
    h.run();
    testing::internal::GetCapturedStderr();
    Outcome o;
    const SceneState& sc = h.engine->state.scene;
    for (const auto& name : sc.positionNames) o.sprites.push_back(name);
    o.spriteCount = sc.spriteCount;
    o.spriteList = sc.spriteList.data();
    // The clock reading after settling reflects how long the transition took, so equal times mean
    // the same transition.
    o.time = h.platform->now();
    o.screen.assign(h.platform->screen().pixels.begin(), h.platform->screen().pixels.end());
    return o;
}

}  // namespace

TEST(ClrbTag, SameAsTheCommandForEveryArgumentForm)
{
    // Empty, a side in either case, numbers, a number with a side, zero and "x".
    const char* arguments[] = {"", "L", "R", "l", "r", "12", "4L", "4R", "0", "x"};
    for (const char* argument : arguments) {
        const std::string a = argument;
        const std::string head = "*gra A_BG,4\n*spr BAOI,BREN,4\n";
        // Both scripts show the same background and sprites and then the text あい; only the way
        // clrb is written differs.
        const Outcome command = runMain(head + "*clrb " + a + "\nあい\\\n");
        const Outcome tag = runMain(head + "[clrb " + a + "]あい\\\n");
        EXPECT_EQ(tag.sprites, command.sprites) << "[clrb " << a << "]";
        EXPECT_EQ(tag.spriteCount, command.spriteCount) << a;
        EXPECT_EQ(tag.spriteList, command.spriteList) << a;
        EXPECT_EQ(tag.time, command.time) << "the same transition: " << a;
        EXPECT_TRUE(tag.screen == command.screen) << a;
    }
    // The left one only: the right sprite stays.
    const Outcome left = runMain("*gra A_BG,4\n*spr BAOI,BREN,4\nあ[clrb L]い\\\n");
    // The tag mid-line clears position 0 and leaves position 1 holding BREN.
    EXPECT_EQ(left.sprites[0], "");
    EXPECT_EQ(left.sprites[1], "BREN");
}
