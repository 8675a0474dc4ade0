// The engine's side of "movie " with a scripted player in place of the module:
// the grace period counted in timer ticks, clicks before and after it, a movie
// that ends by itself, a player that never reports stopping, the menus shut while
// it plays, and the frame on show before the movie restored afterwards.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/TestGame.h"
#include "engine/Engine.h"
#include "platform/MoviePlayer.h"
#include "platform/headless/HeadlessPlatform.h"

namespace varnel::test {
namespace {

const char kEngineConfig[] = "TITLE:映画\nMAKER_REG:Software\\Testers\\Varnel\nGAME_ID:MOVIEENG\nEND\n";

// Plays until `endsAtMs` of virtual time (or for ever), showing a solid colour.
class ScriptedPlayer final : public MoviePlayer {
public:
    ScriptedPlayer(HeadlessPlatform& platform, uint64_t endsAtMs, bool stopsWhenAsked)
        : platform_(platform), endsAt_(endsAtMs), stopsWhenAsked_(stopsWhenAsked)
    {
    }
    bool open(const std::string& path) override
    {
        opened.push_back(path);
        for (const MenuItem& m : platform_.menuItems())
            if (m.caption == "記録") saveEnabledBefore = m.enabled;
        return true;
    }
    void play() override { stopped_ = false; }
    bool isPlaying() override
    {
        ++polls;
        if (stopped_ && stopsWhenAsked_) return false;
        return platform_.now() < endsAt_;
    }
    bool frame(Surface& frame) override
    {
        for (const MenuItem& m : platform_.menuItems())
            if (m.caption == "記録" && m.enabled) saveEnabledWhilePlaying = true;
        if (drawn_) return false;
        drawn_ = true;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                uint8_t* p = frame.at(x, y);
                p[0] = 200;  // blue
                p[1] = 10;
                p[2] = 10;
            }
        return true;
    }
    void stop() override
    {
        ++stops;
        stopped_ = true;
    }
    void close() override { ++closes; }

    std::vector<std::string> opened;
    int polls = 0, stops = 0, closes = 0;  // for a look in a debugger
    bool saveEnabledWhilePlaying = false;
    bool saveEnabledBefore = false;

private:
    HeadlessPlatform& platform_;
    uint64_t endsAt_;
    bool stopsWhenAsked_;
    bool stopped_ = false;
    bool drawn_ = false;
};

struct Observed {
    std::vector<nlohmann::json> states;
    std::vector<Surface> shots;
    std::vector<MenuItem> menus;
    bool saveEnabledBefore = false;
    int code = -1;
};

Observed run(const std::string& mainScript, const std::string& input, uint64_t endsAtMs, bool stopsWhenAsked)
{
    TestGame game("movie-engine");
    game.script("_config", kEngineConfig).script("main", mainScript);
    game.write();
    std::ofstream(game.dir() / "op.mpg") << "any";
    TempDir out("movie-engine-out");
    const ObservedInput observed = numberObservations(input, out.path());
    Observed o;
    testing::internal::CaptureStderr();
    {
        EngineHarness h(game.dir(), observed.text);
        ScriptedPlayer player(*h.platform, endsAtMs, stopsWhenAsked);
        h.platform->setMoviePlayer(&player);
        o.code = h.run();
        o.menus = h.platform->menuItems();
        o.saveEnabledBefore = player.saveEnabledBefore;
        EXPECT_EQ(player.opened, std::vector<std::string>{"op.mpg"});
        EXPECT_FALSE(player.saveEnabledWhilePlaying) << "the save button stays shut while the movie plays";
    }
    testing::internal::GetCapturedStderr();
    o.states = readObservedStates(observed);
    o.shots = readObservedShots(observed);
    return o;
}

const char kMain[] = "!S028=1\n*movie op.mpg\n!V001=1\n";

// The movie starts at the second idle pass (20 ms); the timer ticks every 55 ms, so
// the countdown reaches 1 at the 19th tick (1045 ms).
TEST(MovieEngine, ClicksBeforeTheNineteenthTickAreIgnoredAndALaterOneEndsTheMovie)
{
    const struct { int clickAt; bool ends; } rows[] = {{300, false}, {1000, false}, {1100, true}, {2000, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.clickAt);
        const Observed o = run(kMain,
                               "wait " + std::to_string(row.clickAt) + "\nclick 400 300\nwait 100\nstate\n",
                               1u << 30, true);
        ASSERT_EQ(o.states.size(), 1u);
        EXPECT_EQ(o.states[0]["movie"]["playing"], !row.ends);
        EXPECT_EQ(o.states[0]["modalBusy"], !row.ends);
        EXPECT_EQ(o.states[0]["V"].contains("1"), row.ends);
    }
}

TEST(MovieEngine, AMovieThatEndsEarlyHoldsTheScriptForTheGracePeriod)
{
    // The player stops at 300 ms; the script still waits until the first look after
    // the 19th tick.
    const Observed o = run(kMain, "wait 1000\nstate\nwait 400\nstate\n", 300, true);
    ASSERT_EQ(o.states.size(), 2u);
    EXPECT_EQ(o.states[0]["movie"]["playing"], true);
    EXPECT_GE(o.states[0]["movie"]["countdown"].get<int>(), 2);
    EXPECT_EQ(o.states[0]["movie"]["name"], "op.mpg");
    EXPECT_FALSE(o.states[0]["V"].contains("1"));
    EXPECT_EQ(o.states[1]["movie"]["playing"], false) << "ended at the first look after the grace period";
    EXPECT_EQ(o.states[1]["V"]["1"], 1);
    // The bar comes back as it was once the movie has ended.
    bool saveEnabled = !o.saveEnabledBefore;
    for (const MenuItem& m : o.menus)
        if (m.caption == "記録") saveEnabled = m.enabled;
    EXPECT_EQ(saveEnabled, o.saveEnabledBefore);
}

TEST(MovieEngine, APlayerThatNeverReportsStoppingDoesNotHoldTheGame)
{
    const Observed o = run(kMain, "wait 1500\nclick 400 300\nwait 100\nstate\n", 1u << 30, false);
    ASSERT_EQ(o.states.size(), 1u);
    EXPECT_EQ(o.states[0]["movie"]["playing"], false);
    EXPECT_EQ(o.states[0]["V"]["1"], 1);
}

TEST(MovieEngine, ThePictureBeforeTheMovieComesBackUnchanged)
{
    const Observed o = run("!S028=1\n*sleep 200\n*movie op.mpg\n!V001=1\n",
                           "wait 100\nshot\nwait 500\nshot\nwait 1000\nclick 1 1\nwait 100\nshot\n", 1u << 30, true);
    ASSERT_EQ(o.shots.size(), 3u);
    const uint8_t* during = o.shots[1].at(400, 300);
    EXPECT_EQ(during[0], 200) << "the movie's picture is presented";
    EXPECT_EQ(o.shots[2].pixels.size(), o.shots[0].pixels.size());
    EXPECT_TRUE(std::equal(o.shots[0].pixels.begin(), o.shots[0].pixels.end(), o.shots[2].pixels.begin()));
}

// The window may be closed while a movie plays (a modal loop refuses the close; a
// movie is none), after the usual question.
TEST(MovieEngine, TheWindowClosesWhileAMoviePlays)
{
    TestGame game("movie-close");
    game.script("_config", kEngineConfig).script("main", kMain);
    game.write();
    std::ofstream(game.dir() / "op.mpg") << "any";
    testing::internal::CaptureStderr();
    EngineHarness h(game.dir(), "wait 1500\nanswer ok\nquit\n");
    ScriptedPlayer player(*h.platform, 1u << 30, true);
    h.platform->setMoviePlayer(&player);
    EXPECT_EQ(h.run(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(h.platform->closed());
    EXPECT_LT(h.platform->now(), 2000u) << err;
    EXPECT_NE(err.find("ゲームを終了しますか？"), std::string::npos) << err;
}

}  // namespace
}  // namespace varnel::test
