// "movie " on the headless platform with the real movie module: movies made with
// ffmpeg at test time play in virtual time, so what the captured screen shows at a
// given moment is the same on every run.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/TestGame.h"
#include "common/Trace.h"
#include "platform/common/MovieModule.h"
#include "platform/movie/MoviePlayerProcess.h"

namespace varnel::test {
namespace {

namespace fs = std::filesystem;

const char kConfig[] = "TITLE:映画\nMAKER_REG:Software\\Testers\\Varnel\nGAME_ID:MOVIE\nEND\n";

bool haveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

fs::path moduleFile() { return fs::path(VARNEL_BINARY_DIR) / kMovieModuleFileName; }

// Makes a movie with ffmpeg from a lavfi source; false when ffmpeg fails.
bool makeMovie(const fs::path& out, const std::string& source, const std::string& extra = "")
{
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i '" + source + "' " + extra + " '" +
                                out.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

const char kH264[] = "-c:v libx264 -g 15 -pix_fmt yuv420p";

struct MovieRun {
    int exitCode = -1;
    std::string err;
    std::vector<nlohmann::json> states;
    std::vector<Surface> shots;
};

// Runs the game in a child process (the video libraries never enter the test
// process) with the input; bare "state" and "shot" lines get numbered files.
MovieRun runGame(const TestGame& game, const std::string& input, const fs::path& modulePath = moduleFile())
{
    TempDir out("movie-run");
    const ObservedInput observed = numberObservations(input, out.path());
    MovieRun run;
    testing::internal::CaptureStderr();
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_traceEnabled = true;
        int code = 0;
        {
            EngineHarness h(game.dir(), observed.text);
            h.platform->setMovieModulePath(modulePath.string());
            code = h.run();
        }
        std::fflush(stderr);
        ::_exit(code);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.err = testing::internal::GetCapturedStderr();
    run.states = readObservedStates(observed);
    run.shots = readObservedShots(observed);
    return run;
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool sameSurface(const Surface& a, const Surface& b)
{
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin());
}

class MoviePlayback : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh installs it)";
        if (!fs::exists(moduleFile())) GTEST_SKIP() << "this build has no movie module (libmpv is not installed)";
    }

    // A game whose script plays `movie` and then sets V001.
    TestGame& gameWith(const std::string& movie)
    {
        game_.script("_config", kConfig).script("main", "!V002=1\n*movie " + movie + "\n!V001=1\n");
        game_.write();
        return game_;
    }

    TestGame game_{"movie"};
};

TEST_F(MoviePlayback, BlocksTheScriptIgnoresEarlyClicksShowsThePatternAndEndsOnALaterClick)
{
    // Red, green and blue stripes from top to bottom, three seconds.
    ASSERT_TRUE(makeMovie(game_.dir() / "pattern.mp4", "rgbtestsrc=size=320x240:rate=30:duration=3", kH264));
    TestGame& game = gameWith("pattern.mp4");
    const MovieRun run = runGame(game,
                                 "wait 300\nstate\nshot\n"
                                 "click 400 300\nwait 200\nstate\n"  // at 500 ms: within the grace period
                                 "wait 1000\nshot\nstate\n"          // 1.5 s: still playing
                                 "click 400 300\nwait 200\nstate\nshot\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.states.size(), 4u) << run.err;
    const auto& playing = run.states[0];
    EXPECT_EQ(playing["movie"]["playing"], true);
    EXPECT_EQ(playing["movie"]["name"], "pattern.mp4");
    EXPECT_LT(playing["movie"]["countdown"].get<int>(), 20);
    EXPECT_GT(playing["movie"]["countdown"].get<int>(), 1);
    EXPECT_EQ(playing["modalBusy"], true);
    EXPECT_FALSE(playing["V"].contains("1")) << "the script waits";
    EXPECT_EQ(run.states[1]["movie"]["playing"], true) << "a click in the first second is ignored";
    EXPECT_EQ(run.states[2]["movie"]["playing"], true);
    EXPECT_EQ(run.states[2]["movie"]["countdown"], 1);
    const auto& after = run.states[3];
    EXPECT_EQ(after["movie"]["playing"], false) << "a later click ends it";
    EXPECT_EQ(after["movie"]["countdown"], 0);
    EXPECT_EQ(after["modalBusy"], false);
    EXPECT_EQ(after["V"]["1"], 1) << "the script goes on after the movie";

    ASSERT_EQ(run.shots.size(), 3u);
    const Surface& frame = run.shots[1];
    ASSERT_EQ(frame.width, 800);
    // The 4:3 movie fills the drawing area: red at the top, green in the middle,
    // blue at the bottom, each growing brighter from left to right.
    const struct { int y; int channel; } stripes[] = {{100, 2}, {300, 1}, {500, 0}};
    for (const auto& stripe : stripes)
        for (int x : {10, 400, 790}) {
            const uint8_t* p = frame.at(x, stripe.y);
            for (int c = 0; c < 3; ++c) {
                if (c != stripe.channel) EXPECT_LT(p[c], 60) << x << "," << stripe.y << " channel " << c;
            }
            EXPECT_NEAR(p[stripe.channel], x * 255 / 800, 40) << x << "," << stripe.y;
        }
    EXPECT_TRUE(sameSurface(run.shots[2], run.shots[0]) == false);
    // Afterwards the frame on show before the movie is back (black: nothing drawn).
    const uint8_t* back = run.shots[2].at(400, 300);
    EXPECT_EQ(back[0] + back[1] + back[2], 0);
}

TEST_F(MoviePlayback, EndsByItselfAndRunsRepeatably)
{
    // A test source whose picture changes every frame.
    ASSERT_TRUE(makeMovie(game_.dir() / "count.mp4", "testsrc=size=320x240:rate=30:duration=2", kH264));
    TestGame& game = gameWith("count.mp4");
    const std::string input = "wait 700\nshot\nwait 600\nshot\nwait 1500\nstate\n";
    const MovieRun first = runGame(game, input);
    const MovieRun second = runGame(game, input);
    ASSERT_EQ(first.shots.size(), 2u) << first.err;
    ASSERT_EQ(second.shots.size(), 2u) << second.err;
    EXPECT_FALSE(sameSurface(first.shots[0], first.shots[1])) << "the pictures follow the clock";
    EXPECT_TRUE(sameSurface(first.shots[0], second.shots[0])) << "the same picture at the same engine time";
    EXPECT_TRUE(sameSurface(first.shots[1], second.shots[1]));
    ASSERT_EQ(first.states.size(), 1u);
    EXPECT_EQ(first.states[0]["movie"]["playing"], false) << first.err;
    EXPECT_EQ(first.states[0]["V"]["1"], 1);
    EXPECT_EQ(countOf(first.err, "movie:"), 0u) << first.err;
}

TEST_F(MoviePlayback, AShortMovieStillBlocksForTheGracePeriod)
{
    ASSERT_TRUE(makeMovie(game_.dir() / "short.mp4", "testsrc=size=160x120:rate=30:duration=0.2", kH264));
    TestGame& game = gameWith("short.mp4");
    const MovieRun run = runGame(game, "wait 900\nstate\nwait 600\nstate\n");
    ASSERT_EQ(run.states.size(), 2u) << run.err;
    EXPECT_EQ(run.states[0]["movie"]["playing"], true);
    EXPECT_EQ(run.states[1]["movie"]["playing"], false);
    EXPECT_EQ(run.states[1]["V"]["1"], 1);
}

TEST_F(MoviePlayback, AMissingFileIsSkippedAtOnce)
{
    TestGame& game = gameWith("nowhere.mp4");
    const MovieRun run = runGame(game, "wait 100\nstate\n");
    ASSERT_EQ(run.states.size(), 1u) << run.err;
    EXPECT_EQ(run.states[0]["movie"]["playing"], false);
    EXPECT_EQ(run.states[0]["V"]["1"], 1);
    EXPECT_EQ(countOf(run.err, "main:2: movie: nowhere.mp4: no such file"), 1u) << run.err;
}

// Files that cannot play: each blocks for the grace period, leaves one trace line,
// and the script goes on.
TEST_F(MoviePlayback, UnplayableFilesEndAfterTheGracePeriodWithOneTraceLine)
{
    const fs::path dir = game_.dir();
    ASSERT_TRUE(makeMovie(dir / "good.mp4", "testsrc=size=320x240:rate=30:duration=2", kH264));
    const std::string good = readFile(dir / "good.mp4");
    const struct { const char* name; std::function<bool()> make; } cases[] = {
        {"empty.mp4", [&] { std::ofstream(dir / "empty.mp4"); return true; }},
        {"words.mp4", [&] { std::ofstream(dir / "words.mp4") << "this is a text file, not a movie\n"; return true; }},
        {"damaged.mp4",
         [&] {
             // The header kept, the rest overwritten.
             std::string bytes = good;
             for (size_t i = 64; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
             std::ofstream(dir / "damaged.mp4", std::ios::binary) << bytes;
             return true;
         }},
        {"tone.ogg",
         [&] { return makeMovie(dir / "tone.ogg", "sine=frequency=440:duration=2", "-c:a libvorbis"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        TestGame game("movie-bad");
        game.script("_config", kConfig).script("main", std::string("*movie ") + c.name + "\n!V001=1\n");
        game.write();
        fs::copy_file(dir / c.name, game.dir() / c.name);
        const MovieRun run = runGame(game, "wait 500\nstate\nshot\nwait 800\nstate\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.states.size(), 2u) << run.err;
        EXPECT_EQ(run.states[0]["movie"]["playing"], true) << "blocked for the grace period";
        EXPECT_EQ(run.states[1]["movie"]["playing"], false);
        EXPECT_EQ(run.states[1]["V"]["1"], 1);
        EXPECT_EQ(countOf(run.err, "movie:"), 1u) << run.err;
        // Named with its script line, as a missing file is, so the route explorer counts it.
        EXPECT_EQ(countOf(run.err, std::string("main:1: movie: ") + c.name + ": not played, "), 1u) << run.err;
        if (std::string(c.name) == "tone.ogg")
            EXPECT_EQ(countOf(run.err, "movie: tone.ogg: not played, it has no video track"), 1u) << run.err;
    }
}

// Movie after movie: the end of one (clicked away or run out) is never taken for the
// end of the next, so each plays.
TEST_F(MoviePlayback, MoviesOneAfterAnotherEachPlay)
{
    const fs::path dir = game_.dir();
    ASSERT_TRUE(makeMovie(dir / "a.mp4", "testsrc=size=160x120:rate=30:duration=3", kH264));
    ASSERT_TRUE(makeMovie(dir / "b.mp4", "testsrc=size=160x120:rate=30:duration=2", kH264));
    ASSERT_TRUE(makeMovie(dir / "c.mp4", "testsrc=size=160x120:rate=30:duration=3", kH264));
    game_.script("_config", kConfig)
        .script("main", "*movie a.mp4\n!V001=1\n*movie b.mp4\n!V001=2\n*movie c.mp4\n!V001=3\n");
    game_.write();
    const MovieRun run = runGame(game_,
                                 "wait 1500\nclick 400 300\n"          // a clicked away
                                 "wait 500\nstate\n"                    // b plays
                                 "wait 2500\nstate\n"                   // b ran out; c plays
                                 "wait 1500\nclick 400 300\nwait 200\nstate\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.states.size(), 3u) << run.err;
    EXPECT_EQ(run.states[0]["movie"]["name"], "b.mp4");
    EXPECT_EQ(run.states[0]["movie"]["playing"], true);
    EXPECT_EQ(run.states[0]["V"]["1"], 1);
    EXPECT_EQ(run.states[1]["movie"]["name"], "c.mp4");
    EXPECT_EQ(run.states[1]["movie"]["playing"], true);
    EXPECT_EQ(run.states[1]["V"]["1"], 2);
    EXPECT_EQ(run.states[2]["movie"]["playing"], false);
    EXPECT_EQ(run.states[2]["V"]["1"], 3);
    EXPECT_EQ(countOf(run.err, "not played"), 0u) << run.err;
}

// A script plays the files of its own game folder: a name that leaves it is refused
// with a trace line, whether the file there exists or not, and the story goes on.
TEST_F(MoviePlayback, NamesOutsideTheGameFolderAreRefused)
{
    TempDir outside("movie-outside");
    ASSERT_TRUE(makeMovie(outside.path() / "outside.mp4", "testsrc=size=160x120:rate=30:duration=2", kH264));
    const fs::path relative = fs::relative(outside.path() / "outside.mp4", game_.dir());
    const std::string names[] = {
        relative.string(),                                // ../../…/outside.mp4
        "sub/../" + relative.string(),                    // leaves it after a detour
        (outside.path() / "outside.mp4").string(),        // absolute
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TestGame game("movie-outside-game");
        game.script("_config", kConfig).script("main", "*movie " + name + "\n!V001=1\n");
        game.write();
        const MovieRun run = runGame(game, "wait 100\nstate\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.states.size(), 1u) << run.err;
        EXPECT_EQ(run.states[0]["movie"]["playing"], false);
        EXPECT_EQ(run.states[0]["V"]["1"], 1);
        EXPECT_EQ(countOf(run.err, "main:1: movie: " + name + ": outside the game folder, not played"), 1u) << run.err;
        EXPECT_EQ(countOf(run.err, "movie:"), 1u) << run.err;
    }
}

// The threads of libmpv in this process (it names each "mpv/...").
std::vector<std::string> playerThreads()
{
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.rfind("mpv/", 0) == 0) names.push_back(name);
    }
    return names;
}

// Whether libmpv was ever loaded into this process (it is never unloaded).
bool mapsVideoLibrary()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libmpv") != std::string::npos) return true;
    return false;
}

// The child processes this process has now.
size_t childProcesses()
{
    size_t n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (std::string pid; children >> pid;) ++n;
    }
    return n;
}

// A game pays for movies only while one plays: each plays in a player process of its
// own, which ends with the movie, by a click or by itself; the video libraries never
// enter the engine's process, and the next movie gets a new player.
TEST_F(MoviePlayback, ThePlayerEndsWithTheMovie)
{
    ASSERT_TRUE(makeMovie(game_.dir() / "a.mp4", "testsrc=size=160x120:rate=30:duration=3", kH264));
    ASSERT_TRUE(makeMovie(game_.dir() / "b.mp4", "testsrc=size=160x120:rate=30:duration=1", kH264));
    game_.script("_config", kConfig).script("main", "*movie a.mp4\n!V001=1\n*movie b.mp4\n!V001=2\n");
    game_.write();
    testing::internal::CaptureStderr();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        {
            EngineHarness h(game_.dir(), "wait 500\nwait 1000\nclick 400 300\nwait 1500\n");
            h.platform->setMovieModulePath(moduleFile().string());
            if (h.run() != 0) code = 10;
            else if (h.engine->state.vars.V[1] != 2) code = 11;
            else if (!h.platform->movies() || !h.platform->movies()->moduleLoaded()) code = 12;
            else if (h.platform->movies()->hasPlayer()) code = 13;
            else if (!playerThreads().empty()) code = 14;
            else if (mapsVideoLibrary()) code = 15;
            else if (childProcesses() != 0) code = 16;
        }
        std::fflush(stderr);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 run failed, 11 script stopped, 12 no module, 13 player kept, "
                                         "14 player threads kept, 15 libmpv in the engine's process, 16 player process kept\n"
                                      << err;
}

// Odd sizes are scaled into the drawing area, never drawn outside it.
TEST_F(MoviePlayback, TinyAndHugeMoviesAreScaledIntoTheDrawingArea)
{
    const struct { const char* name; const char* source; const char* codec; } cases[] = {
        {"one.avi", "color=c=red:size=16x16:rate=10:duration=1.5", "-vf scale=1:1,format=bgr24 -c:v rawvideo"},
        {"tiny.mp4", "color=c=red:size=2x2:rate=10:duration=1.5", "-c:v mpeg4 -q:v 2"},
        {"wide.mp4", "color=c=red:size=4000x200:rate=5:duration=1.5", "-c:v mpeg4 -q:v 2"},
        {"huge.avi", "color=c=red:size=8000x8000:rate=1:duration=1", "-c:v mpeg4 -q:v 31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game("movie-size");
        game.script("_config", kConfig).script("main", std::string("*movie ") + c.name + "\n!V001=1\n");
        game.write();
        ASSERT_TRUE(makeMovie(game.dir() / c.name, c.source, c.codec));
        const MovieRun run = runGame(game, "wait 500\nshot\nwait 2000\nstate\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.states.size(), 1u) << run.err;
        EXPECT_EQ(run.states[0]["movie"]["playing"], false);
        EXPECT_EQ(run.states[0]["V"]["1"], 1);
        ASSERT_EQ(run.shots.size(), 1u);
        // Every one of these is a movie: the picture's size is known only once the
        // decoder has made a picture, which on a busy machine comes after the file
        // is loaded, so it must not decide whether there is a picture at all.
        EXPECT_EQ(countOf(run.err, "not played"), 0u) << run.err;
        const uint8_t* centre = run.shots[0].at(400, 300);
        EXPECT_GT(centre[2], 180) << "the movie's red fills the middle";
        EXPECT_LT(centre[0], 60);
    }
}

TEST(MovieModuleLoading, ModuleIsLoadedOnlyByTheFirstMovie)
{
    TestGame game("movie-lazy");
    game.script("_config", kConfig).script("main", "!V001=1\n");
    game.write();
    EngineHarness h(game.dir(), "wait 200\n");
    h.platform->setMovieModulePath(moduleFile().string());
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(h.platform->movies() == nullptr || !h.platform->movies()->moduleLoaded());
}

bool havePlayerProgram() { return fs::exists(fs::path(VARNEL_BINARY_DIR) / kMoviePlayerProgramName); }

// Modules that cannot play (tests/movie/fake): one built for another version of the
// interface is refused with one line; one whose player process dies at its first
// picture, or stops answering (after some seconds of waiting), ends the movie with a
// line naming the script line. Either way the movie ends after the grace period and
// the story goes on.
TEST(MovieModuleLoading, ModulesThatCannotPlayEndTheMovieWithOneLine)
{
    if (!havePlayerProgram()) GTEST_SKIP() << "this build has no movie player program (libmpv is not installed)";
    const fs::path oldAbi = fs::path(VARNEL_BINARY_DIR) / "varnel-movie-old-abi.so";
    ASSERT_TRUE(fs::exists(oldAbi)) << oldAbi;
    std::string error;
    EXPECT_EQ(MovieModule::load(oldAbi.string(), error), nullptr);
    EXPECT_EQ(error, "movie module of another version (1, this program needs " +
                         std::to_string(VARNEL_MOVIE_ABI_VERSION) + "): " + oldAbi.string());

    const struct { const char* module; const char* line; } cases[] = {
        {"varnel-movie-old-abi.so", "main:1: movie: any.mp4: not played, movie module of another version (1,"},
        {"varnel-movie-dying.so", "main:1: movie: any.mp4: stopped, the movie player ended by signal 9\n"},
        {"varnel-movie-hanging.so", "main:1: movie: any.mp4: stopped, the movie player did not answer in time\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        TestGame game("movie-cannot-play");
        game.script("_config", kConfig).script("main", "*movie any.mp4\n!V001=1\n");
        game.write();
        std::ofstream(game.dir() / "any.mp4") << "x";
        const MovieRun run =
            runGame(game, "wait 500\nstate\nwait 800\nstate\n", fs::path(VARNEL_BINARY_DIR) / c.module);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.states.size(), 2u) << run.err;
        EXPECT_EQ(run.states[0]["movie"]["playing"], true);
        EXPECT_EQ(run.states[1]["movie"]["playing"], false);
        EXPECT_EQ(run.states[1]["V"]["1"], 1);
        EXPECT_EQ(countOf(run.err, c.line), 1u) << run.err;
        EXPECT_EQ(countOf(run.err, "movie:"), 1u) << run.err;
    }
}

}  // namespace
}  // namespace varnel::test
