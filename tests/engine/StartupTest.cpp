// Start-up, shutdown and the scripted driver, through the real program and in-process.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <functional>
#include <optional>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "data/ShiftJis.h"
#include "engine/FramePacer.h"
#include "platform/common/InstanceLock.h"

using namespace varnel;
using namespace varnel::test;

namespace {

const char kConfig[] = "TITLE:テストゲーム\nMAKER_REG:Software\\Testers\\Varnel\nGAME_ID:STARTUP\nEND\n";

struct Folders {
    TempDir runtime{"varnel-rt"};
    TempDir config{"varnel-cfg"};
    TempDir work{"varnel-work"};
};

nlohmann::json readJson(const std::filesystem::path& p)
{
    return nlohmann::json::parse(readFile(p));
}

}  // namespace

TEST(Startup, HeadlessRunLoadsMainAndWritesState)
{
    TestGame game;
    game.script("_config", kConfig).script("main", "!V001=7\n;end\n");
    game.write();
    Folders f;
    auto input = f.work.path() / "in.txt";
    writeText(input, "settle\nstate out.json\n");
    auto r = runVarnel({"--headless", "--input", input.string(), game.dir().string()}, f.runtime.path(),
                       f.config.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The state file name is relative to where the program was started, not the game folder.
    auto j = readJson(std::filesystem::current_path() / "out.json");
    std::filesystem::remove(std::filesystem::current_path() / "out.json");
    EXPECT_EQ(j["script"]["loaded"], "main");
    EXPECT_EQ(j["script"]["current"], "main");
    EXPECT_EQ(j["title"], "テストゲーム");
    EXPECT_EQ(j["S"].size(), 200u);
    EXPECT_EQ(j["S"][0], 3);
    EXPECT_EQ(j["S"][27], 5);
    EXPECT_EQ(j["G"].size(), 10u);
    EXPECT_EQ(j["strings"].size(), 10u);
    EXPECT_TRUE(j["interpreterEnabled"].get<bool>());
    for (const char* key : {"timeMs", "idlePassCount", "tickCount", "runMode", "quitRequested", "modalBusy", "V",
                            "F", "E", "T"})
        EXPECT_TRUE(j.contains(key)) << key;
}

// Missing, unreadable and damaged game data all give the one message naming the
// file, and a failure exit code.
TEST(Startup, UnusableDataArchiveShowsErrorNamingTheFileAndFails)
{
    struct Case { const char* what; std::function<void(const std::filesystem::path&)> make; };
    const Case cases[] = {
        {"missing", [](const std::filesystem::path&) {}},
        {"damaged", [](const std::filesystem::path& d) { writeText(d / "vn_data.vrl", std::string("\xff\xff\xff\x7f", 4) + "junk"); }},
        {"empty file", [](const std::filesystem::path& d) { writeText(d / "vn_data.vrl", ""); }},
        {"a folder", [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "vn_data.vrl"); }},
        {"unreadable", [](const std::filesystem::path& d) {
             TestGame g;
             g.script("main", "text\n").write();
             std::filesystem::copy_file(g.dir() / "vn_data.vrl", d / "vn_data.vrl");
             std::filesystem::permissions(d / "vn_data.vrl", std::filesystem::perms::none);
         }},
    };
    for (const Case& c : cases) {
        TempDir gameDir("varnel-nogame");
        c.make(gameDir.path());
        if (std::string(c.what) == "unreadable" && ::access((gameDir.path() / "vn_data.vrl").c_str(), R_OK) == 0)
            continue;  // running as root: every file is readable
        Folders f;
        auto r = runVarnel({"--headless", gameDir.path().string()}, f.runtime.path(), f.config.path());
        EXPECT_EQ(r.exitCode, 1) << c.what;
        const std::string path = (std::filesystem::canonical(gameDir.path()) / "vn_data.vrl").string();
        // A damaged one also leaves the archive reader's line naming the fault first.
        const std::string message = "message: Error!: ゲームデータを読み込めません。\n" + path + "\n";
        ASSERT_GE(r.err.size(), message.size()) << c.what << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << c.what;
        EXPECT_EQ(r.err.find("ゲームを終了しますか"), std::string::npos) << c.what;
    }
}

TEST(Startup, NoFolderAndNoGameBesideTheProgramPrintsUsageWithAHint)
{
    Folders f;
    auto r = runVarnel({"--headless"}, f.runtime.path(), f.config.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no game here"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vn_data.vrl"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: varnel"), std::string::npos) << r.err;
}

namespace {

// The environment variables named, set to the values given (null: unset) while the
// object lives; the old values come back after.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::vector<std::pair<std::string, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) ::setenv(name.c_str(), value, 1);
            else ::unsetenv(name.c_str());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// Started with no folder, the hint names the demo the player has: the installed one
// (its launcher when there is one), the one a source build made beside the program,
// else how to get one.
TEST(Startup, NoFolderSuggestsTheDemoThereIs)
{
    const struct {
        const char* what;
        const char* program;  // where the program lies, below the scratch folder
        bool installedDemo, launcher, builtDemo;
        const char* hint;  // after the scratch folder's path where one is named
    } cases[] = {
        {"installed with launcher", "usr/bin/varnel", true, true, false,
         "e.g. the demo: varnel-demo (or varnel SCRATCH/usr/share/games/varnel-demo)"},
        {"installed folder only", "usr/bin/varnel", true, false, false,
         "e.g. the demo: varnel SCRATCH/usr/share/games/varnel-demo"},
        {"source build", "build/varnel", false, false, true, "e.g. the demo: varnel SCRATCH/build/game"},
        {"nothing", "usr/bin/varnel", false, false, false, "install the varnel-demo package, or run `make demo`"},
    };
    TestGame game;
    game.script("_config", kConfig).script("main", "テスト\n").write();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch("varnel-hint");
        const std::filesystem::path program = scratch.path() / c.program;
        std::filesystem::create_directories(program.parent_path());
        std::error_code ec;
        std::filesystem::create_hard_link(binaryPath("varnel"), program, ec);
        if (ec) std::filesystem::copy_file(binaryPath("varnel"), program);
        if (c.installedDemo)
            writeText(scratch.path() / "usr/share/games/varnel-demo/vn_data.vrl", readFile(game.dir() / "vn_data.vrl"));
        if (c.launcher) writeText(scratch.path() / "usr/games/varnel-demo", "#!/bin/sh\n");
        if (c.builtDemo) writeText(program.parent_path() / "game/vn_data.vrl", readFile(game.dir() / "vn_data.vrl"));
        Folders f;
        const ProcessResult r = runCaptured({program.string(), "--headless"}, f.runtime.path());
        EXPECT_EQ(r.exitCode, 2);
        std::string hint = c.hint;
        if (const auto at = hint.find("SCRATCH"); at != std::string::npos) hint.replace(at, 7, scratch.path().string());
        EXPECT_NE(r.err.find(hint), std::string::npos) << r.err;
    }
}

// No display at all: one line that says so and names --headless, exit 2, no abort.
// A platform plugin chosen by hand is left to Qt.
TEST(Startup, NoDisplaySaysSoInOneLine)
{
    TestGame game;
    game.script("_config", kConfig).script("main", "テスト\n").write();
    Folders f;
    ProcessResult r;
    {
        ScopedEnvironment env({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}});
        r = runVarnel({game.dir().string()}, f.runtime.path(), f.config.path());
    }
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    // The same run headless needs no display.
    {
        ScopedEnvironment env({{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}});
        r = runVarnel({"--headless", game.dir().string()}, f.runtime.path(), f.config.path());
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A --save-dir that does not exist yet is made, parents and all; one that cannot be a
// folder is refused with the usage before anything starts.
TEST(Startup, SaveDirIsCreatedOrRefusedWithTheUsage)
{
    TestGame game;
    game.script("_config", kConfig).script("main", "!V001=7\n").write();
    Folders f;
    writeText(f.work.path() / "a-file", "x");
    struct Case {
        std::string dir;
        int exitCode;
    };
    const Case cases[] = {
        {(f.work.path() / "saves/deep/er").string(), 0},
        {(f.work.path() / "a-file").string(), 2},
        {(f.work.path() / "a-file/below").string(), 2},
    };
    for (const Case& c : cases) {
        auto r = runVarnel({"--headless", "--save-dir", c.dir, game.dir().string()}, f.runtime.path(),
                           f.config.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.dir << r.err;
        if (c.exitCode == 0) {
            // The global data was written into the new folder at the close.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(c.dir) / "save0.dat")) << c.dir;
            EXPECT_EQ(r.err.find("message: Error!"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find("cannot use --save-dir " + c.dir), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("usage: varnel"), std::string::npos) << r.err;
        }
    }
}

// The engine started on a game's source folder says how the game is made from it.
TEST(Startup, SourceTreeGetsTheBuildHint)
{
    TempDir source("varnel-src");
    std::filesystem::create_directories(source.path() / "scripts");
    writeText(source.path() / "scripts/main.txt", "x\n");
    Folders f;
    auto r = runVarnel({"--headless", source.path().string()}, f.runtime.path(), f.config.path());
    EXPECT_EQ(r.exitCode, 1);
    const std::string dir = std::filesystem::canonical(source.path()).string();
    EXPECT_NE(r.err.find("varnel: " + dir +
                         " holds no \"vn_data.vrl\" but a scripts/ folder: it looks like a game source tree; make the "
                         "game with: vrltool build-game " + dir + " OUT, then run: varnel OUT\n"),
              std::string::npos)
        << r.err;
    // The engine's own message follows, as for any folder without the archive.
    EXPECT_NE(r.err.find("message: Error!: ゲームデータを読み込めません。"), std::string::npos) << r.err;
}

// The files a game may leave out are named once, in one line, before any line of the
// game's own; what a script asks for keeps its SCRIPT:LINE line.
TEST(Startup, TraceSumsUpAbsentOptionalFilesInOneLine)
{
    TestGame game;
    game.script("_config", kConfig).script("main", "!V001=1\n*gra A_MISSING\n").write();
    Folders f;
    auto r = runVarnel({"--headless", "--trace", game.dir().string()}, f.runtime.path(), f.config.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const std::string prefix = "optional files absent: ";
    const auto summary = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(summary, lines.end()) << r.err;
    for (const char* name : {"sys_qbtn", "sys_autobar", "sys_meter", "_sprset", "icon/MSCUR01.ani", "icon/MSCUR12.ani"})
        EXPECT_NE(summary->find(name), std::string::npos) << name << "\n" << *summary;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }), 1)
        << r.err;
    const auto asked = std::find(lines.begin(), lines.end(), "main:2: picture 'A_MISSING' not found");
    ASSERT_NE(asked, lines.end()) << r.err;
    EXPECT_LT(summary, asked);
    // Nothing else names an optional file on a line of its own.
    for (const char* noise : {"cursor: icon/", "picture 'sys_", "quick buttons:", "script '_sprset'"})
        EXPECT_EQ(r.err.find(noise), std::string::npos) << noise << "\n" << r.err;
}

TEST(Startup, SecondDesktopCopySaysAnotherIsRunning)
{
    TestGame game;
    game.script("main", "").write();
    Folders f;
    ::setenv("XDG_RUNTIME_DIR", f.runtime.path().c_str(), 1);
    InstanceLock first;
    ASSERT_EQ(first.acquire("VARNELENGINE"), InstanceLock::Result::Acquired);
    // The check comes before any window is made, so no display is needed.
    auto r = runVarnel({game.dir().string()}, f.runtime.path(), f.config.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "varnel: another copy is already running\n");
}

TEST(Startup, HeadlessRunBesideAHeldDesktopLockRuns)
{
    TestGame game;
    game.script("_config", kConfig).script("main", "!V001=7\n").write();
    Folders f;
    ::setenv("XDG_RUNTIME_DIR", f.runtime.path().c_str(), 1);
    InstanceLock desktop;
    ASSERT_EQ(desktop.acquire("VARNELENGINE"), InstanceLock::Result::Acquired);
    auto r = runVarnel({"--headless", game.dir().string()}, f.runtime.path(), f.config.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("another copy"), std::string::npos) << r.err;
}

TEST(Startup, CommandLineErrors)
{
    Folders f;
    auto badInput = f.work.path() / "bad.txt";
    writeText(badInput, "wait 10\n# fine\nfly 1 2\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errContains;
    } cases[] = {
        {{"--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"--input"}, 2, "--input needs a file"},
        {{"--headless", "--epoch", "soon"}, 2, "bad --epoch"},
        // Beyond what the clock can count, and beyond the year 9999 of the save date.
        {{"--headless", "--epoch", "9223372036854775807"}, 2, "bad --epoch"},
        {{"--headless", "--epoch", "253402387200"}, 2, "before the year 10000"},
        {{"--headless", "--epoch", "-1"}, 2, "bad --epoch"},
        {{"a", "b"}, 2, "more than one game folder"},
        {{"--headless", "--input", badInput.string()}, 2, ":3: unknown command 'fly'"},
        {{"--headless", "--input", f.work.path().string()}, 2, f.work.path().string() + " is a folder"},
    };
    for (const auto& c : cases) {
        auto r = runVarnel(c.args, f.runtime.path(), f.config.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
    }
    // The last days of the year 9999 still fit the save date.
    TestGame game;
    game.script("_config", kConfig).script("main", "!V001=7\n").write();
    auto late = runVarnel({"--headless", "--epoch", "253402128000", game.dir().string()}, f.runtime.path(),
                          f.config.path());
    EXPECT_EQ(late.exitCode, 0) << late.err;
    auto help = runVarnel({"--help"}, f.runtime.path(), f.config.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: varnel"), std::string::npos);
}

TEST(Startup, MalformedDefinitionIntegerEndsTheProgram)
{
    struct Case { std::string line, message; };
    const Case cases[] = {
        {"TXW_OFS_X:12a", "TXW_OFS_X: '12a' is not a valid integer value"},
        {"TX_PITCH_X:2147483647", "TX_PITCH_X: '2147483647' is out of range (-4096 to 4096)"},
        {"TXW_SIZE_X:2000000000", "TXW_SIZE_X: '2000000000' is out of range (0 to 4096)"},
        {"NP_SZ_Y:100000", "NP_SZ_Y: '100000' is out of range (0 to 4096)"},
    };
    for (const Case& c : cases) {
        TestGame game;
        game.script("_config", "TITLE:x\n" + c.line + "\n").script("main", "").write();
        Folders f;
        auto r = runVarnel({"--headless", game.dir().string()}, f.runtime.path(), f.config.path());
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_EQ(r.err, "message: Error!: \"_config\" (vn_data.vrl) " + c.message + "\n");
    }
}

TEST(Startup, CloseQueryCancelKeepsRunningAndOkEnds)
{
    TestGame game;
    game.script("_config", kConfig).script("main", "").write();
    TempDir work("varnel-work");
    auto state = work.path() / "after-cancel.json";
    EngineHarness h(game.dir(), "settle\nanswer cancel\nquit\nwait 100\nstate " + state.string() + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.run(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // The cancelled question, then the one at the end of the input, answered OK.
    EXPECT_EQ(err, "message: テストゲーム: ゲームを終了しますか？\nmessage: テストゲーム: ゲームを終了しますか？\n");
    auto j = readJson(state);
    EXPECT_FALSE(j["quitRequested"].get<bool>());
    EXPECT_TRUE(h.platform->closed());
    EXPECT_EQ(h.platform->caption(), "テストゲーム");
}

TEST(Startup, VirtualClockIsDeterministic)
{
    TestGame game;
    game.script("main", "!V000=1\n").write();
    uint64_t first = 0;
    for (int run = 0; run < 2; ++run) {
        EngineHarness h(game.dir(), "wait 1000\n");
        testing::internal::CaptureStderr();
        h.run();
        testing::internal::GetCapturedStderr();
        // 20 ms passes: about 50 of them in one virtual second, the same every run.
        EXPECT_GE(h.engine->state.idlePassCount, 49);
        EXPECT_LE(h.engine->state.idlePassCount, 52);
        EXPECT_EQ(h.engine->state.tickCount, 18);  // 55 ms ticks in 1000 ms
        if (run == 0) first = h.platform->now();
        else EXPECT_EQ(h.platform->now(), first);
    }
}

// A platform whose clock the test sets; only what the pacer uses is real.
namespace {
struct ClockPlatform : HeadlessPlatform {
    ClockPlatform() : HeadlessPlatform(HeadlessOptions{}) {}
    uint32_t tickCount() override { return clock; }
    void sleep(int ms) override
    {
        slept += ms;
        clock += static_cast<uint32_t>(ms);
    }
    void pumpEvents() override { ++pumps; }
    uint32_t clock = 0;
    int slept = 0;
    int pumps = 0;
};
}  // namespace

TEST(FramePacer, ReportsIntervalsThatPassed)
{
    struct Case {
        uint32_t start, lateBy;
        int interval;
        int expectN, expectSleep;
    } cases[] = {
        {1000, 130, 50, 3, 20},   // the example: 130 ms late on a 50 ms interval
        {1000, 10, 50, 1, 40},    // on time: sleeps out the rest
        {1000, 50, 50, 2, 50},    // exactly one interval late
        {0xFFFFFFF0u, 30, 20, 2, 10},  // across the wrap of the counter
    };
    for (const auto& c : cases) {
        ClockPlatform p;
        p.clock = c.start;
        FramePacer pacer;
        pacer.start(p);
        p.clock += c.lateBy;
        EXPECT_EQ(pacer.wait(p, c.interval), c.expectN) << c.lateBy;
        EXPECT_EQ(p.slept, c.expectSleep) << c.lateBy;
        EXPECT_EQ(pacer.mark, c.start + static_cast<uint32_t>(c.expectN * c.interval));
        EXPECT_EQ(p.pumps, 1);
    }
}

TEST(FramePacer, WaitUntilSleepsOnlyForFutureDeadlines)
{
    ClockPlatform p;
    p.clock = 500;
    waitUntil(p, 520);
    EXPECT_EQ(p.slept, 20);
    waitUntil(p, 100);
    EXPECT_EQ(p.slept, 20);
    EXPECT_EQ(p.pumps, 2);
}

TEST(InputScript, ParsesEveryCommand)
{
    std::string error;
    auto commands = parseInputScript(
        "wait 5\nsettle\nsettle 300\nmove 1 2\nclick 3 4\nclick 5 6 right\nkey F12\nkeydown Ctrl\nkeyup Ctrl\n"
        "type こんにちは # not a comment\nwheel -120\nanswer cancel\nshot a.png\nstate /x/s.json # comment\nquit\n",
        "/base", error);
    ASSERT_TRUE(commands) << error;
    ASSERT_EQ(commands->size(), 15u);
    using K = InputCommand::Kind;
    const auto& c = *commands;
    EXPECT_EQ(c[0].kind, K::Wait);
    EXPECT_EQ(c[1].a, 60000);
    EXPECT_EQ(c[2].a, 300);
    EXPECT_EQ(c[5].button, MouseButton::Right);
    EXPECT_EQ(c[6].key, Key::F12);
    EXPECT_EQ(c[9].text, "こんにちは # not a comment");
    EXPECT_EQ(c[10].a, -120);
    EXPECT_EQ(c[11].a, 0);
    EXPECT_EQ(c[12].text, "/base/a.png");
    EXPECT_EQ(c[13].text, "/x/s.json");
    EXPECT_EQ(c[14].kind, K::Quit);

    const char* bad[] = {"wait", "wait -1", "click 1", "click 1 2 side", "key Hyper", "answer maybe", "shot", "jump"};
    for (const char* line : bad) {
        EXPECT_FALSE(parseInputScript(std::string("# first\n") + line + "\n", "", error)) << line;
        EXPECT_EQ(error.substr(0, 2), "2:") << line;
    }
}

TEST(Startup, SettingsFillPlayerNamesGlobalsAndClearCount)
{
    TestGame game;
    game.script("_config", std::string(kConfig).insert(std::string(kConfig).find("END"), "DEFAULT_NAME:山田\nDEFAULT_NAME2:太郎\n"))
        .script("main", "")
        .write();
    struct Case {
        const char* playerName2;
        const char* clearShared;  // under the shared game-clear key, or null
        int expectS6;
        int expectS100;
    } cases[] = {
        {nullptr, nullptr, 0, 0},   // fresh user: default names, nothing cleared
        {"花子", "3", 1, 3},        // a changed given name; three clears counted by "gameclr"
    };
    for (const auto& c : cases) {
        EngineHarness h(game.dir(), "settle\n");
        const std::string key = "Software\\Testers\\Varnel", section = "STARTUP";
        h.settings.setValue(key, section, "GV03", "-17");
        h.settings.setValue(key, section, "Clear", "1");
        if (c.playerName2) h.settings.setValue(key, section, "PlayerName2", *utf8ToSjis(c.playerName2));
        if (c.clearShared) h.settings.setValue("Software\\Corvenda", "vosk", "Clear", c.clearShared);
        testing::internal::CaptureStderr();
        h.run();
        testing::internal::GetCapturedStderr();
        const auto& vars = h.engine->state.vars;
        EXPECT_EQ(vars.G[3], -17);
        EXPECT_EQ(vars.S[6], c.expectS6);
        EXPECT_EQ(vars.S[100], c.clearShared ? c.expectS100 : 1);
        EXPECT_EQ(sjisToUtf8(vars.strings[0].data()), "山田");
        EXPECT_EQ(sjisToUtf8(vars.strings[1].data()), c.playerName2 ? c.playerName2 : "太郎");
    }
}

// Scripts read the two display settings through S050 and S051: 1 and 1 for a fresh
// player, the stored values otherwise.
TEST(Startup, DatePanelAndWindowStyleReachTheirSystemIntegers)
{
    TestGame game;
    game.script("_config", kConfig).script("main", "").write();
    {
        EngineHarness fresh(game.dir(), "settle\n");
        testing::internal::CaptureStderr();
        EXPECT_EQ(fresh.run(), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fresh.engine->state.vars.S[50], 1);
        EXPECT_EQ(fresh.engine->state.vars.S[51], 1);
    }
    EngineHarness stored(game.dir(), "settle\n");
    stored.settings.setValue("Software\\Testers\\Varnel", "STARTUP", "DatePanel", "0");
    stored.settings.setValue("Software\\Testers\\Varnel", "STARTUP", "TXWStyle", "3");
    testing::internal::CaptureStderr();
    EXPECT_EQ(stored.run(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(stored.engine->state.vars.S[50], 0);
    EXPECT_EQ(stored.engine->state.vars.S[51], 3);
}
