#include "graphics/Scene.h"

#include <gtest/gtest.h>

#include <memory>

#include "SceneTestUtil.h"
#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "graphics/PackedPictureEncoder.h"
#include "graphics/PixelOps.h"
#include "graphics/Transition.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"

namespace varnel::test {
namespace {

using test::solid;
using test::packed;

// Colour bytes of a pixel as (r, g, b).
std::array<int, 3> rgb(const Surface& s, int x, int y)
{
    const uint8_t* p = s.at(x, y);
    return {p[2], p[1], p[0]};
}

// (s * 255) >> 8: what a fully opaque mask byte leaves of a sprite byte.
int opaque(int v)
{
    return (v * 255) >> 8;
}

class SceneTest : public ::testing::Test {
protected:
    // The game: a grey background, two sprites with masks (the first opaque only in its
    // left half), a side-by-side overlay, a composite sprite definition.
    void SetUp() override
    {
        if (!written) writeGame();
        engine = startSceneEngine(platform, settings, game.dir().string());
        platform.screen = Surface(800, 600);
        platform.presents = 0;
        platform.onPump = nullptr;
        platform.messages.clear();
    }

    void writeGame()
    {
        written = true;
        Surface chr1Mask(40, 60);
        FillRect(chr1Mask, Rect{0, 0, 20, 60}, packColour(255, 255, 255));
        Surface overlay(100, 40);
        FillRect(overlay, Rect{0, 0, 50, 40}, packColour(0, 200, 0));
        FillRect(overlay, Rect{50, 0, 50, 40}, packColour(255, 255, 255));
        game.script("main", "; scripts are given per test\n")
            .script("_sprset", "; composites\n:PAIR\nBCHR2,0,0\nBCHR2,100,10\n:END\n")
            .entry("vn_gra.vrl", "ABG1", packed(solid(800, 600, packColour(100, 100, 100))))
            .entry("vn_gra.vrl", "ABG2", packed(solid(800, 600, packColour(10, 20, 30))))
            .entry("vn_gra.vrl", "BCHR1", packed(solid(40, 60, packColour(200, 0, 0))))
            .entry("vn_gra.vrl", "MCHR1", packed(chr1Mask))
            .entry("vn_gra.vrl", "BCHR2", packed(solid(30, 50, packColour(0, 0, 220))))
            .entry("vn_gra.vrl", "MCHR2", packed(solid(30, 50, packColour(255, 255, 255))))
            .entry("vn_gra.vrl", "OVL1", packed(overlay));
        game.write();
    }

    // Runs script lines as the interpreter would, one call after the other.
    void run(const std::string& lines)
    {
        // Entries cannot be replaced, so every run gets a script of its own.
        const std::string name = "run" + std::to_string(++runs);
        game.script(name, lines);
        game.write();
        engine->state.archives.openDataArchives(game.dir().string());
        ASSERT_TRUE(loadScript(*engine, name, ScriptTarget::Main));
        for (int i = 0; i < 20; ++i) runScript(*engine);
    }

    EngineState& state() { return engine->state; }
    const Surface& scene() { return engine->state.surfaces.SceneSurface; }

    static inline TestGame game{"scene"};
    static inline bool written = false;
    static inline int runs = 0;
    ClockPlatform platform;
    MemorySettingsBackend settings;
    std::unique_ptr<Engine> engine;
};

TEST_F(SceneTest, LayersComposeInOrder)
{
    const int grey = 100, red = opaque(200), blue = opaque(220);
    const struct {
        const char* script;
        int x, y;
        std::array<int, 3> expected;
    } cases[] = {
        // Background alone.
        {"*gra ABG1,4", 10, 10, {grey, grey, grey}},
        // One sprite centred on S080 = 400: x from 380, opaque in its left 20 pixels.
        {"*gra ABG1,4\n*spr BCHR1", 385, 30, {red, 0, 0}},
        {"*gra ABG1,4\n*spr BCHR1", 410, 30, {grey, grey, grey}},
        {"*gra ABG1,4\n*spr BCHR1", 385, 60, {grey, grey, grey}},
        // Two sprites at S081 = 250 and S082 = 550.
        {"*gra ABG1,4\n*spr BCHR1,BCHR2", 235, 5, {red, 0, 0}},
        {"*gra ABG1,4\n*spr BCHR1,BCHR2", 550, 49, {0, 0, blue}},
        // Both at 400: position 1 is drawn last, or first with S024 = 1.
        {"*gra ABG1,4\n!S081=400\n!S082=400\n*spr BCHR1,BCHR2", 390, 10, {0, 0, blue}},
        {"*gra ABG1,4\n!S081=400\n!S082=400\n!S024=1\n*spr BCHR1,BCHR2", 390, 10, {red, 0, 0}},
        // A sprite by "gra " with a position letter: R while one is shown moves it right.
        {"*gra ABG1,4\n*gra BCHR2,4\n*gra BCHR1,4 R", 535, 10, {red, 0, 0}},
        // Overlay through its own mask over the sprites, and mixed half and half.
        {"*gra ABG1,4\n!S020=1\n*ovr OVL1,4,10,20", 30, 30, {0, opaque(200), 0}},
        {"*gra ABG1,4\n!S020=1\n!S023=128\n*ovr OVL1,4,10,20", 30, 30, {50, 150, 50}},
        {"*gra ABG1,4\n!S020=1\n!S023=128\n*ovr OVL1,4,10,20", 30, 61, {grey, grey, grey}},
        // A mixed overlay reaching past the scene's edges mixes only the part inside.
        {"*gra ABG1,4\n!S020=1\n!S023=128\n*ovr OVL1,4,760,580", 770, 590, {50, 150, 50}},
        {"*gra ABG1,4\n!S020=1\n!S023=128\n*ovr OVL1,4,-40,-30", 2, 2, {50, 150, 50}},
        // Overlay order 0 draws it under the sprite.
        {"*gra ABG1,4\n!S020=0\n!S021=380\n!S022=0\n*ovr OVL1,4\n*spr BCHR1", 385, 5, {red, 0, 0}},
        // Plain colours: S f g 0 is red 240, green 255, blue 0.
        {"*gra Sfg0,4", 700, 500, {240, 255, 0}},
        {"*bg s1a9,4", 0, 0, {16, 160, 144}},
        // Composite: two parts of BCHR2 at (x, y) and (x + 100, y + 10).
        {"*gra ABG1,4\n*spr #PAIR", 410, 5, {0, 0, blue}},
        {"*gra ABG1,4\n*spr #PAIR", 510, 15, {0, 0, blue}},
        {"*gra ABG1,4\n*spr #PAIR", 510, 5, {grey, grey, grey}},
        // Colour filters: darken by 8 halves, grey averages.
        {"!S011=1\n!S013=8\n*gra ABG2,4", 5, 5, {5, 10, 15}},
        {"!S011=3\n*gra ABG2,4", 5, 5, {20, 20, 20}},
    };
    for (const auto& c : cases) {
        SetUp();
        run(c.script);
        EXPECT_EQ(rgb(scene(), c.x, c.y), c.expected) << c.script;
        EXPECT_TRUE(samePixels(platform.screen, state().surfaces.FrameSurface)) << c.script;
        EXPECT_FALSE(state().modalBusy) << c.script;
    }
}

TEST_F(SceneTest, MissingPictureLeavesTheSceneAlone)
{
    run("*gra ABG1,4\n*spr BCHR1\n*gra ANOPE,4\n*ovr NOPE,4");
    const Surface before = scene();
    const int presents = platform.presents;
    run("*gra ANOPE,4");
    EXPECT_TRUE(samePixels(scene(), before));
    EXPECT_EQ(platform.presents, presents);
    EXPECT_EQ(std::string(state().scene.backgroundName.data()), "ANOPE");
    EXPECT_EQ(state().scene.spriteCount, 1) << "the sprites stay";
}

TEST_F(SceneTest, RememberedNamesKeepToTheirFields)
{
    // Names longer than the saved fields are cut to what fits (29 and 59 bytes).
    const std::string longName = "A" + std::string(40, 'X');
    run("*gra " + longName + ",4\n*spr B" + std::string(30, 'Y') + ",B" + std::string(30, 'Z') + ",0");
    EXPECT_EQ(std::string(state().scene.backgroundName.data()), longName.substr(0, 29));
    EXPECT_EQ(std::string(state().scene.spriteList.data()).size(), 59u);
    EXPECT_EQ(state().scene.spriteCount, 2);
    run("*bg ABG2,4");
    EXPECT_EQ(std::string(state().scene.backgroundName.data()), "ABG2");
}

TEST_F(SceneTest, SpriteCommandFields)
{
    const struct {
        const char* first;
        const char* second;
        int transition, count;
        const char* list;
    } cases[] = {
        {"a,b", nullptr, 1, 2, "A,B"}, {"a,b,12", nullptr, 12, 2, "A,B"},
        {"a,", nullptr, 1, 2, "A,"},   {"a,b", "-,c", 1, 2, "A,C"},
        {"a,b", "", 0, 0, ""},         {"a,b,c,d,e,", nullptr, 1, 5, "A,B,C,D,E"},
        {",,", nullptr, 0, 0, ""},     {"9", nullptr, 9, 0, ""},
    };
    for (const auto& c : cases) {
        SetUp();
        int t = SpriteCommand(*engine, c.first);
        if (c.second) t = SpriteCommand(*engine, c.second);
        EXPECT_EQ(t, c.transition) << c.first;
        EXPECT_EQ(state().scene.spriteCount, c.count) << c.first;
        EXPECT_EQ(std::string(state().scene.spriteList.data()), c.list) << c.first;
    }
}

TEST_F(SceneTest, SixSpritesReuseTheCacheCyclically)
{
    SpriteCommand(*engine, "P1,P2,P3");
    SpriteCommand(*engine, "P4,P5,P6");
    const std::array<std::string, 5> expected{"P6", "P2", "P3", "P4", "P5"};
    EXPECT_EQ(state().scene.cacheNames, expected);
    EXPECT_EQ(state().scene.nextCacheSlot, 1);
    EXPECT_EQ(state().scene.positionSlots[0], 3);
    EXPECT_EQ(state().scene.positionSlots[2], 0);
}

TEST_F(SceneTest, DeferredBackgroundComesWithTheSpriteTransition)
{
    run("*gra ABG2,4");
    const int presents = platform.presents;
    run("*grb ABG1\n*spr BCHR1,4");
    EXPECT_EQ(platform.presents, presents + 1) << "one transition for both";
    EXPECT_EQ(rgb(platform.screen, 385, 30), (std::array<int, 3>{opaque(200), 0, 0}));
    EXPECT_EQ(rgb(platform.screen, 10, 10), (std::array<int, 3>{100, 100, 100}));
    EXPECT_TRUE(state().scene.deferredUpdate);
}

TEST_F(SceneTest, ClickDuringGraEndsItsPassAndSetsS019)
{
    run("*gra ABG2,4");
    bool clicked = false;
    const uint32_t at = platform.now + 50;
    platform.onPump = [&] {
        if (!clicked && platform.now >= at) {
            clicked = true;
            engine->onMouseDown(MouseButton::Left, 1, 1);
        }
    };
    run("*gra ABG1,8\n!V001=1");
    EXPECT_TRUE(clicked);
    EXPECT_EQ(state().vars.S[kSClickInterrupted], 1);
    EXPECT_EQ(state().interruptRequest, 0);
    EXPECT_TRUE(samePixels(platform.screen, state().surfaces.FrameSurface));
}

TEST_F(SceneTest, CloseDuringGraAsksTheQuitQuestion)
{
    run("*gra ABG2,4");
    platform.answer = true;
    bool asked = false;
    platform.onPump = [&] {
        if (!asked) {
            asked = true;
            EXPECT_FALSE(engine->onCloseQuery()) << "refused while the transition runs";
        }
    };
    run("*gra ABG1,8");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0], "ゲームを終了しますか？");
    EXPECT_TRUE(state().quitRequested);
}

TEST_F(SceneTest, WipeSetRemembersTheOverlayNameAndLoadsTheMask)
{
    run("*wipeset ABG2");
    EXPECT_EQ(std::string(state().scene.overlayName.data()), "ABG2");
    EXPECT_EQ(rgb(state().surfaces.WipeMaskSurface, 3, 3), (std::array<int, 3>{10, 20, 30}));
}

TEST_F(SceneTest, PartsGoStraightToTheScreenAndFixKeepsThem)
{
    run("*gra ABG1,4\n*partsload BCHR1\n*ptset 0,0,10,10,100,200");
    EXPECT_EQ(rgb(platform.screen, 105, 205), (std::array<int, 3>{200, 0, 0}));
    EXPECT_EQ(rgb(state().surfaces.FrameSurface, 105, 205), (std::array<int, 3>{100, 100, 100}));
    run("*fix");
    EXPECT_EQ(rgb(state().surfaces.FrameSurface, 105, 205), (std::array<int, 3>{200, 0, 0}));
    EXPECT_EQ(rgb(scene(), 105, 205), (std::array<int, 3>{200, 0, 0}));
}

}  // namespace
}  // namespace varnel::test
