// A player's start prints nothing: neither the sound libraries' complaints about a
// missing sound card nor anything of the engine's own unless --trace asks for it.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/TestGame.h"
#include "common/Trace.h"
#include "platform/common/OpenAlDevice.h"

namespace varnel {
namespace {

// Opens the default sound output in a child process whose stderr goes to a file,
// with the environment changed by `env` first (name, value pairs).
std::string stderrOfOpeningTheDefaultOutput(const std::filesystem::path& dir, bool trace,
                                            const std::vector<std::pair<const char*, const char*>>& env)
{
    const auto errPath = dir / (trace ? "stderr-trace" : "stderr");
    const pid_t child = ::fork();
    if (child == 0) {
        std::FILE* err = std::fopen(errPath.c_str(), "w");
        if (!err || ::dup2(::fileno(err), STDERR_FILENO) < 0) ::_exit(2);
        ::unsetenv("ALSOFT_LOGLEVEL");
        for (const auto& [name, value] : env) ::setenv(name, value, 1);
        g_traceEnabled = trace;
        { auto device = OpenAlDevice::openDefault(); }
        std::fflush(stderr);
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return test::readFile(errPath);
}

// A sound setup with no card behind it: OpenAL Soft limited to its ALSA backend, and
// ALSA told to use a card no machine has. (Where ALSA's default output is a sound
// server instead, the device may open: then there is nothing to report either.)
std::string stderrOfOpeningTheDefaultOutput(const std::filesystem::path& dir, bool trace)
{
    return stderrOfOpeningTheDefaultOutput(dir, trace, {{"ALSOFT_DRIVERS", "alsa"}, {"ALSA_CARD", "varnel-no-such-card"}});
}

TEST(QuietStart, NoSoundCardPrintsNothing)
{
    test::TempDir dir("varnel-quiet");
    EXPECT_EQ(stderrOfOpeningTheDefaultOutput(dir.path(), false), "");
}

// With --trace the sound library's reports are trace lines of their own.
TEST(QuietStart, NoSoundCardReportsGoToTheTrace)
{
    test::TempDir dir("varnel-quiet");
    std::istringstream lines(stderrOfOpeningTheDefaultOutput(dir.path(), true));
    std::string line;
    // Whatever the libraries printed while OpenAL Soft started is a trace line too;
    // OpenAL's own log after that joins the trace as it is.
    while (std::getline(lines, line)) {
        const bool ours = line.rfind("sound: ", 0) == 0;
        const bool openAl = line.rfind("AL lib: ", 0) == 0;
        EXPECT_TRUE(ours || openAl) << line;
    }
}

// A level of OpenAL Soft's log the player set is kept: its lines reach stderr.
TEST(QuietStart, AskedForOpenAlLogIsPrinted)
{
    test::TempDir dir("varnel-quiet");
    const std::string err =
        stderrOfOpeningTheDefaultOutput(dir.path(), false, {{"ALSOFT_LOGLEVEL", "3"}, {"ALSOFT_DRIVERS", "null"}});
    EXPECT_NE(err.find("AL lib: "), std::string::npos) << err;
}

// Every line but the engine's record of a message box (the close question a headless
// run answers when its input ends, "message: CAPTION: TEXT").
std::string withoutMessageBoxes(const std::string& err)
{
    std::istringstream lines(err);
    std::string line, rest;
    while (std::getline(lines, line))
        if (line.rfind("message: ", 0) != 0) rest += line + "\n";
    return rest;
}

// The whole program on the demo game, headless: nothing on stderr without --trace.
TEST(QuietStart, HeadlessRunOnTheDemoPrintsNothing)
{
    const std::filesystem::path game = std::filesystem::path(VARNEL_BINARY_DIR) / "game";
    if (!std::filesystem::exists(game / "vn_data.vrl")) GTEST_SKIP() << "the demo game is not built (make demo)";
    test::TempDir dir("varnel-quiet");
    const auto input = dir.path() / "input.txt";
    std::ofstream(input) << "wait 3000\nclick 400 300\nwait 3000\n";
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"--headless", "--input", input.string(), "--save-dir", dir.path().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(game.string());
        const auto result = test::runVarnel(args, dir.path(), dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.err;
    };
    EXPECT_EQ(withoutMessageBoxes(run({})), "");
    // The sprite-set definitions are optional: --trace lists them among the optional
    // files a game left out, never as a script that is missing.
    const std::string traced = run({"--trace"});
    EXPECT_EQ(traced.find("script '_sprset'"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("_sprset: "), std::string::npos) << traced;
}

}  // namespace
}  // namespace varnel
