/*
 * Plays each transition pattern headless on a ClockPlatform whose clock moves only when the engine
 * sleeps, from the colour-ramp old frame to the checkerboard new frame. The main test hashes the
 * screen at fixed virtual times and compares the hashes with a golden file; a mismatch writes the
 * frame as a PNG, and with VARNEL_UPDATE_GOLDEN set the file is rewritten from the measured rows
 * instead. The other tests check the speed table, clicks and keys during a pattern, the instant
 * paths for gMode and skipping, the one-transition lifetime of the speed index, and cross-fades
 * handed to the platform as weights. Each case calls SetUp again first, because a transition
 * changes the screen, the clock and the system integers.
 */
#include "graphics/Transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "SceneTestUtil.h"
#include "graphics/PngFile.h"
#include "script/Script.h"
#include "script/SystemIntegers.h"

namespace varnel::test {
namespace {

// Virtual times, in ms from the start of a transition, at which the screen is hashed.
// The last lies past the end of the slowest pattern at speed 0.
constexpr uint32_t kSampleTimes[] = {5, 60, 250, 700, 1500, 3000};

class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine gets default options and opens no archives; the patterns only read the
        // surfaces set below.
        engine = std::make_unique<Engine>(platform, settings, EngineOptions{});
        EngineState& s = engine->state;
        CreateSurfaces(s.surfaces);
        s.surfaces.PreviousFrameSurface = oldTestFrame();
        s.surfaces.FrameSurface = newTestFrame();
        s.surfaces.WipeMaskSurface = wipeMaskFrame();
        // The screen starts as the old frame, so a sample taken before the first present sees that
        // frame.
        platform.screen = oldTestFrame();
        platform.presents = 0;
        platform.onPump = nullptr;
        platform.onPresent = nullptr;
        platform.blendsCrossFades = false;
        platform.fadeWeights.clear();
        clicked = false;
        // The tile order of the random patterns comes from this state, so a fixed seed is what
        // lets the golden hashes repeat from run to run.
        seedRandom(s, 7);
        s.vars.S[kSOverlayOrder] = 250;
        s.vars.S[kSOverlayX] = 550;
    }

    EngineState& state() { return engine->state; }

    // A click at `at` ms after the start, delivered by the next pump at or after it.
    void clickAt(uint32_t at)
    {
        // The deadline is taken from the clock when clickAt is called, so it must be called just
        // before RunTransition.
        const uint32_t when = platform.now + at;
        platform.onPump = [this, when] {
            // The click comes on the first pump at or after the deadline, not exactly at it, and
            // `clicked` keeps it to one per case.
            if (platform.now >= when && !clicked) {
                clicked = true;
                engine->onMouseDown(MouseButton::Left, 100, 100);
                engine->onMouseUp(MouseButton::Left, 100, 100);
            }
        };
    }

    ClockPlatform platform;
    MemorySettingsBackend settings;
    std::unique_ptr<Engine> engine;
    bool clicked = false;
};

// One measured sample, kept in the order measured so that an update writes the file pattern by
// pattern.
struct GoldenRow {
    int pattern;
    uint32_t time;
    uint64_t hash;
};

std::string goldenPath()
{
    return std::string(VARNEL_TEST_FIXTURES) + "/scene/transitions.txt";
}

// Blank and '#' lines are skipped, and so is any line that does not read as pattern, time and hex
// hash. A missing file gives an empty map, so every sample fails unless the update switch is set;
// a repeated key keeps its last hash.
std::map<std::pair<int, uint32_t>, uint64_t> readGolden()
{
    std::map<std::pair<int, uint32_t>, uint64_t> rows;
    std::ifstream in(goldenPath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int pattern = 0;
        uint32_t time = 0;
        std::string hash;
        if (words >> pattern >> time >> hash) rows[{pattern, time}] = std::stoull(hash, nullptr, 16);
    }
    return rows;
}

TEST_F(TransitionTest, EveryPatternMatchesItsGoldenFrames)
{
    // In update mode mismatches are not failures; the file is rewritten after every pattern has
    // run.
    const bool update = std::getenv("VARNEL_UPDATE_GOLDEN") != nullptr;
    const auto golden = readGolden();
    std::vector<GoldenRow> measured;
    // The bound is inclusive: patterns 0 through kTransitionPatternCount are all played.
    for (int pattern = 0; pattern <= kTransitionPatternCount; ++pattern) {
        SetUp();
        const uint32_t start = platform.now;
        // Pattern 0 and the patterns above 22 leave the old frame on the screen.
        const Surface expectedEnd = pattern == 0 || pattern > 22 ? oldTestFrame() : newTestFrame();
        size_t next = 0;
        auto sample = [&](uint32_t t) {
            // onTime fires once per virtual millisecond, and the while loop takes every sample
            // time the clock has reached, so one long sleep can yield several samples of the same
            // screen.
            while (next < std::size(kSampleTimes) && t - start >= kSampleTimes[next]) {
                const uint64_t h = frameHash(platform.screen);
                measured.push_back({pattern, kSampleTimes[next], h});
                auto it = golden.find({pattern, kSampleTimes[next]});
                // A time with no golden row fails just as a wrong hash does.
                if (!update && (it == golden.end() || it->second != h)) {
                    const std::string file =
                        "transition-" + std::to_string(pattern) + "-" + std::to_string(kSampleTimes[next]) + ".png";
                    writePng(platform.screen, file);
                    ADD_FAILURE() << "pattern " << pattern << " at " << kSampleTimes[next] << " ms: hash " << std::hex
                                  << h << ", frame written to " << (std::filesystem::current_path() / file).string();
                }
                ++next;
            }
        };
        platform.onTime = sample;
        RunTransition(*engine, pattern);
        platform.onTime = nullptr;
        // The rest of the samples see the finished screen.
        sample(start + kSampleTimes[std::size(kSampleTimes) - 1]);

        EXPECT_TRUE(samePixels(platform.screen, expectedEnd)) << "pattern " << pattern;
        // Every pattern must be over before the last sample time, 3000 ms.
        EXPECT_LT(platform.now - start, kSampleTimes[std::size(kSampleTimes) - 1]) << "pattern " << pattern;
        EXPECT_FALSE(state().modalBusy);
        EXPECT_FALSE(state().effectBusy);
        EXPECT_EQ(state().vars.S[kSClickInterrupted], 0);
    }
    if (update) {
        std::ofstream out(goldenPath(), std::ios::trunc);
        out << "# pattern, ms after the start, FNV-1a 64 of the screen (see TransitionTest.cpp)\n";
        for (const auto& row : measured) {
            char hash[17];
            // Sixteen hex digits and the terminating zero fill the 17 bytes exactly.
            std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(row.hash));
            out << row.pattern << ' ' << row.time << ' ' << hash << '\n';
        }
    }
}

TEST_F(TransitionTest, SpeedTableRows)
{
    const struct {
        int index, amount, interval, delay;
    } rows[] = {{0, 4, 8, 20},   {1, 32, 4, 1},    {3, 32, 12, 3}, {5, 16, 12, 8}, {8, 4, 8, 20},
                {12, 2, 12, 70}, {16, 1, 20, 140}, {17, 4, 8, 20}, {-1, 4, 8, 20}};
    for (const auto& r : rows) {
        const TransitionSpeed s = TransitionSpeedFor(r.index);
        EXPECT_EQ(s.amount, r.amount) << r.index;
        EXPECT_EQ(s.interval, r.interval) << r.index;
        EXPECT_EQ(s.delay, r.delay) << r.index;
    }
}

TEST_F(TransitionTest, ClickEndsThePatternAtOnce)
{
    // S019 is set by every pattern a click cuts short, except the crossfades and the
    // ordered four-phase fade.
    const struct {
        int pattern;
        int s019;
    } cases[] = {{1, 0}, {3, 0}, {5, 1}, {6, 1}, {8, 1}, {12, 1}, {13, 1}, {14, 1}, {16, 1}, {17, 0}, {20, 1}, {22, 1}};
    for (const auto& c : cases) {
        SetUp();
        clicked = false;
        const uint32_t start = platform.now;
        clickAt(100);
        RunTransition(*engine, c.pattern);
        EXPECT_TRUE(clicked) << c.pattern;
        // The click lands near 100 ms, so finishing under 200 ms shows the pattern stopped at once
        // rather than playing on.
        EXPECT_LT(platform.now - start, 200u) << c.pattern;
        EXPECT_TRUE(samePixels(platform.screen, newTestFrame())) << c.pattern;
        EXPECT_EQ(state().vars.S[kSClickInterrupted], c.s019) << c.pattern;
        // The interrupt request is set whatever S019 becomes.
        EXPECT_EQ(state().interruptRequest, 1) << c.pattern;
        EXPECT_FALSE(state().effectBusy);
        platform.onPump = nullptr;
    }
}

// Space (automatic advance) and Ctrl (skip) pressed while a transition runs are taken
// as clicks are, not dropped; Ctrl also ends the transition, since skipping shows
// pictures at once.
TEST_F(TransitionTest, SpaceAndCtrlAreTakenWhileATransitionRuns)
{
    const int pattern = 12;
    SetUp();
    uint32_t start = platform.now;
    RunTransition(*engine, pattern);
    const uint32_t fullLength = platform.now - start;
    // Over 300 ms, a key pressed at 100 ms is sure to fall inside the pattern.
    ASSERT_GT(fullLength, 300u);

    const struct {
        Key key;
        bool autoAdvance, skipping, cutShort;
    } cases[] = {{Key::Space, true, false, false}, {Key::Ctrl, false, true, true}};
    for (const auto& c : cases) {
        SetUp();
        bool pressed = false;
        const uint32_t when = platform.now + 100;
        platform.onPump = [&] {
            if (platform.now >= when && !pressed) {
                pressed = true;
                engine->onKeyDown(c.key, false);
            }
        };
        start = platform.now;
        RunTransition(*engine, pattern);
        platform.onPump = nullptr;
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_TRUE(pressed);
        // S[26] above zero is taken here as automatic advance being on.
        EXPECT_EQ(state().vars.S[26] > 0, c.autoAdvance);
        EXPECT_EQ(state().skipActive, c.skipping);
        if (c.cutShort)
            EXPECT_LT(platform.now - start, 200u);
        else
            EXPECT_EQ(platform.now - start, fullLength);
        EXPECT_TRUE(samePixels(platform.screen, newTestFrame()));
        EXPECT_FALSE(state().effectBusy);
    }
}

TEST_F(TransitionTest, GModeAndSkipShowTheNewFrameAtOnce)
{
    for (int mode = 0; mode < 2; ++mode)
        for (int pattern : {1, 5, 8, 12, 17, 22}) {
            SetUp();
            if (mode == 0)
                engine->state.settings.gMode = 1;
            else
                engine->state.skipActive = true;
            const uint32_t start = platform.now;
            const uint32_t random = engine->state.randomState;
            RunTransition(*engine, pattern);
            // The new frame goes up in a single present with no virtual time spent.
            EXPECT_EQ(platform.now, start) << pattern;
            EXPECT_EQ(platform.presents, 1) << pattern;
            EXPECT_EQ(engine->state.randomState, random) << "no tile order drawn";
            EXPECT_TRUE(samePixels(platform.screen, newTestFrame())) << pattern;
        }
}

TEST_F(TransitionTest, SpeedIndexLastsOneTransition)
{
    // Pattern 3 at speed 5 fades in steps of 16 every 12 ms: 17 frames.
    state().vars.S[kSTransitionSpeed] = 5;
    const uint32_t start = platform.now;
    RunTransition(*engine, 3);
    // With amount 16 the weights run 0, 16, ... 256, which is 17 frames, and 17 × 12 = 204 ms; the
    // one extra present is the final new frame.
    EXPECT_EQ(platform.now - start, 17u * 12u);
    EXPECT_EQ(platform.presents, 17 + 1);
    // The speed index is back to 0 after a single transition.
    EXPECT_EQ(state().vars.S[kSTransitionSpeed], 0);

    // Pattern 17 with S016 = 0: 16 levels of four phases, 40 ms each.
    SetUp();
    const uint32_t start17 = platform.now;
    RunTransition(*engine, 17);
    // 16 levels × 4 phases × 40 ms = 2560 ms.
    EXPECT_EQ(platform.now - start17, 64u * 40u);
}

TEST_F(TransitionTest, APlatformThatBlendsAsItShowsSeesTheSameCrossFades)
{
    // The cross-fades go to the platform as weights; what it shows at every moment,
    // and the work surface left behind, are those of blending and presenting here.
    for (int pattern : {1, 2, 3}) {
        SetUp();
        // Both runs use the same speed so that their sequences of presented frames can be compared
        // hash for hash.
        state().vars.S[kSTransitionSpeed] = 11;
        platform.blendsCrossFades = true;
        platform.fadeWeights.clear();
        std::vector<uint64_t> seen;
        platform.onPresent = [&] { seen.push_back(frameHash(platform.screen)); };
        RunTransition(*engine, pattern);
        ASSERT_GE(platform.fadeWeights.size(), 2u) << "pattern " << pattern;
        // The weights handed to the platform never decrease during a fade.
        EXPECT_TRUE(std::is_sorted(platform.fadeWeights.begin(), platform.fadeWeights.end()));
        Surface lastBlend(800, 600);
        // The work surface must hold the blend of new over old at the last weight the platform was
        // given, as if the blend had been done here.
        CrossFadeScreen(newTestFrame(), oldTestFrame(), platform.fadeWeights.back(), lastBlend);
        EXPECT_TRUE(samePixels(state().surfaces.WorkSurface, lastBlend)) << "pattern " << pattern;
        EXPECT_TRUE(samePixels(platform.screen, newTestFrame())) << "pattern " << pattern;

        // The same transition through plain presents shows the same frames.
        SetUp();
        state().vars.S[kSTransitionSpeed] = 11;
        std::vector<uint64_t> plain;
        platform.onPresent = [&] { plain.push_back(frameHash(platform.screen)); };
        RunTransition(*engine, pattern);
        EXPECT_EQ(seen, plain) << "pattern " << pattern;
    }
}

TEST_F(TransitionTest, CrossFadeFromBlackToWhitePassesThroughGreys)
{
    Surface white(800, 600);
    FillRect(white, Rect{0, 0, 800, 600}, packColour(255, 255, 255));
    state().surfaces.PreviousFrameSurface = Surface(800, 600);
    state().surfaces.FrameSurface = white;
    std::vector<int> greys;
    platform.onPresent = [&] { greys.push_back(platform.screen.at(400, 300)[0]); };
    RunTransition(*engine, 1);
    // Each present hashes into `greys` one byte of the centre pixel; all three channels are equal,
    // so byte 0 stands for the grey level.
    ASSERT_EQ(greys.size(), 18u);  // weights 0, 16, ... 256, then the new frame
    // At k = 8 the weight is 128 and the grey is (128 × 255) >> 8 = 127, so full white comes only
    // at weight 256.
    for (int k = 0; k <= 16; ++k) EXPECT_EQ(greys[static_cast<size_t>(k)], (16 * k * 255) >> 8) << k;
    EXPECT_EQ(greys.back(), 255);
}

}  // namespace
}  // namespace varnel::test
