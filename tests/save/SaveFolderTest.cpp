// Where an installed game saves: a game folder the engine may not write sends the
// saves to DATA_HOME/varnel/GAME_ID, a writable one keeps them, --save-dir wins; the
// game saves and loads there without a single message box.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/TestGame.h"
#include "data/MemorySettingsBackend.h"
#include "data/ShiftJis.h"
#include "engine/SaveGame.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TestGame;

// Per the rows, "/", "\" and tab become "_", a leading dot becomes "_", and an empty id gives
// "unnamed". A name over 200 bytes drops its last whole character: 150 x plus 月 stays, but 199 x
// plus 月 would pass 200 in either encoding, so 月 goes.
TEST(SaveFolder, NameFromTheGameId)
{
    const struct {
        std::string gameId;  // UTF-8 here, Shift-JIS in the definition
        std::string name;
    } cases[] = {
        {"VarnelDemo", "VarnelDemo"},
        {"月夜", "月夜"},
        {"a/b\\c", "a_b_c"},
        {"..", "_."},
        {".hidden", "_hidden"},
        {"tab\there", "tab_here"},
        {"", "unnamed"},
        {std::string(150, 'x') + "月", std::string(150, 'x') + "月"},
        // Cut at 200 bytes, never inside a character.
        {std::string(199, 'x') + "月", std::string(199, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameId);
        // The id is converted to Shift-JIS first, because saveFolderName takes the bytes the game
        // definition holds.
        EXPECT_EQ(saveFolderName(*utf8ToSjis(c.gameId)), c.name);
    }
}

// The slash in GAME_ID turns into "_" in the folder name, which is why kFolderOfTheId reads
// Saves_Test.
const char kFolderGameConfig[] = "TITLE:保存先\nMAKER_REG:Software\\Testers\\Folder\nGAME_ID:Saves/Test\nEND\n";
// V001 is 7 at the first click wait and 8 at the second: a game saved at the second
// and loaded at the first shows 8.
const char kFolderGameMain[] = "!S000=0\n!S028=1\n!V001=7\n一行目\n\\\n!V001=8\n二行目\n\\\n";
// The first click passes the wait where V001 is 7, so the save dialog opens on the second wait and
// slot 3 is saved with V001 at 8.
const char kFolderSaveInput[] = "settle\nclick 400 300\nsettle\ntype s\ndialog save 3\n";
const char kFolderOfTheId[] = "Saves_Test";

// The headless platform with a game folder it is told it may not write (whoever
// runs the test), counting the message boxes.
class ReadOnlyGamePlatform : public HeadlessPlatform {
public:
    ReadOnlyGamePlatform(HeadlessOptions o, bool gameWritable)
        : HeadlessPlatform(std::move(o)), gameWritable_(gameWritable)
    {
    }
    bool folderWritable(const std::string& path) override
    {
        // Refuses whenever gameWritable_ is false. Otherwise the base check still decides, so the
        // writable cases depend on the temp folder really being writable.
        return gameWritable_ && HeadlessPlatform::folderWritable(path);
    }
    // The close question at the end of the input is no message about the saves.
    bool messageBox(const std::string& text, const std::string& caption, MessageIcon icon, bool okCancel) override
    {
        // Only plain boxes are counted, and the answer still comes from the headless base.
        if (!okCancel) ++boxes;
        return HeadlessPlatform::messageBox(text, caption, icon, okCancel);
    }
    int boxes = 0;

private:
    bool gameWritable_;
};

// The state stays null when a run is given no state file.
struct FolderRun {
    int exitCode = -1;
    int boxes = 0;
    nlohmann::json state;
};

// Each call builds a fresh platform, settings store and engine, so a load run shares nothing with
// the save run but the files on disk. With a state file, a "state" line is appended so the engine
// writes its state there when the input ends.
FolderRun runInFolder(const TestGame& game, bool gameWritable, const std::string& saveDir, const fs::path& dataHome,
                      const std::string& input, const fs::path& stateFile)
{
    HeadlessOptions options;
    std::string error;
    auto commands = parseInputScript(input + (stateFile.empty() ? "" : "state " + stateFile.string() + "\n"),
                                     game.dir().string(), error);
    // A script that does not parse ends the test with the parser's message.
    if (!commands) throw std::runtime_error(error);
    options.input = std::move(*commands);
    options.haveInput = true;
    ReadOnlyGamePlatform platform(std::move(options), gameWritable);
    MemorySettingsBackend settings;
    EngineOptions engineOptions;
    engineOptions.gameDir = game.dir().string();
    engineOptions.saveDir = saveDir;
    engineOptions.dataHome = dataHome.string();
    Engine engine(platform, settings, engineOptions);
    FolderRun run;
    run.exitCode = engine.run();
    run.boxes = platform.boxes;
    // Parsing without exceptions yields a discarded value on bad or missing JSON, so the later
    // checks fail instead of throwing.
    if (!stateFile.empty()) run.state = nlohmann::json::parse(test::readFile(stateFile), nullptr, false);
    return run;
}

TEST(SaveFolder, ChosenByWhetherTheGameFolderCanBeWritten)
{
    enum class Where { Game, Data, Given };
    const struct {
        const char* what;
        bool gameWritable;
        bool saveDirGiven;
        Where where;
    } cases[] = {
        {"writable game folder", true, false, Where::Game},
        {"read-only game folder", false, false, Where::Data},
        {"--save-dir with a read-only game folder", false, true, Where::Given},
        {"--save-dir with a writable game folder", true, true, Where::Given},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh game and fresh temp folders for each case, so no case sees files from an earlier
        // one.
        TestGame game("savefolder");
        game.script("_config", kFolderGameConfig).script("main", kFolderGameMain).write();
        TempDir data("savefolder-data");
        TempDir given("savefolder-given");
        // The "share" folder is never created here, so its absence shows the engine did not write
        // below the data home.
        const fs::path dataHome = data.path() / "share";
        const std::string saveDir = c.saveDirGiven ? given.path().string() : std::string();
        // For example, a read-only game folder without --save-dir expects share/varnel/Saves_Test.
        const fs::path expected = c.where == Where::Game   ? game.dir()
                                  : c.where == Where::Data ? dataHome / "varnel" / kFolderOfTheId
                                                           : given.path();

        const FolderRun saved = runInFolder(game, c.gameWritable, saveDir, dataHome, kFolderSaveInput, {});
        EXPECT_EQ(saved.exitCode, 0);
        EXPECT_EQ(saved.boxes, 0);
        // The global data, kaiso.dat and the slot must all land in the same chosen folder.
        for (const char* file : {"save0.dat", "kaiso.dat", "save/save03.dat"})
            EXPECT_TRUE(fs::is_regular_file(expected / file)) << file;
        if (c.where != Where::Game) {
            EXPECT_FALSE(fs::exists(game.dir() / "save0.dat"));
            EXPECT_FALSE(fs::exists(game.dir() / "save"));
        }
        if (c.where != Where::Data) EXPECT_FALSE(fs::exists(dataHome));

        // A fresh start finds the slot where it went and loads it.
        const FolderRun loaded = runInFolder(game, c.gameWritable, saveDir, dataHome,
                                             "settle\ntype l\ndialog load 3\nsettle\n", data.path() / "state.json");
        EXPECT_EQ(loaded.boxes, 0);
        // The load run stops at the first wait, where V001 is 7, so 8 shows slot 3 was found and
        // loaded from that folder.
        EXPECT_EQ(loaded.state["V"]["1"], 8) << loaded.state.dump(1);
    }
}

// The real program on a game folder the player really cannot write. Under root the
// program runs as "nobody", for whom the folder is as closed as for any player.
TEST(SaveFolder, TheProgramOnAReadOnlyGameFolder)
{
    const struct {
        const char* what;
        // Without XDG_DATA_HOME, the engine is expected to fall back to HOME/.local/share.
        bool xdgDataHome;  // else the default below HOME
    } cases[] = {{"XDG_DATA_HOME", true}, {"~/.local/share", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame game("savefolder");
        game.script("_config", kFolderGameConfig).script("main", kFolderGameMain).write();
        TempDir player("savefolder-player");
        const fs::path home = player.path() / "home";
        const fs::path dataHome = c.xdgDataHome ? player.path() / "data" : home / ".local" / "share";
        fs::create_directories(home);
        fs::create_directories(player.path() / "runtime");
        test::writeText(player.path() / "save.txt", kFolderSaveInput);
        test::writeText(player.path() / "load.txt", "settle\ntype l\ndialog load 3\nsettle\nstate " +
                                                        (player.path() / "state.json").string() + "\n");
        const bool asRoot = ::geteuid() == 0;
        constexpr uid_t kNobody = 65534;
        // Under root, the player tree is handed to nobody so the child can write its home, config,
        // state and error files. The game folder keeps its owner and is closed to writing below.
        if (asRoot) {
            // The recursive iterator leaves out its starting folder, which is why that folder is
            // chowned on its own afterwards.
            for (const auto& entry : fs::recursive_directory_iterator(player.path()))
                ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chown(player.path().c_str(), kNobody, kNobody), 0);
        }
        // Replaces the mode with read and search for everyone, so neither the owner nor nobody can
        // write the game folder.
        fs::permissions(game.dir(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

        // The message boxes a run showed, but the close question at the end of its input.
        const auto messages = [](const std::string& err) {
            // An empty result means the run showed no message box.
            std::string found;
            std::istringstream lines(err);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("message:", 0) == 0 && line.find("ゲームを終了しますか") == std::string::npos)
                    found += line + "\n";
            return found;
        };
        auto play = [&](const char* inputName) {
            // The child drops to nobody when running as root, sets the player's environment, sends
            // stderr to "<input>.err" and stdout to /dev/null, then runs the real binary headless.
            // Exit codes 125, 126 and 127 mark a failed privilege drop, a failed redirection and a
            // failed exec.
            const pid_t pid = ::fork();
            if (pid == 0) {
                // The groups and the gid are changed before the uid, because once the uid is no
                // longer root the process may not change its group.
                if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                    ::_exit(125);
                ::setenv("HOME", home.c_str(), 1);
                if (c.xdgDataHome) ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
                else ::unsetenv("XDG_DATA_HOME");
                ::setenv("XDG_RUNTIME_DIR", (player.path() / "runtime").c_str(), 1);
                ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
                const std::string err = (player.path() / (std::string(inputName) + ".err")).string();
                if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) ::_exit(126);
                const std::string engine = test::binaryPath("varnel");
                const std::string input = (player.path() / inputName).string();
                const std::string config = (player.path() / "config").string();
                ::execl(engine.c_str(), engine.c_str(), "--headless", "--config-dir", config.c_str(), "--input",
                        input.c_str(), game.dir().c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A child killed by a signal gives -1, which fails the exit check.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        EXPECT_EQ(play("save.txt"), 0);
        const std::string saveErr = test::readFile(player.path() / "save.txt.err");
        EXPECT_EQ(messages(saveErr), "") << saveErr;
        // With the game folder closed, both cases expect the saves below the data home.
        const fs::path folder = dataHome / "varnel" / kFolderOfTheId;
        for (const char* file : {"save0.dat", "kaiso.dat", "save/save03.dat"})
            EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
        EXPECT_FALSE(fs::exists(game.dir() / "save0.dat"));

        // load.txt ends with a state line, so the engine writes state.json in the player folder.
        EXPECT_EQ(play("load.txt"), 0);
        const std::string loadErr = test::readFile(player.path() / "load.txt.err");
        EXPECT_EQ(messages(loadErr), "") << loadErr;
        const auto state = nlohmann::json::parse(test::readFile(player.path() / "state.json"), nullptr, false);
        // As in the in-process test, 8 can only come from the slot saved at the second wait.
        EXPECT_EQ(state["V"]["1"], 8);
        // The temporary folders go again.
        fs::permissions(game.dir(), fs::perms::owner_all, fs::perm_options::add);
    }
}

}  // namespace
}  // namespace varnel
