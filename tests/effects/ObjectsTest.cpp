// Objects drawn over the frame on the screen, into FrameSurface and into the back buffer.

#include "EffectsFixture.h"
#include "graphics/BackgroundAnimation.h"
#include "graphics/PixelOps.h"

namespace varnel::test {
namespace {

// Gives each test a 10 x 8 object picture (top half colour, bottom half mask) and an opaque scene
// ABG whose red byte is 10, the value every "scene kept" check compares against.
class ObjectsTest : public EffectsFixture {
protected:
    void SetUp() override
    {
        // 10 x 4 object: red image over a fully opaque mask (10 x 8 stacked).
        Surface object(10, 8);
        FillRect(object, Rect{0, 0, 10, 4}, packColour(255, 0, 0));
        FillRect(object, Rect{0, 4, 10, 4}, packColour(255, 255, 255));
        game.entry("vn_gra.vrl", "OBJ", packed(object))
            .entry("vn_gra.vrl", "ABG", packed(solid(800, 600, packColour(10, 20, 30))));
        start();
        run("*gra ABG,4");
    }
};

// The object lands at x 100..109 and y 50..53, and obj_set's fourth field is a wait that advances
// the platform clock by exactly that many milliseconds.
TEST_F(ObjectsTest, SetBlendsWholeGroupsOnTheScreenAndPacesTheStep)
{
    run("*obj_load 2,OBJ");
    const uint32_t begin = platform.now;
    run("*obj_set 2,100,50,33");
    EXPECT_EQ(platform.now - begin, 33u);
    // 3 groups of 8 bytes per row: 8 pixels blended, (255 * 255) >> 8 = 254 red; the
    // last 6 bytes keep the scene.
    const struct {
        int x, y, red;
    } cases[] = {{100, 50, 254}, {107, 53, 254}, {108, 50, 10}, {109, 53, 10}, {100, 54, 10}, {99, 50, 10}};
    for (const auto& c : cases) EXPECT_EQ(platform.screen.at(c.x, c.y)[2], c.red) << c.x << "," << c.y;
    EXPECT_EQ(state().surfaces.FrameSurface.at(100, 50)[2], 10) << "set leaves FrameSurface alone";
    // Any letter case selects the subcommand.
    run("*obj_SET 2,300,60");
    EXPECT_EQ(platform.screen.at(300, 60)[2], 254);
    // The next screen update rebuilds the frame: the objects are gone.
    run("*gra ABG,4");
    EXPECT_TRUE(samePixels(platform.screen, state().surfaces.FrameSurface));
    EXPECT_EQ(platform.screen.at(100, 50)[2], 10);
}

TEST_F(ObjectsTest, FixKeepsTheObjectInTheFrameUntilTheNextUpdate)
{
    // obj_fix draws into FrameSurface as well as onto the screen, unlike obj_set.
    run("*obj_load 0,OBJ\n*obj_fix 0,200,100");
    EXPECT_EQ(state().surfaces.FrameSurface.at(200, 100)[2], 254);
    EXPECT_EQ(platform.screen.at(200, 100)[2], 254);
    run("*obj_era 0,200,100");
    EXPECT_EQ(platform.screen.at(200, 100)[2], 254) << "erasing shows the frame, which holds the fixed object";
    run("*gra ABG,4");
    // Only a new screen update rebuilds FrameSurface and drops the fixed object.
    EXPECT_EQ(state().surfaces.FrameSurface.at(200, 100)[2], 10);
}

TEST_F(ObjectsTest, EraseShowsTheFrameWhereTheObjectWas)
{
    // Erasing copies FrameSurface back over the object's place, so the whole screen matches the
    // frame again.
    run("*obj_load 1,OBJ\n*obj_set 1,20,30\n*obj_era 1,20,30");
    EXPECT_EQ(platform.screen.at(20, 30)[2], 10);
    EXPECT_TRUE(samePixels(platform.screen, state().surfaces.FrameSurface));
}

TEST_F(ObjectsTest, BackBufferComposesBeforeShowing)
{
    // The two copies are composed in the back buffer, at x 10 and 30.
    run("*obj_load 3,OBJ\n*obj_b_make\n*obj_b_reset\n*obj_b_set 3,10,10\n*obj_b_set 3,30,10");
    EXPECT_EQ(platform.screen.at(10, 10)[2], 10) << "nothing reaches the screen before b_show";
    run("*obj_b_show");
    EXPECT_EQ(platform.screen.at(10, 10)[2], 254);
    EXPECT_EQ(platform.screen.at(30, 10)[2], 254);
    // The first copy covers x 10..19, but only 10..17 are blended, so x 18 keeps the scene.
    EXPECT_EQ(platform.screen.at(18, 10)[2], 10);
    // After obj_b_end there is no back buffer, so the later show and set only need to leave the
    // script running.
    run("*obj_b_end\n*obj_b_show\n*obj_b_set 3,500,500");
    EXPECT_FALSE(state().objects.backBufferExists);
}

TEST_F(ObjectsTest, BadEntriesAndUnknownSubcommandsAreIgnored)
{
    const int presents = platform.presents;
    testing::internal::CaptureStderr();
    // Indices 32 and -1 are out of range, as are 40, 99 and 77, obj_move lacks fields, and entry 5
    // was never loaded; the final !V001=1 proves the script ran past all of them.
    run("*obj_load 32,OBJ\n*obj_load -1,OBJ\n*obj_set 40,1,1\n*obj_del 99\n*obj_b_set 77,1,1\n*obj_move 1\n"
        "*obj_set 5,1,1\n*obj_del 5\n!V001=1");
    testing::internal::GetCapturedStderr();
    // None of these commands presents a frame.
    EXPECT_EQ(platform.presents, presents);
    EXPECT_EQ(state().vars.V[1], 1);
    for (const ObjectEntry& entry : state().objects.entries) EXPECT_FALSE(entry.loaded);
    // A missing picture leaves a new entry empty: drawing it shows nothing.
    run("*obj_load 4,NOPE\n*obj_set 4,1,1");
    EXPECT_TRUE(state().objects.entries[4].loaded);
    EXPECT_EQ(state().objects.entries[4].save.width, 0);
    // An unloaded entry's WAIT is still waited.
    const uint32_t begin = platform.now;
    // Entry 6 was never loaded, yet its wait of 20 still moves the clock by 20.
    run("*obj_set 6,1,1,20");
    EXPECT_EQ(platform.now - begin, 20u);
}

// Background animation.
class BackgroundAnimationTest : public EffectsFixture {
protected:
    // Frames AF0..AF2 are solid with red 50, 100 and 150. The window geometry is set directly to
    // the area the window test paints, and the starting frame has red 0, so shownFrame gives -1
    // and cannot be taken for an animation frame.
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            game.entry("vn_gra.vrl", "AF" + std::to_string(i),
                       packed(solid(800, 600, packColour(static_cast<uint8_t>(50 * (i + 1)), 0, 0))));
        start();
        EngineState& s = state();
        s.definition.txwOfsX = 20;
        s.definition.txwOfsY = 420;
        s.definition.txwSizeX = 760;
        s.definition.txwSizeY = 170;
        showFrame(solid(800, 600, packColour(0, 0, 99)));
    }

    // The red byte of the screen's top left corner names the frame shown (50, 100, 150).
    int shownFrame() { return platform.screen.at(0, 0)[2] / 50 - 1; }

    // Steps passes 1..passes and records a frame only when the step presented one. The result
    // therefore lists frames actually shown, not passes.
    std::vector<int> stepPasses(int passes)
    {
        std::vector<int> shown;
        for (int pass = 1; pass <= passes; ++pass) {
            const int presents = platform.presents;
            StepBackgroundAnimation(*engine, pass);
            if (platform.presents != presents) shown.push_back(shownFrame());
        }
        return shown;
    }
};

TEST_F(BackgroundAnimationTest, LoopsItsFramesOnceEveryPeriodOfPasses)
{
    run("*bg_anim 2,AF0,AF1,AF2");
    EXPECT_EQ(state().backgroundAnimation.runningFrameCount, 3);
    // With period 2, twelve passes present six times, once every second pass, cycling 1, 2, 0 from
    // the frame after the first.
    EXPECT_EQ(stepPasses(12), (std::vector<int>{1, 2, 0, 1, 2, 0}));
    run("*bg_anim 1,AF0,AF1,AF2,#0102");
    // With period 1 and sequence #0102 (0,1,0,2), each pass shows the next sequence entry,
    // starting after position 0.
    EXPECT_EQ(stepPasses(8), (std::vector<int>{1, 0, 2, 0, 1, 0, 2, 0}));
}

TEST_F(BackgroundAnimationTest, SequenceLettersCountFromTen)
{
    std::string names;
    for (int i = 0; i < 11; ++i) names += ",AF" + std::to_string(i % 3);
    // The eleven names repeat AF0, AF1, AF2, and #0A gives the sequence 0 then 10, because A
    // stands for ten.
    run("*bg_anim 1" + names + ",#0A");
    EXPECT_EQ(state().backgroundAnimation.sequenceLength, 2);
    EXPECT_EQ(state().backgroundAnimation.sequence[1], 10);
    StepBackgroundAnimation(*engine, 1);
    EXPECT_EQ(state().backgroundAnimation.currentFrame, 10);
    // 10 % 3 = 1, so frame 10 is AF1, with red 100 and shownFrame 1.
    EXPECT_EQ(shownFrame(), 1);  // frame 10 is AF1
}

TEST_F(BackgroundAnimationTest, PlayOnceShowsEachFramePeriodTimes30ms)
{
    sampleAt({10, 70, 130});
    const uint32_t begin = platform.now;
    // With >210 the frames play once in the order 2, 1, 0. Period 2 gives 2 * 30 = 60 ms a frame
    // and 180 ms for three, so the samples at 10, 70 and 130 ms fall one in each slot.
    run("*bg_anim 2,AF0,AF1,AF2,>210");
    EXPECT_EQ(platform.now - begin, 180u);
    EXPECT_EQ(samples[0], frameHash(solid(800, 600, packColour(150, 0, 0))));
    EXPECT_EQ(samples[1], frameHash(solid(800, 600, packColour(100, 0, 0))));
    EXPECT_EQ(samples[2], frameHash(solid(800, 600, packColour(50, 0, 0))));
    EXPECT_EQ(state().backgroundAnimation.runningFrameCount, 0);
    // Once played, nothing runs, so later steps present nothing.
    EXPECT_TRUE(stepPasses(4).empty());
}

TEST_F(BackgroundAnimationTest, TheWindowAndItsTextStayInEveryFrame)
{
    run("*bg_anim 1,AF0,AF1,AF2");
    EngineState& s = state();
    s.messageWindow.open = true;
    // Stand-ins for the window and a typed character in FrameSurface.
    Surface& frame = s.surfaces.FrameSurface;
    FillRect(frame, Rect{20, 420, 760, 170}, packColour(0, 0, 64));
    FillRect(frame, Rect{44, 460, 24, 28}, packColour(255, 255, 255));
    for (int pass = 1; pass <= 6; ++pass) {
        StepBackgroundAnimation(*engine, pass);
        // Another character typed between the steps.
        FillRect(frame, Rect{68 + pass * 24, 460, 20, 28}, packColour(255, 255, 255));
        Surface windowShown(760, 170), windowFrame(760, 170);
        CopyRect(windowShown, 0, 0, platform.screen, Rect{20, 420, 760, 170});
        CopyRect(windowFrame, 0, 0, frame, Rect{20, 420, 760, 170});
        FillRect(windowFrame, Rect{48 + pass * 24, 40, 20, 28}, packColour(0, 0, 64));
        EXPECT_TRUE(samePixels(windowShown, windowFrame)) << pass;
        // The first character's blue byte stays 255 on every pass.
        EXPECT_EQ(platform.screen.at(44, 460)[0], 255) << pass;
        // With period 1, pass p shows frame p % 3, so pass 3 is back at AF0.
        EXPECT_EQ(shownFrame(), pass % 3) << pass;
    }
}

TEST_F(BackgroundAnimationTest, EndKeepsTheFrameOnShowAsTheBackground)
{
    state().vars.S[0] = 0;
    run("*bg_anim 1,AF0,AF1,AF2");
    // While it runs only the quit button of the bar stays usable.
    EXPECT_TRUE(state().menus.quitButton);
    EXPECT_FALSE(state().menus.configButton);
    EXPECT_FALSE(state().menus.loadButton);
    // Period 1: pass 1 shows frame 1, pass 2 frame 2 (red 150).
    stepPasses(2);  // frame 2 shows
    run("*bg_anim END");
    EngineState& s = state();
    EXPECT_EQ(s.backgroundAnimation.runningFrameCount, 0);
    // Red 150 is AF2, so END copied the frame on show into the background and scene surfaces and
    // kept its name.
    EXPECT_EQ(s.surfaces.BackgroundSurface.at(400, 100)[2], 150);
    EXPECT_EQ(s.surfaces.SceneSurface.at(400, 100)[2], 150);
    EXPECT_EQ(std::string(s.scene.backgroundName.data()), "AF2");
    EXPECT_EQ(platform.screen.at(400, 100)[2], 150);
    EXPECT_TRUE(state().menus.configButton);
    EXPECT_TRUE(state().menus.loadButton);
}

TEST_F(BackgroundAnimationTest, OffsetFramesBlendThePictureWithItselfMoved)
{
    const Surface base = newTestFrame();
    showFrame(base);
    run("*bg_anim OFS,1,0,10,0,128,0,5");
    const auto& frames = state().backgroundAnimation.frames;
    // Frame 0: the picture moved right by 10, its left strip kept.
    Surface moved = base;
    // Copying the picture over itself shifted by 10 leaves columns 0..9 as they were.
    CopyRect(moved, 10, 0, base, Rect{0, 0, 800, 600});
    EXPECT_TRUE(samePixels(frames[0].picture, moved));
    // Frame 1: rows r < 595 = (row r + 5) * 128 + (row r) * 128, >> 8; the last rows the moved copy.
    const Surface blended = mapped(base, [&](int x, int y, int c, int v) {
        // The last five rows, 595..599, have no row y + 5, so they take the moved copy.
        if (y + 5 >= 600) return static_cast<int>(base.at(x, y - 5)[c]);
        return (base.at(x, y + 5)[c] * 128 + v * 128) >> 8;
    });
    EXPECT_TRUE(samePixels(frames[1].picture, blended));
    EXPECT_EQ(state().backgroundAnimation.runningFrameCount, 2);
}

TEST_F(BackgroundAnimationTest, MissingPicturesAndReleaseKeepTheGameGoing)
{
    run("*bg_anim 1,AF0,AF1");
    testing::internal::CaptureStderr();
    // NOPE is missing, so frame 1 keeps the AF1 picture loaded before, and V001 shows the script
    // went on.
    run("*bg_anim 1,AF2,NOPE\n!V001=1");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(state().vars.V[1], 1);
    EXPECT_EQ(state().backgroundAnimation.frames[1].picture.at(0, 0)[2], 100) << "the old picture stays";
    run("*bg_anim 1,");
    EXPECT_EQ(state().backgroundAnimation.runningFrameCount, 2) << "an empty first name changes nothing";
    // RELEASE stops the animation but keeps both frames allocated. Only with memorySaveMode 1 does
    // it free them and empty their pictures.
    run("*bg_anim RELEASE");
    EXPECT_EQ(state().backgroundAnimation.runningFrameCount, 0);
    EXPECT_EQ(state().backgroundAnimation.allocated, 2);
    state().settings.memorySaveMode = 1;
    run("*bg_anim RELEASE");
    EXPECT_EQ(state().backgroundAnimation.allocated, 0);
    EXPECT_TRUE(state().backgroundAnimation.frames[0].picture.empty());
}

}  // namespace
}  // namespace varnel::test
