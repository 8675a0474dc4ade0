// The headless driver as a game maker's checks use it: observations at their own
// engine time inside long blocking waits, settle through automatic advance and after a
// load from the dialog, and the comment typed on an absent slot.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "data/MemorySettingsBackend.h"
#include "data/SaveSlot.h"
#include "text/TextTestGame.h"

namespace varnel::test {
namespace {

struct DriverRun {
    std::vector<nlohmann::json> states;
    std::vector<Surface> shots;
    int exitCode = -1;
};

// Runs the game with the input; bare "state" and "shot" lines get numbered files.
DriverRun runInput(const TestGame& game, const std::string& input, const TempDir& out)
{
    const ObservedInput observed = numberObservations(input, out.path());
    DriverRun run;
    testing::internal::CaptureStderr();
    {
        EngineHarness h(game.dir(), observed.text);
        run.exitCode = h.run();
    }
    testing::internal::GetCapturedStderr();
    run.states = readObservedStates(observed);
    run.shots = readObservedShots(observed);
    return run;
}

TEST(HeadlessDriver, AShotInsideALongFlashStepShowsTheFlash)
{
    TestGame game("driver-flash");
    game.script("_config", kTextConfig).script("effect", ":WHITE\nFGGG,4000\n").script("main", "*effect white\n");
    game.write();
    TempDir out("driver-flash-out");
    const DriverRun run = runInput(game, "wait 2000\nshot\nstate\nwait 4000\nshot\n", out);
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["timeMs"], 2000) << "the shot and state are taken at their own time";
    EXPECT_EQ(run.states[0]["effects"]["active"], "white");
    ASSERT_EQ(run.shots.size(), 2u);
    ASSERT_EQ(run.shots[0].width, 800);
    for (const auto& [x, y] : {std::pair{0, 0}, {400, 300}, {799, 599}}) {
        const uint8_t* mid = run.shots[0].at(x, y);
        EXPECT_EQ(mid[0] + mid[1] + mid[2], 3 * 255) << "mid-flash at " << x << "," << y;
        const uint8_t* after = run.shots[1].at(x, y);
        EXPECT_LT(after[0] + after[1] + after[2], 3 * 255) << "after the flash at " << x << "," << y;
    }
}

TEST(HeadlessDriver, StateFilesInsideALongShakeShowTheOffset)
{
    // Two moves a second apart: the state files fall inside the first and the last wait.
    TestGame game("driver-shake");
    game.script("_config", kTextConfig).script("main", "*shake 0,4,1000\n!V001=1\n");
    game.write();
    TempDir out("driver-shake-out");
    const DriverRun run = runInput(game, "wait 500\nstate\nwait 1000\nstate\nwait 1500\nstate\n", out);
    ASSERT_EQ(run.states.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run.states[i]["timeMs"], 500 + 1000 * i);
        EXPECT_EQ(run.states[i]["effects"]["active"], "shake") << i;
        EXPECT_NE(run.states[i]["effects"]["shakeY"], 0) << i;
    }
    EXPECT_EQ(run.states[2]["effects"]["active"], "");
    EXPECT_EQ(run.states[2]["effects"]["shakeY"], 0);
    EXPECT_EQ(run.states[2]["V"]["1"], 1);
}

TEST(HeadlessDriver, ClicksDuringABlockingWaitQueueUntilTheEngineTakesEvents)
{
    // A long flash step listens for the window every 100 ms and sleeps in between: a
    // click due inside such a sleep reaches the engine when the sleep ends, so the wait
    // after it (and the state) comes later than it would alone, while the step goes on.
    TestGame game("driver-queue");
    game.script("_config", kTextConfig).script("effect", ":WHITE\nFGGG,3000\n").script("main", "*effect white\n");
    game.write();
    TempDir out("driver-queue-out");
    const DriverRun run = runInput(game, "wait 1050\nstate\nclick 10 10\nwait 10\nstate\n", out);
    ASSERT_EQ(run.states.size(), 2u);
    EXPECT_EQ(run.states[0]["timeMs"], 1050);
    EXPECT_GT(run.states[1]["timeMs"].get<int>(), 1060);
    EXPECT_LE(run.states[1]["timeMs"].get<int>(), 1050 + 100 + 10);
    EXPECT_NE(run.states[1]["effects"]["active"], "");
}

TEST(HeadlessDriver, SettleWaitsThroughAutomaticAdvance)
{
    TestGame game("driver-auto");
    game.script("_config", kTextConfig)
        .script("main", "!S026=5\n葵「一枚目」\n\\\n葵「二枚目」\n\\\n!V001=7\n");
    game.write();
    TempDir out("driver-auto-out");
    const DriverRun run = runInput(game, "settle 30000\nstate\n", out);
    ASSERT_EQ(run.states.size(), 1u);
    EXPECT_EQ(run.states[0]["V"]["1"], 7) << "the settle lasted until the pages had turned themselves";
    EXPECT_LT(run.states[0]["timeMs"].get<int>(), 30000);
}

TEST(HeadlessDriver, SettleAfterALoadFromTheDialogWaitsForTheLoadedGame)
{
    TestGame game("driver-load");
    game.script("_config", kTextConfig)
        .script("main",
                "!S000=0\n!S028=1\n!V001=1\n*save\n!V001=2\n葵「保存の後」\n\\\n*load\n!V001=3\n葵「閉じた後」\n\\\n");
    game.write();
    TempDir out("driver-load-out");
    const DriverRun run = runInput(game,
                             "settle\ndialog save 1\nsettle\nstate\nclick 400 300\nsettle\ndialog load 1\nsettle\n"
                             "state\nclick 400 300\nsettle\ndialog close\nsettle\nstate\n",
                             out);
    ASSERT_EQ(run.states.size(), 3u);
    EXPECT_EQ(run.states[0]["V"]["1"], 2);
    // After the load the game stands again at the page after the save point.
    const nlohmann::json& loaded = run.states[1];
    EXPECT_FALSE(loaded["modalBusy"].get<bool>());
    EXPECT_TRUE(loaded["interpreterEnabled"].get<bool>());
    EXPECT_EQ(loaded["V"]["1"], 2);
    EXPECT_NE(loaded["textFlow"]["clickWait"], 0);
    // Later commands still reach the game: the click turns the page to "load" again,
    // and closing that dialog lets the script go on.
    EXPECT_EQ(run.states[2]["V"]["1"], 3);
    EXPECT_NE(run.states[2]["textFlow"]["clickWait"], 0);
    // The slot saved from inside the dialog resumes with the interpreter running.
    const std::string bytes = readFile(game.dir() / "save" / "save01.dat");
    const SlotReadResult slot = readSaveSlot(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(slot.slot);
    EXPECT_NE(slot.slot->snapshot[snap::interpreterEnabled], 0);
}

TEST(HeadlessDriver, ACommentTypedOnAnAbsentSlotIsWrittenByTheSave)
{
    TestGame game("driver-comment");
    game.script("_config", kTextConfig).script("main", "!S000=0\n!S028=1\n*save\n葵「保存した」\n\\\n");
    game.write();
    TempDir out("driver-comment-out");
    runInput(game, "settle\ndialog comment 4 雨の日\ndialog save 4\nsettle\n", out);
    const std::string bytes = readFile(game.dir() / "save" / "save04.dat");
    ASSERT_GT(bytes.size(), 128u);
    std::optional<SlotHeader> header = readSlotHeader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(header);
    const std::string comment(header->comment.data(), strnlen(header->comment.data(), header->comment.size()));
    EXPECT_EQ(sjisToUtf8(comment), "雨の日");
}

TEST(HeadlessDriver, AnEngineRunsAGameOutsideTheWorkingFolderAndStartsAgainAlike)
{
    // As the engine fuzzer runs it: one platform and engine for many runs, the game
    // in a folder that is never entered.
    TestGame game("driver-again");
    game.script("_config", kTextConfig).script("main", "!V001=5\n葵「もう一度」\n\\\n");
    game.write();
    TempDir out("driver-again-out");
    const std::filesystem::path before = std::filesystem::current_path();
    auto options = [&](int run) {
        std::string error;
        const std::string n = std::to_string(run);
        auto commands = parseInputScript("settle\nstate " + (out.path() / (n + ".json")).string() + "\nshot " +
                                             (out.path() / (n + ".png")).string() + "\n",
                                         "", error);
        HeadlessOptions o;
        o.input = std::move(*commands);
        o.haveInput = true;
        return o;
    };
    HeadlessPlatform platform(options(0));
    MemorySettingsBackend settings;
    EngineOptions engineOptions;
    engineOptions.gameDir = game.dir().string();
    engineOptions.saveDir = game.dir().string();
    Engine engine(platform, settings, engineOptions);
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.run(), 0);
    // Again, keeping the surfaces and the glyph renderer (with its font) as the fuzzer
    // does, and letting go of everything else the run left.
    Surfaces surfaces = std::move(engine.state.surfaces);
    GlyphRenderer glyphs = std::move(engine.state.glyphs);
    std::destroy_at(&engine.state);
    std::construct_at(&engine.state);
    engine.state.surfaces = std::move(surfaces);
    engine.state.glyphs = std::move(glyphs);
    settings.values.clear();
    platform.releaseRun();
    platform.restart(options(1));
    EXPECT_EQ(engine.run(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::filesystem::current_path(), before);
    for (int run = 0; run < 2; ++run) {
        const auto state = nlohmann::json::parse(readFile(out.path() / (std::to_string(run) + ".json")));
        EXPECT_EQ(state["V"]["1"], 5) << run;
        EXPECT_EQ(state["textFlow"]["clickWait"], 1) << run;
    }
    const std::string first = readFile(out.path() / "0.png");
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(readFile(out.path() / "1.png"), first) << "the second run shows the same page";
}

// Records the pointer as the engine would see it; waits for the player at once so the
// script's commands are taken one after another.
struct PointerLog : PlatformClient {
    std::vector<std::string> calls;
    void onIdle() override {}
    void onTimer() override {}
    void onPaint() override {}
    void onMouseMove(int x, int y) override { calls.push_back("m " + std::to_string(x) + " " + std::to_string(y)); }
    void onMouseDown(MouseButton, int x, int y) override { calls.push_back("d " + std::to_string(x) + " " + std::to_string(y)); }
    void onMouseUp(MouseButton, int x, int y) override { calls.push_back("u " + std::to_string(x) + " " + std::to_string(y)); }
    void onWheel(int) override {}
    void onKeyDown(Key, bool) override {}
    void onKeyUp(Key) override {}
    void onText(const std::string&) override {}
    void onMenu(int) override {}
    void onActivate(bool) override {}
    bool onCloseQuery() override { return true; }
    void onClosed() override {}
    bool isWaitingForPlayer() const override { return true; }
    bool writeStateFile(const std::string&) override { return true; }
};

TEST(HeadlessDriver, DragPressesMovesInEvenStepsAndReleasesAtTheEnd)
{
    std::string error;
    auto input = parseInputScript("drag 10 20 90 -20\n", ".", error);
    ASSERT_TRUE(input) << error;
    HeadlessOptions options;
    options.input = *input;
    options.haveInput = true;
    HeadlessPlatform platform(std::move(options));
    PointerLog log;
    platform.run(log);
    const std::vector<std::string> want = {"m 10 20", "d 10 20", "m 20 15", "m 30 10", "m 40 5",  "m 50 0",
                                           "m 60 -5", "m 70 -10", "m 80 -15", "m 90 -20", "u 90 -20"};
    EXPECT_EQ(log.calls, want);
    int x = 0, y = 0;
    platform.pointerPosition(x, y);
    EXPECT_EQ(x, 90);
    EXPECT_EQ(y, -20);

    for (const char* bad : {"drag 1 2 3\n", "drag 1 2 3 4 5\n", "drag a 2 3 4\n"}) {
        EXPECT_FALSE(parseInputScript(bad, ".", error)) << bad;
        EXPECT_NE(error.find("drag needs X0 Y0 X1 Y1"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace varnel::test
