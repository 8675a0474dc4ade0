// Effects against frames computed from their formulas, at fixed virtual times.

#include "graphics/Effects.h"

#include "EffectsFixture.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "script/SystemIntegers.h"

namespace varnel::test {
namespace {

// Ends every line with a NUL, the form of effect text that ParseEffectSection is given in these
// tests.
std::string nulLines(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* l : lines) {
        out += l;
        out += '\0';
    }
    return out;
}

TEST(EffectDefinition, StepsFromEachKindOfLine)
{
    // Sections are found regardless of case: "red" finds :RED and "NEG" finds :neg. Inside TINT
    // the X line adds no step, and :END holds none.
    const std::string text = nulLines({"; flashes", ":RED", "Fg00,100,F,50", ":neg", "", "N,10,20,30", ":shk",
                                       "S,40,5,-5,0,3", ":TINT", "F80f8,25", "X,ignored", ":END"});
    // An F line with a colour code gives kind 3 with the packed colour, and a bare F gives kind 2.
    // Each N duration becomes kind 5 or 2 in turn. Each S offset pair gives one kind 1 step of the
    // line's duration, and a four-character F code gives kind 4 with a weight in b.
    struct Case {
        const char* name;
        std::vector<std::array<int, 4>> steps;  // kind, duration, a, b
    } cases[] = {
        {"red", {{3, 100, static_cast<int>(packColour(255, 0, 0)), 0}, {2, 50, 0, 0}}},
        {"NEG", {{5, 10, 0, 0}, {2, 20, 0, 0}, {5, 30, 0, 0}}},
        {"shk", {{1, 40, 5, -5}, {1, 40, 0, 3}}},
        {"tint", {{4, 25, static_cast<int>(packColour(128, 0, 240)), 128}}},
        {"end", {}},
    };
    for (const auto& c : cases) {
        std::string problem;
        auto steps = ParseEffectSection(text, c.name, problem);
        ASSERT_TRUE(steps.has_value()) << c.name << ": " << problem;
        ASSERT_EQ(steps->size(), c.steps.size()) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const EffectStep& s = (*steps)[i];
            EXPECT_EQ((std::array<int, 4>{s.kind, s.duration, s.a, s.b}), c.steps[i]) << c.name << " step " << i;
        }
    }
    std::string problem;
    // An absent section gives no steps and an empty reason, which tells it apart from a malformed
    // one.
    EXPECT_FALSE(ParseEffectSection(text, "missing", problem).has_value());
    EXPECT_TRUE(problem.empty());
}

TEST(EffectDefinition, MalformedLinesAreRefusedWithAReason)
{
    // Bad or short colour codes, missing or non-numeric durations, an unpaired S offset and an
    // empty S duration.
    for (const char* line : {"Fxyz,100", "F12,100", "F000", "F000,soon", "N,10,abc", "S,40,5", "S,,1,2", "S,40,1,x"}) {
        std::string problem;
        const std::string text = nulLines({":BAD", line});
        EXPECT_FALSE(ParseEffectSection(text, "bad", problem).has_value()) << line;
        EXPECT_FALSE(problem.empty()) << line;
    }
    // More steps than the table holds.
    std::string many = "N";
    // Each line carries 99 steps, so the three lines ask for 297.
    for (int i = 0; i < 99; ++i) many += ",1";
    std::string problem;
    const std::string text = nulLines({":MANY", many.c_str(), many.c_str(), many.c_str()});
    EXPECT_FALSE(ParseEffectSection(text, "many", problem).has_value());
}

class EffectsTest : public EffectsFixture {};

TEST_F(EffectsTest, EffectStepsShowTheirFramesAtTheirTimes)
{
    // FLASH runs red for 100 ms, the frame 50, tint 40, negative 30, frame 20, negative 30, then a
    // 10 ms shake. Its spans end at 100, 150, 190, 220, 240, 270 and 280.
    game.script("effect", ":FLASH\nFg00,100,F,50\nF00g8,40\nN,30,20,30\nS,10,4,-6\n:OTHER\nF,1000\n");
    start();
    const Surface frame = newTestFrame();
    showFrame(frame);
    const Surface red = solid(800, 600, packColour(255, 0, 0));
    // Tint: blue at weight 128 over the frame: (c * 128 + f * 128) >> 8.
    const Surface tint = mapped(frame, [](int, int, int c, int v) { return ((c == 0 ? 255 : 0) * 128 + v * 128) >> 8; });
    const Surface negative = mapped(frame, [](int, int, int, int v) { return 255 - v; });
    // One sample inside each span: 50 red, 120 frame, 170 tint, 200 negative, 230 frame, 260
    // negative, 275 during the shake.
    sampleAt({50, 120, 170, 200, 230, 260, 275});
    run("*effect flash");
    EXPECT_EQ(samples[0], frameHash(red));
    EXPECT_EQ(samples[1], frameHash(frame));
    EXPECT_EQ(samples[2], frameHash(tint));
    EXPECT_EQ(samples[3], frameHash(negative));
    EXPECT_EQ(samples[4], frameHash(frame));
    EXPECT_EQ(samples[5], frameHash(negative));
    EXPECT_EQ(samples[6], frameHash(negative)) << "a window move leaves the picture on show alone";
    // The window moved by the shake line's offsets and came back.
    const std::vector<std::array<int, 2>> moves{{104, 44}, {100, 50}};
    // The shake offsets +4 and -6 take the window from (100, 50) to (104, 44) before it is put
    // back.
    EXPECT_EQ(platform.moves, moves);
    EXPECT_TRUE(samePixels(platform.screen, frame));
    EXPECT_EQ(state().effects.active, "");
    EXPECT_EQ(state().effects.shakeX, 0);
    EXPECT_FALSE(state().modalBusy);
}

TEST_F(EffectsTest, MissingOrMalformedEffectsDoNothing)
{
    game.script("effect", ":BROKEN\nF12,100\n");
    start();
    showFrame(newTestFrame());
    const uint32_t before = platform.now;
    run("*effect nothere\n*effect broken\n!V001=1");
    // Neither a missing nor a malformed section spends time or presents a frame.
    EXPECT_EQ(platform.now, before);
    EXPECT_EQ(platform.presents, 0);
    EXPECT_EQ(state().vars.V[1], 1) << "the script goes on";
}

TEST_F(EffectsTest, ShakeSwingsShrinkAndEndAtRest)
{
    start();
    run("*shake 0");
    // Amplitude 20 drops by 2 per 50 ms: +/- by bit 1 of the swing.
    std::vector<std::array<int, 2>> expected;
    // Worked: e = 20 has bit 1 clear, giving y = 30; e = 18 has it set, giving 68. Ten swings run
    // down to e = 2, then the window rests.
    for (int e = 20; e >= 1; e -= 2) expected.push_back({100, (e & 2) ? 50 + e : 50 - e});
    expected.push_back({100, 50});
    EXPECT_EQ(platform.moves, expected);
    platform.moves.clear();
    run("*shake 1,6,10");
    // This form swings sideways, +6, -4, +2, then rests.
    const std::vector<std::array<int, 2>> sideways{{106, 50}, {96, 50}, {102, 50}, {100, 50}};
    EXPECT_EQ(platform.moves, sideways);
    platform.moves.clear();
    // Late drawing drops swings: each elapsed interval takes 2 off the amplitude.
    platform.onPresent = nullptr;
    int calls = 0;
    // The first pump moves the clock on by 120 ms, so several intervals pass at once and swings
    // are dropped.
    platform.onPump = [&] {
        if (++calls == 1) platform.now += 120;
    };
    run("*shake 2,20,50");
    EXPECT_LE(platform.moves.size(), 9u);
    EXPECT_EQ(platform.moves.back(), (std::array<int, 2>{100, 50}));
    for (size_t i = 0; i + 1 < platform.moves.size(); ++i) {
        const int dx = platform.moves[i][0] - 100, dy = platform.moves[i][1] - 50;
        EXPECT_TRUE(dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)) << i;
    }
}

TEST_F(EffectsTest, ScrollMovesOnePixelPerIntervalAndAClickEndsIt)
{
    // 800 x 1200: each row's colour says its number.
    Surface tall(800, 1200);
    // Row y takes its colour from the low and high bytes of y, so all 1200 rows differ.
    for (int y = 0; y < 1200; ++y) FillRect(tall, Rect{0, y, 800, 1}, packColour(static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), 7));
    game.entry("vn_gra.vrl", "ATALL", packed(tall));
    start();
    showFrame(newTestFrame());
    auto view = [&](int top) {
        Surface v(800, 600);
        CopyRect(v, 0, 0, tall, Rect{0, top, 800, 600});
        return v;
    };
    const uint32_t begin = platform.now;
    // At 5, 105 and 3005 ms the view starts at rows 0, 10 and 300: one row per 10 ms, so 600 rows
    // take about 6000 ms.
    sampleAt({5, 105, 3005});
    run("*scroll ATALL,2,10,4");
    EXPECT_EQ(samples[0], frameHash(view(0)));
    EXPECT_EQ(samples[1], frameHash(view(10)));
    EXPECT_EQ(samples[2], frameHash(view(300)));
    EXPECT_NEAR(static_cast<int>(platform.now - begin), 6000, 20);
    // At the end the lower half of the tall picture has become the frame.
    EXPECT_TRUE(samePixels(state().surfaces.FrameSurface, view(600)));
    EXPECT_EQ(state().runMode, RunMode::Story);
    EXPECT_FALSE(state().menuLock);

    // Upwards, cut short by a click after 50 ms.
    platform.onTime = [&, start = platform.now](uint32_t now) {
        // start was captured when the hook was set, so the click comes 50 ms into the next run.
        if (now == start + 50) state().interruptRequest = 1;
    };
    const uint32_t again = platform.now;
    run("*scroll ATALL,0,10,4");
    EXPECT_LT(platform.now - again, 100u);
    EXPECT_TRUE(samePixels(platform.screen, view(0)));
    EXPECT_EQ(state().interruptRequest, 0);

    // A missing picture changes nothing and drops the lock again.
    const int presents = platform.presents;
    run("*scroll ANOPE,2,10,4");
    EXPECT_EQ(platform.presents, presents);
    EXPECT_FALSE(state().menuLock);
}

TEST_F(EffectsTest, EmotionMarkBlendsOverTheSceneAndTheNextUpdateRemovesIt)
{
    // 40 x 20 side by side: a white image, its mask opaque in the left half only.
    Surface mark(80, 20);
    FillRect(mark, Rect{0, 0, 40, 20}, packColour(255, 255, 255));
    // The mask half is opaque only over x 40 to 59, so image columns 0 to 19 show and 20 to 39 do
    // not.
    FillRect(mark, Rect{40, 0, 20, 20}, packColour(255, 255, 255));
    game.entry("vn_gra.vrl", "MARK", packed(mark)).entry("vn_gra.vrl", "ABG", packed(solid(800, 600, packColour(10, 20, 30))));
    start();
    run("*gra ABG,4");
    run("*manpu MARK,0,100,200");
    EXPECT_EQ(state().vars.S[kSEffectMarkX], 100);
    EXPECT_EQ(state().vars.S[kSEffectMarkY], 200);
    EXPECT_TRUE(state().effects.mark.shown);
    // Opaque: (255 * 255 + v * 0) >> 8 = 254; transparent: the scene.
    EXPECT_EQ(platform.screen.at(105, 205)[0], 254);
    // (125, 205) is image column 25, which is transparent, and (99, 205) is left of the mark. 30
    // is channel 0 of the background.
    EXPECT_EQ(platform.screen.at(125, 205)[0], 30);
    EXPECT_EQ(platform.screen.at(99, 205)[0], 30);
    // FrameSurface was not touched in mode 0.
    EXPECT_EQ(state().surfaces.FrameSurface.at(105, 205)[0], 30);
    run("*gra ABG,4");
    EXPECT_FALSE(state().effects.mark.shown);
    EXPECT_EQ(platform.screen.at(105, 205)[0], 30);

    // Mode 2 blinks on the ticks that are multiples of 4, by bit 2 of the counter.
    run("*manpu MARK,2");
    EXPECT_EQ(state().vars.S[kSEffectMarkX], 100) << "the place stays";
    // Tick 4 has bit 2 set and shows the mark; tick 8 has it clear and shows the scene.
    for (int tick : {4, 8}) {
        state().tickCount = tick;
        EmotionMarkTick(*engine);
        EXPECT_EQ(platform.screen.at(105, 205)[0], tick == 4 ? 254 : 30) << tick;
    }
}

TEST_F(EffectsTest, SpritesGlideToTheirTargetsAndAClickJumpsThere)
{
    game.entry("vn_gra.vrl", "ABG", packed(solid(800, 600, packColour(10, 20, 30))))
        .entry("vn_gra.vrl", "BONE", packed(solid(20, 20, packColour(255, 0, 0))))
        .entry("vn_gra.vrl", "MONE", packed(solid(20, 20, packColour(255, 255, 255))))
        .entry("vn_gra.vrl", "BTWO", packed(solid(20, 20, packColour(0, 255, 0))))
        .entry("vn_gra.vrl", "MTWO", packed(solid(20, 20, packColour(255, 255, 255))));
    start();
    run("*gra ABG,4");
    // Two sprites start at (250, 0) and (550, 0); the first goes to (350, 100) in 10
    // frames of 30 ms, the second has 0 frames and stays.
    std::vector<std::array<int, 2>> seen;
    // Records the first sprite's position, held in S[81] and S[91], at each present.
    platform.onPresent = [&] { seen.push_back({state().vars.S[81], state().vars.S[91]}); };
    run("*sprmv BONE,350,100,10,BTWO,10,10,0");
    EXPECT_EQ(state().vars.S[81], 350);
    EXPECT_EQ(state().vars.S[91], 100);
    EXPECT_EQ(state().vars.S[82], 550);
    EXPECT_EQ(state().vars.S[92], 0);
    ASSERT_GE(seen.size(), 11u);
    bool sawHalfway = false;
    // Halfway is 5 of 10 frames: (250 + 50, 0 + 50) = (300, 50).
    for (const auto& p : seen) sawHalfway = sawHalfway || (p[0] == 300 && p[1] == 50);
    EXPECT_TRUE(sawHalfway);

    // A click jumps every sprite to its target and sets S019.
    run("*sprmv INIT");
    EXPECT_EQ(state().vars.S[81], 250);
    seen.clear();
    // A click raised on every pump makes both sprites jump to their targets, so only a few
    // presents happen.
    platform.onPump = [&] { state().interruptRequest = 1; };
    run("*sprmv BONE,450,300,100,BTWO,600,0,100");
    platform.onPump = nullptr;
    EXPECT_EQ(state().vars.S[81], 450);
    EXPECT_EQ(state().vars.S[82], 600);
    EXPECT_EQ(state().vars.S[kSClickInterrupted], 1);
    EXPECT_LE(seen.size(), 3u);
}

TEST_F(EffectsTest, EffectAnimationBlendsNumberedFramesUntilOneIsMissing)
{
    // 1600 x 600 frames: a colour on the left, the mask on the right (opaque top half).
    auto frameFor = [](uint32_t colour) {
        // Left half the colour, right half the mask, opaque over its upper 300 rows only.
        Surface f(1600, 600);
        FillRect(f, Rect{0, 0, 800, 600}, colour);
        FillRect(f, Rect{800, 0, 800, 300}, packColour(255, 255, 255));
        return f;
    };
    game.entry("vn_gra.vrl", "SPARK_000", packed(frameFor(packColour(200, 0, 0))))
        .entry("vn_gra.vrl", "SPARK_001", packed(frameFor(packColour(0, 200, 0))));
    start();
    const Surface frame = newTestFrame();
    showFrame(frame);
    auto blended = [&](int channel) {
        return mapped(frame, [channel](int, int y, int c, int v) {
            if (y >= 300) return v;
            // Under a fully opaque mask the colour's channel becomes 200 x 255 >> 8 = 199, others
            // 0; the frame itself gets no weight.
            return ((c == channel ? 200 : 0) * 255 + v * 0) >> 8;
        });
    };
    sampleAt({10, 60});
    const uint32_t begin = platform.now;
    run("*efxanim SPARK");
    // packColour puts its first argument in channel 2, so SPARK_000's red appears in channel 2 and
    // SPARK_001's green in channel 1.
    EXPECT_EQ(samples[0], frameHash(blended(2)));
    EXPECT_EQ(samples[1], frameHash(blended(1)));
    EXPECT_TRUE(samePixels(platform.screen, frame));
    EXPECT_EQ(platform.now - begin, 100u);
    // Chosen numbers with an interval: 1, then 0.
    sampleAt({10, 30});
    // Interval 20 with the numbers 1 then 0: frame 1 is on show at 10 ms, frame 0 at 30 ms.
    run("*efxanim SPARK,20,1,0");
    EXPECT_EQ(samples[0], frameHash(blended(1)));
    EXPECT_EQ(samples[1], frameHash(blended(2)));
    EXPECT_TRUE(samePixels(platform.screen, frame));
}

// The number after the last frame ends an unlisted sequence as designed: its picture is
// not missing, so the trace names nothing then (a route explorer counts every such line as
// a fault). A listed number without a picture is one.
TEST_F(EffectsTest, TheNumberAfterTheLastFrameIsNotTracedAsMissing)
{
    Surface f(1600, 600);
    FillRect(f, Rect{800, 0, 800, 600}, packColour(255, 255, 255));
    game.entry("vn_gra.vrl", "SPARK_000", packed(f));
    start();
    showFrame(newTestFrame());
    // Tracing is on only around this run and switched off again after it, so other tests print no
    // trace.
    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    run("*efxanim SPARK\n*efxanim SPARK,20,0,5");
    const std::string err = testing::internal::GetCapturedStderr();
    g_traceEnabled = false;
    EXPECT_EQ(err.find("SPARK_001"), std::string::npos) << err;
    EXPECT_NE(err.find("picture 'SPARK_005' not found"), std::string::npos) << err;
}

TEST_F(EffectsTest, SepiaTurnFadesFromThePreviousFrameToTheSepiaScene)
{
    start();
    Surfaces& sf = state().surfaces;
    showFrame(newTestFrame());
    sf.PreviousFrameSurface = oldTestFrame();
    Surface sepia = newTestFrame();
    SepiaFilter(sepia);
    Surface first(800, 600);
    // Expected frame 5 ms in: a cross-fade of the sepia scene with the previous frame at 48.
    CrossFadeScreen(sepia, oldTestFrame(), 48, first);
    sampleAt({5});
    run("*special 3");
    EXPECT_EQ(samples[0], frameHash(first));
    // Once the turn ends, all three surfaces show the sepia scene.
    EXPECT_TRUE(samePixels(sf.FrameSurface, sepia));
    EXPECT_TRUE(samePixels(sf.SceneSurface, sepia));
    EXPECT_TRUE(samePixels(platform.screen, sepia));
}

TEST_F(EffectsTest, SkippingWithEffectCutLeavesThemOut)
{
    game.script("effect", ":FLASH\nFg00,100\n");
    start();
    // With skipping on and the effect cut setting at 1, both the effect and the shake are left
    // out: no time passes and the window never moves.
    state().skipActive = true;
    state().settings.efxCut = 1;
    const uint32_t before = platform.now;
    run("*effect flash\n*shake 0");
    EXPECT_EQ(platform.now, before);
    EXPECT_TRUE(platform.moves.empty());
}

}  // namespace
}  // namespace varnel::test
