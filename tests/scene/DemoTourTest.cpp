// The demo's transition tour played headless from start to end, with the demo's own
// pictures packed the way the content tool packs them.

#include <gtest/gtest.h>

#include <filesystem>

#include "SceneTestUtil.h"
#include "common/TestGame.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PngFile.h"

namespace varnel::test {
namespace {

TEST(DemoTour, PlaysEveryTransitionToTheEnd)
{
    const std::filesystem::path demo = std::filesystem::path(VARNEL_SOURCE_DIR) / "demo";
    TestGame game("tour");
    game.script("_config", readFile(demo / "scripts" / "_config.txt"))
        .script("main", readFile(demo / "scripts" / "transitions.txt"));
    for (const char* name : {"ATITLE", "A_PARK", "A_NIGHT", "BAOI", "MAOI", "BREN", "MREN", "WIPE1"}) {
        Surface picture;
        const DecodeStatus status = readPng((demo / "pictures" / (std::string(name) + ".png")).string(), picture);
        ASSERT_TRUE(status.ok()) << name << ": " << status.error;
        auto bytes = EncodePackedPictureSmallest(picture);
        ASSERT_TRUE(bytes.has_value()) << name;
        game.entry("vn_gra.vrl", name, *bytes);
    }
    game.write();

    EngineHarness h(game.dir(), "settle 120000\n");
    h.run();
    const EngineState& s = h.engine->state;
    EXPECT_EQ(std::string(s.scene.backgroundName.data()), "S000");
    EXPECT_EQ(std::string(s.scene.overlayName.data()), "WIPE1");
    EXPECT_EQ(s.scene.spriteCount, 0);
    EXPECT_EQ(s.vars.S[16], 0) << "the speed index lasts one transition";
    EXPECT_GE(s.scene.spriteShowCounter, 23u);
    // The last transition brought a black frame.
    EXPECT_TRUE(samePixels(h.platform->screen(), Surface(800, 600)));
    // Both characters went through the cache.
    int found = 0;
    for (const auto& name : s.scene.cacheNames) found += name == "BAOI" || name == "BREN";
    EXPECT_EQ(found, 2);
}

}  // namespace
}  // namespace varnel::test
