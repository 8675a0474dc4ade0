// The three credit rolls run by the whole engine headless, in virtual time: what the
// screen shows at known times, what the state file says, and how clicks and the quit
// confirmation end them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "common/TestSurfaces.h"
#include "graphics/PngFile.h"
#include "common/Trace.h"
#include "text/TextTestGame.h"

namespace varnel::test {
namespace {

constexpr uint32_t kRed = packColour(255, 0, 0);

// The area's pixels where white text lies over the red scene: high blue.
struct TextBox {
    int count = 0;
    int minX = 10000, maxX = -1, minY = 10000, maxY = -1;
};

TextBox whiteIn(const Surface& shot, Rect area)
{
    TextBox b;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (shot.at(x, y)[0] > 200) {
                ++b.count;
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
            }
    return b;
}

bool allColour(const Surface& shot, Rect area, uint32_t colour)
{
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const uint8_t* p = shot.at(x, y);
            if (packColour(p[2], p[1], p[0]) != colour) return false;
        }
    return true;
}

bool sameArea(const Surface& a, const Surface& b, Rect area)
{
    for (int y = area.y; y < area.y + area.height; ++y)
        if (std::memcmp(a.at(area.x, y), b.at(area.x, y), static_cast<size_t>(area.width) * 3) != 0) return false;
    return true;
}

struct RollRun {
    TempDir out{"roll-out"};
    std::string input;
    int exitCode = -1;

    std::string path(const std::string& name) const { return (out.path() / name).string(); }
    RollRun& shot(int atMs, const std::string& name)
    {
        input += "wait " + std::to_string(atMs - now) + "\nshot " + path(name) + "\n";
        now = atMs;
        return *this;
    }
    RollRun& state(int atMs, const std::string& name)
    {
        input += "wait " + std::to_string(atMs - now) + "\nstate " + path(name) + "\n";
        now = atMs;
        return *this;
    }
    RollRun& click(int atMs)
    {
        input += "wait " + std::to_string(atMs - now) + "\nclick 400 300\n";
        now = atMs;
        return *this;
    }
    void run(const TestGame& game) { (void)capturedRun(game, false); }
    // A run with the developer trace on; returns what it wrote.
    std::string runTraced(const TestGame& game) { return capturedRun(game, true); }
    std::string capturedRun(const TestGame& game, bool trace)
    {
        const bool tracing = g_traceEnabled;
        g_traceEnabled = trace;
        testing::internal::CaptureStderr();
        {
            EngineHarness h(game.dir(), input);
            exitCode = h.run();
        }
        g_traceEnabled = tracing;
        return testing::internal::GetCapturedStderr();
    }
    Surface picture(const std::string& name) const
    {
        Surface s;
        EXPECT_TRUE(readPng(path(name), s).ok()) << name;
        return s;
    }
    nlohmann::json json(const std::string& name) const { return nlohmann::json::parse(readFile(out.path() / name)); }
    int now = 0;
};

// How often `what` stands in `text`.
size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++count;
    return count;
}

constexpr Rect kArea{200, 200, 400, 400};

std::string manyLines(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "LINE " + std::to_string(i) + "\n";
    return s + "}\n";
}

// The roll starts within the first idle passes; every time below sits well inside a
// stretch where the picture stands still or, for the two fades compared, at the same
// point of both.
TEST(StaffRoll, BlocksAtFixedTimes)
{
    TestGame game("roll-blocks");
    game.script("_config", kTextConfig)
        .script("main", "*roll CREDITS\n!V001=7\n")
        .script("CREDITS",
                "*GRA RED,3\n"
                "*WAIT 30\n"  // before any RESET: no wait
                "*CENTER R\n"
                "ABC\n"
                "*PUT 0\n"    // right-aligned, at the top of the area
                "*WAIT 10\n"  // until 1 s after the start
                "*ERA 1\n"    // fades back to the scene
                "*WAIT 25\n"  // until 3.5 s
                "*PUT 1\n"    // the same block fades in
                "*WAIT 15\n"  // until 5 s
                "*ERA 0\n"
                "*PUT 1\n"    // and again, from the scene
                "*WAIT 10\n"  // until 6 s
                "*CENTER XY\n"
                "*PUT 0\n")
        .entry("vn_gra.vrl", "RED", packed(solid(800, 600, kRed)));
    game.write();
    RollRun r;
    r.state(300, "running.json")
        .shot(500, "right.png")
        .shot(3000, "erased.png")
        .shot(4000, "fade1.png")
        .shot(4700, "put1.png")
        .shot(5500, "fade2.png")
        .state(7000, "after.json")
        .shot(7000, "centred.png");
    r.run(game);
    EXPECT_EQ(r.exitCode, 0);

    const auto running = r.json("running.json");
    EXPECT_EQ(running["roll"]["kind"], "roll");
    EXPECT_TRUE(running["roll"]["running"].get<bool>());
    EXPECT_EQ(running["runMode"], 3);
    EXPECT_EQ(running["roll"]["line"], 6) << "waiting on the WAIT 10";

    const Surface right = r.picture("right.png");
    const TextBox b = whiteIn(right, kArea);
    ASSERT_GT(b.count, 20) << "the WAIT before RESET did not hold the block back";
    EXPECT_GE(b.maxX, 585);
    EXPECT_LT(b.maxX, 600) << "right-aligned to the area's edge";
    EXPECT_GE(b.minY, 200);
    EXPECT_LT(b.maxY, 200 + 40) << "no vertical centring with CENTER R";
    EXPECT_TRUE(allColour(right, Rect{0, 0, 800, 200}, kRed)) << "outside the area the scene stays";

    EXPECT_TRUE(allColour(r.picture("erased.png"), Rect{0, 0, 800, 600}, kRed)) << "ERA 1 leaves the scene";

    const Surface fade1 = r.picture("fade1.png");
    const Surface fade2 = r.picture("fade2.png");
    const Surface put1 = r.picture("put1.png");
    EXPECT_TRUE(sameArea(fade1, fade2, kArea)) << "the second PUT 1 fades the same block in again";
    EXPECT_FALSE(sameArea(fade1, put1, kArea)) << "half way is not the end of the fade";
    EXPECT_FALSE(allColour(fade1, kArea, kRed));
    EXPECT_TRUE(sameArea(put1, right, kArea)) << "the faded block is the block PUT 0 put";

    const TextBox c = whiteIn(r.picture("centred.png"), kArea);
    ASSERT_GT(c.count, 20);
    EXPECT_NEAR((c.minX + c.maxX) / 2, 400, 4);
    EXPECT_GT(c.minY, 370) << "centred vertically in the area";
    EXPECT_LT(c.maxY, 430);

    const auto after = r.json("after.json");
    EXPECT_FALSE(after["roll"]["running"].get<bool>());
    EXPECT_EQ(after["runMode"], 0);
    EXPECT_EQ(after["V"]["1"], 7) << "the script goes on after the roll";
}

// A long WAIT still ends on the quit confirmation; the run closes instead of hanging.
TEST(StaffRoll, LongestWaitEndsOnQuit)
{
    TestGame game("roll-long");
    game.script("_config", kTextConfig)
        .script("main", "*roll CREDITS\n")
        .script("CREDITS", "*RESET\n*WAIT 2147483647\nTEXT\n*PUT 0\n");
    game.write();
    RollRun r;
    r.state(5000, "waiting.json");
    r.run(game);
    EXPECT_EQ(r.exitCode, 0);
    const auto waiting = r.json("waiting.json");
    EXPECT_TRUE(waiting["roll"]["running"].get<bool>());
    EXPECT_EQ(waiting["roll"]["line"], 2);
}

// The quit confirmation: the staff roll goes on when the player stays, the scrolling
// credits end on the question whatever the answer.
TEST(StaffRoll, TheQuitQuestionAnsweredCancel)
{
    struct Row {
        const char* main;
        const char* kind;
        bool runningAfter;
    };
    const Row rows[] = {
        {"*roll CREDITS\n", "roll", true},
        {"*sroll\n", "sroll", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.main);
        TestGame game("roll-cancel");
        game.script("_config", kTextConfig)
            .script("main", row.main)
            .script("CREDITS", "*RESET\n*WAIT 100\n")
            .script("sroll", manyLines(60));
        game.write();
        RollRun r;
        r.input = "wait 1000\nanswer cancel\nquit\nwait 500\n";
        r.now = 1500;
        r.state(1500, "after.json");
        r.run(game);
        const auto after = r.json("after.json");
        EXPECT_EQ(after["roll"]["kind"], row.kind);
        EXPECT_EQ(after["roll"]["running"].get<bool>(), row.runningAfter);
        EXPECT_FALSE(after["quitRequested"].get<bool>());
    }
}

// A click on the staff roll does nothing; a missing roll script ends the command.
TEST(StaffRoll, ClicksDoNothingAndAMissingScriptEndsAtOnce)
{
    {
        TestGame game("roll-click");
        game.script("_config", kTextConfig).script("main", "*roll CREDITS\n").script("CREDITS", "*RESET\n*WAIT 30\n");
        game.write();
        RollRun r;
        r.click(1000).state(1500, "clicked.json").state(3500, "after.json");
        r.run(game);
        EXPECT_TRUE(r.json("clicked.json")["roll"]["running"].get<bool>());
        EXPECT_FALSE(r.json("after.json")["roll"]["running"].get<bool>());
    }
    {
        TestGame game("roll-missing");
        game.script("_config", kTextConfig).script("main", "*roll NOPE\n!V001=3\n");
        game.write();
        RollRun r;
        r.state(500, "after.json");
        const std::string err = r.runTraced(game);
        const auto after = r.json("after.json");
        EXPECT_EQ(after["roll"]["kind"], "none");
        EXPECT_EQ(after["V"]["1"], 3);
        EXPECT_EQ(occurrences(err, "NOPE"), 1u) << err;
    }
}

// What the roll's commands trace names the roll script's line, once each.
TEST(StaffRoll, TraceLinesNameTheRollScriptsLine)
{
    TestGame game("roll-trace");
    game.script("_config", kTextConfig)
        .script("main", "!V001=1\n*roll CREDITS\n")
        .script("CREDITS", "*RESET\n*MUSIC 7\n*GRA NOPE\n*WIN -5,0,800,600\n");
    game.write();
    RollRun r;
    r.input = "wait 1000\n";
    const std::string err = r.runTraced(game);
    for (const char* line : {"CREDITS:2: music 'M07' not found", "CREDITS:3: picture 'NOPE' not found",
                             "CREDITS:4: roll: WIN -5,0,800,600 kept inside the screen as 0,0,800,600"})
        EXPECT_EQ(occurrences(err, line), 1u) << line << "\n" << err;
    EXPECT_EQ(occurrences(err, "NOPE"), 1u) << "the missing picture is named once\n" << err;
    EXPECT_EQ(err.find("main:2:"), std::string::npos) << err;
}

// Areas off the screen or of no size are kept inside it: the roll draws and never
// reaches outside a surface (the sanitisers watch the copies).
TEST(StaffRoll, AreasOffTheScreenAreClamped)
{
    TestGame game("roll-win");
    game.script("_config", kTextConfig)
        .script("main", "*roll CREDITS\n")
        .script("CREDITS",
                "*GRA RED,3\n*WIN -100,-50,2000,5000\nX\n*PUT 1\n*ERA 1\n*WIN 300,300,300,300\n*PUT 0\n"
                "*WIN 790,590,900,700\nYYYYYY\n*PUT 1\n*WIN 1,1,3,3\n*CENTER R\n*PUT 0\n");
    game.entry("vn_gra.vrl", "RED", packed(solid(800, 600, kRed)));
    game.write();
    RollRun r;
    r.state(8000, "after.json");
    r.run(game);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.json("after.json")["roll"]["running"].get<bool>());
}

TEST(ScrollingCredits, ClickStopsOnlyOnceTheGameWasFinished)
{
    for (bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "E999 set" : "E999 clear");
        TestGame game(finished ? "sroll-done" : "sroll-first");
        game.script("_config", kTextConfig)
            .script("main", std::string(finished ? "!E999=1\n" : "") + "*sroll\n!V002=9\n")
            .script("sroll", manyLines(40));
        game.write();
        RollRun r;
        r.state(900, "before.json").shot(900, "before.png").click(1000).state(1200, "clicked.json");
        r.run(game);
        const auto before = r.json("before.json");
        EXPECT_EQ(before["roll"]["kind"], "sroll");
        EXPECT_TRUE(before["roll"]["running"].get<bool>());
        EXPECT_EQ(before["runMode"], 5);
        const Surface shot = r.picture("before.png");
        EXPECT_TRUE(allColour(shot, Rect{0, 0, 270, 600}, 0)) << "a black screen around the window";
        EXPECT_GT(whiteIn(shot, Rect{270, 20, 420, 560}).count, 20) << "the credits show";
        const auto clicked = r.json("clicked.json");
        EXPECT_EQ(clicked["roll"]["running"].get<bool>(), !finished);
        if (finished) {
            EXPECT_EQ(clicked["V"]["2"], 9);
            EXPECT_EQ(clicked["runMode"], 0);
        }
    }
}

uint8_t rampAt(int row)
{
    if (row < 128) return static_cast<uint8_t>(2 * row);
    if (row >= 352 && row < 480) return static_cast<uint8_t>(2 * (479 - row));
    return 255;
}

// One line of solid blocks runs up the strip: every lit pixel has exactly the grey of its
// row, and away from the ramps only black and full white occur (no anti-aliasing).
TEST(EndingRoll, GreyRampsOnAKnownLine)
{
    TestGame game("endroll");
    game.script("_config", kTextConfig)
        .script("main", "*special 5\n!V003=4\n")
        .script("endroll", "20\nPIC,1\n*\n　　　■■■■■\n*\n");
    game.write();
    RollRun r;
    std::vector<std::string> names;
    for (int t = 1000; t <= 6000; t += 250) {
        names.push_back("e" + std::to_string(t) + ".png");
        r.shot(t, names.back());
    }
    r.state(6100, "during.json").state(7500, "after.json");
    r.run(game);
    EXPECT_EQ(r.exitCode, 0);
    bool rampIn = false, rampOut = false, white = false;
    int tallest = 0;  // rows the line covers where it shows whole
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Surface shot = r.picture(name);
        int bad = 0;
        int litRows = 0;
        for (int y = 128; y < 352; ++y)
            for (int x = 544; x < 800; ++x)
                if (shot.at(x, y)[0] != 0) {
                    ++litRows;
                    break;
                }
        tallest = std::max(tallest, litRows);
        for (int y = 0; y < 600; ++y)
            for (int x = 544; x < 800; ++x) {
                const uint8_t* p = shot.at(x, y);
                if (p[0] != p[1] || p[1] != p[2] || (p[0] != 0 && p[0] != rampAt(y))) ++bad;
                if (p[0] == 0) continue;
                if (y < 128 && p[0] < 255) rampIn = true;
                if (y >= 352 && y < 480) rampOut = true;
                if (y >= 128 && y < 352) white = true;
            }
        EXPECT_EQ(bad, 0);
    }
    EXPECT_TRUE(rampIn);
    EXPECT_TRUE(rampOut);
    EXPECT_TRUE(white);
    // The credits picture holds its last line whole: cut at 32 x lines + 580 rows it
    // would keep only the line's top 12 rows.
    EXPECT_GE(tallest, 20);
    EXPECT_EQ(r.json("during.json")["roll"]["kind"], "ending");
    const auto after = r.json("after.json");
    EXPECT_FALSE(after["roll"]["running"].get<bool>());
    EXPECT_EQ(after["V"]["3"], 4);
}

// The roll is the script's last line: a settle still waits for the roll to end rather
// than taking the end of the script for a wait for the player.
TEST(StaffRoll, SettleWaitsForTheRoll)
{
    TestGame game("roll-settle");
    game.script("_config", kTextConfig).script("main", "*roll CREDITS").script("CREDITS", "*RESET\n*WAIT 40\n");
    game.write();
    RollRun r;
    r.input = "wait 200\nsettle\n";
    r.state(0, "settled.json");
    r.run(game);
    const auto settled = r.json("settled.json");
    EXPECT_FALSE(settled["roll"]["running"].get<bool>());
    EXPECT_GE(settled["timeMs"].get<int>(), 4000);
}

// A step of 0 ms still takes time: the roll scrolls on as the clock moves, and the
// clock moves, so the input's later lines (and the close at its end) arrive.
TEST(EndingRoll, StepsOfNoTimeStillMoveTheClock)
{
    std::string endroll = "0\n*\n";
    for (int i = 0; i < 300; ++i) endroll += "LINE " + std::to_string(i) + "\n";
    TestGame game("endroll-0ms");
    game.script("_config", kTextConfig).script("main", "*special 5\n").script("endroll", endroll + "*\n");
    game.write();
    RollRun r;
    r.state(500, "during.json");
    r.run(game);
    EXPECT_EQ(r.exitCode, 0);
    const auto during = r.json("during.json");
    EXPECT_TRUE(during["roll"]["running"].get<bool>()) << "the roll ran to its end without the clock moving";
    EXPECT_GT(during["roll"]["line"].get<int>(), 0);
    EXPECT_LT(during["roll"]["line"].get<int>(), 100);
}

// Rolls as long as a script entry can hold take no more memory than a few screens:
// each is run by the real program for two seconds and its peak beside that of the same
// game without a roll.
TEST(Rolls, TheLongestRollsNeedLittleMemory)
{
    const std::string empties(250000, '\n');
    struct Row {
        const char* what;
        const char* main;
        const char* entry;
        std::string text;
    };
    const Row rows[] = {
        {"no roll", "!V001=1\n", "", ""},
        {"sroll of empty lines", "*sroll\n", "sroll", empties},
        {"endroll of empty lines", "*special 5\n", "endroll", "20\n*\n" + empties},
        {"staff roll of empty lines", "*roll CREDITS\n", "CREDITS", empties + "*PUT 0\n*RESET\n*WAIT 100\n"},
    };
    TempDir work("roll-memory");
    const auto input = work.path() / "in.txt";
    writeText(input, "wait 2000\n");
    long baseline = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestGame game("roll-memory");
        game.script("_config", kTextConfig).script("main", row.main);
        if (*row.entry) game.script(row.entry, row.text);
        game.write();
        TempDir runtime("roll-memory-rt"), config("roll-memory-cfg");
        const ProcessResult r =
            runVarnel({"--headless", "--input", input.string(), game.dir().string()}, runtime.path(), config.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (baseline == 0) baseline = r.peakKb;
        EXPECT_LT(r.peakKb - baseline, 50 * 1024) << "peak " << r.peakKb << " KB against " << baseline << " KB";
    }
}

TEST(EndingRoll, WithoutItsStarLinesShowsNothingAndGoesOn)
{
    TestGame game("endroll-bare");
    game.script("_config", kTextConfig)
        .script("main", "*special 5\n!V003=4\n")
        .script("endroll", "20\nCREDIT WITHOUT MARKS\n");
    game.write();
    RollRun r;
    r.state(500, "after.json");
    r.run(game);
    const auto after = r.json("after.json");
    EXPECT_EQ(after["roll"]["kind"], "none");
    EXPECT_EQ(after["V"]["3"], 4);
}

}  // namespace
}  // namespace varnel::test
