// `vrltool desktop-entry`: the menu entry of one game.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/AppId.h"
#include "common/TestGame.h"
#include "install/InstallTestUtil.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

using test::haveProgram;
using test::shellQuoted;

// The line of `key` in a desktop entry ("" when it has none).
std::string keyLine(const std::string& text, const std::string& key)
{
    // Searching for "\n" + key + "=" makes the key start a line, so "Name" never matches
    // "GenericName=", and a key on the first line is not found. For "[Desktop
    // Entry]\nName=X\nIcon=Y", key "Name" gives at = 15, and the substring from 16 up to the next
    // newline is "Name=X". With no newline after the last line, end is npos and substr takes the
    // rest.
    const auto at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const auto end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

// Result of one tool run: exitCode stays -1 when the process did not exit normally, and text stays
// empty when no output file exists.
struct Entry {
    int exitCode = -1;
    std::string text;
};

Entry writeEntry(const fs::path& gameDir, const fs::path& out, const std::string& extra = {})
{
    // Each path is quoted here, but `extra` is appended as it is, so callers quote its arguments
    // themselves; stdout is discarded and stderr is kept.
    const std::string command = shellQuoted(test::binaryPath("vrltool")) + " desktop-entry " + shellQuoted(gameDir) + " --out " +
                                shellQuoted(out) + extra + " >/dev/null";
    Entry e;
    const int status = std::system(command.c_str());
    // std::system returns a wait status; a run ended by a signal is reported as -1 instead of a
    // code.
    e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (fs::exists(out)) e.text = test::readFile(out);
    return e;
}

// Folder names the Exec key must quote (a space, "$", a quote, a backslash, "%")
// come back exactly as the format wants them.
TEST(DesktopEntry, NamedAfterTheTitleAndStartingThatGame)
{
    test::TestGame game("entry");
    game.script("_config", "TITLE:月夜の物語\n").script("main", "テスト\n\\\n").write();
    const fs::path engine = fs::path(test::binaryPath("varnel"));
    const struct {
        const char* folder;
        // The Exec value is written in the desktop entry format: inside a quoted argument "$", '"'
        // and "\" get a backslash, and that string is escaped again, so "$" appears as \\$ and one
        // backslash as four; "%" is doubled to "%%". Every case except "plain" ends with the
        // closing quote.
        const char* execArg;  // the game folder as the Exec key shows it, after the folder's parent
    } cases[] = {
        {"plain", "plain"},
        {"My Game", "My Game\""},
        {"cost $5 \"100%\"", "cost \\\\$5 \\\\\"100%%\\\\\"\""},
        {"back\\slash", "back\\\\\\\\slash\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        test::TempDir dir("varnel-entry");
        const fs::path folder = dir.path() / c.folder;
        fs::create_directories(folder);
        // Only the folder name changes between cases; the game data is the same copied file.
        fs::copy_file(game.dir() / "vn_data.vrl", folder / "vn_data.vrl");
        const Entry e = writeEntry(folder, dir.path() / "game.desktop");
        ASSERT_EQ(e.exitCode, 0);
        EXPECT_EQ(e.text.rfind("[Desktop Entry]\n", 0), 0u) << e.text;
        EXPECT_EQ(keyLine(e.text, "Name"), "Name=月夜の物語");
        EXPECT_EQ(keyLine(e.text, "Icon"), "Icon=org.varnel.Varnel");
        // The expected path is built from the canonical parent, because the Exec key holds the
        // resolved folder, which differs when the temporary folder is reached through a symlink.
        const std::string parent = fs::canonical(dir.path()).string();
        const bool plain = std::string(c.folder) == "plain";
        // A folder that needs no quoting gets no opening quote; the others get one before the
        // parent.
        const std::string execGame = plain ? parent + "/" + c.execArg : "\"" + parent + "/" + c.execArg;
        EXPECT_EQ(keyLine(e.text, "Exec"), "Exec=" + engine.string() + " " + execGame);
        // Validation runs only where the validator is installed; otherwise only the key
        // comparisons check the file.
        if (haveProgram("desktop-file-validate")) {
            const std::string validate = "desktop-file-validate " + shellQuoted(dir.path() / "game.desktop");
            EXPECT_EQ(std::system(validate.c_str()), 0) << e.text;
        }
    }
}

TEST(DesktopEntry, IconAndRefusals)
{
    test::TestGame game("entry");
    game.script("_config", "TITLE:題\n").script("main", "テスト\n\\\n").write();
    test::TempDir dir("varnel-entry");
    test::TempDir noGame("varnel-nogame");
    fs::create_directories(dir.path() / "icons");
    const fs::path icon = dir.path() / "icons" / "game.png";
    std::ofstream(icon) << "png";

    Entry e = writeEntry(game.dir(), dir.path() / "a.desktop", " --icon " + shellQuoted(icon));
    ASSERT_EQ(e.exitCode, 0);
    EXPECT_EQ(keyLine(e.text, "Icon"), "Icon=" + icon.string());
    EXPECT_EQ(writeEntry(game.dir(), dir.path() / "b.desktop", " --icon " + shellQuoted(dir.path() / "none.png")).exitCode, 1);
    EXPECT_EQ(writeEntry(noGame.path(), dir.path() / "c.desktop").exitCode, 1);
    EXPECT_EQ(writeEntry(game.dir(), dir.path() / "d.desktop", " --icon").exitCode, 2);
    EXPECT_FALSE(fs::exists(dir.path() / "b.desktop") || fs::exists(dir.path() / "c.desktop") ||
                 fs::exists(dir.path() / "d.desktop"));
}

TEST(DesktopEntry, WindowNameFromTheGameFolder)
{
    const struct {
        const char* folder;
        const char* id;
    } cases[] = {
        {"/games/mygame", "varnel-mygame"}, {"/games/My Game!", "varnel-my-game"},
        {"/games/mygame/", "varnel-mygame"}, {"/usr/share/games/varnel-demo", "varnel-demo"},
        {"/games/varnel", "varnel-varnel"},  {"/games/月夜", "varnel-game"},
        {"build/game", "varnel-game"},
    };
    // The cases show the rules: the name is lowercased, a run of other characters becomes one "-"
    // and a trailing one is dropped ("My Game!" gives "varnel-my-game"), a trailing slash is
    // ignored, a name already starting with "varnel-" is not prefixed again, but plain "varnel"
    // is. "月夜" keeps no characters and falls back to "game".
    for (const auto& c : cases) EXPECT_EQ(gameAppId(c.folder), c.id) << c.folder;
}

// No entry of the project claims folders (it made the engine the handler of every
// folder on desktops without one of their own), and each names the window class its
// program shows: "varnel" for the engine's, the game's own for a game's.
TEST(DesktopEntry, NoEntryClaimsFoldersAndEachNamesItsWindow)
{
    test::TestGame game("entry");
    game.script("_config", "TITLE:題\n").script("main", "テスト\n\\\n").write();
    test::TempDir dir("varnel-entry");
    const fs::path folder = dir.path() / "My Game";
    fs::create_directories(folder);
    fs::copy_file(game.dir() / "vn_data.vrl", folder / "vn_data.vrl");
    const std::string command = "cd " + shellQuoted(dir.path()) + " && " + shellQuoted(test::binaryPath("vrltool")) +
                                " desktop-entry " + shellQuoted(folder) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const struct {
        fs::path file;
        const char* wmClass;
    } entries[] = {
        {fs::path(VARNEL_SOURCE_DIR) / "dist" / "org.varnel.Varnel.desktop", "varnel"},
        {dir.path() / "varnel-my-game.desktop", "varnel-my-game"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.file.string());
        const std::string text = test::readFile(e.file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("inode/directory"), std::string::npos) << text;
        // keyLine returns "" when the key is absent, so this requires that there is no MimeType
        // line at all.
        EXPECT_EQ(keyLine(text, "MimeType"), "") << text;
        EXPECT_EQ(keyLine(text, "StartupWMClass"), std::string("StartupWMClass=") + e.wmClass);
        if (haveProgram("desktop-file-validate"))
            EXPECT_EQ(std::system(("desktop-file-validate " + shellQuoted(e.file)).c_str()), 0) << text;
    }
}

// `--remove` takes away the entries `desktop-entry` wrote for that game (in the current
// folder and among the player's menu entries, or the --out file), even once the game
// folder is gone, and leaves a file of the same name that belongs to another game.
TEST(DesktopEntry, RemoveTakesAwayOnlyThatGamesEntries)
{
    test::TestGame game("entry");
    game.script("_config", "TITLE:題\n").script("main", "テスト\n\\\n").write();
    // The id is computed from the canonical folder, the same resolved path the written entry
    // names.
    const fs::path folder = fs::canonical(game.dir());
    const std::string id = gameAppId(folder.string());
    const struct {
        const char* what;
        bool inCurrent, inMenu, foreign, byOut, gameGone;
        int exitCode;
    } cases[] = {
        {"both places", true, true, false, false, false, 0},
        {"menu only, game gone", false, true, false, false, true, 0},
        {"the --out file", false, false, false, true, false, 0},
        {"none", false, false, false, false, false, 1},
        {"another game's file of that name", false, true, true, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir("varnel-entry");
        const fs::path current = dir.path() / "cwd", menu = dir.path() / "data" / "applications";
        fs::create_directories(current);
        fs::create_directories(menu);
        const fs::path written = dir.path() / "written.desktop";
        ASSERT_EQ(writeEntry(folder, written).exitCode, 0);
        std::string text = test::readFile(written);
        // This replaces the leading "/" of the Path value, so "Path=/tmp/x" becomes
        // "Path=/elsewhere/tmp/x" and the entry names a different game folder.
        if (c.foreign) text.replace(text.find("\nPath=") + 6, 1, "/elsewhere/");
        std::vector<fs::path> placed;
        if (c.inCurrent) placed.push_back(current / (id + ".desktop"));
        if (c.inMenu) placed.push_back(menu / (id + ".desktop"));
        if (c.byOut) placed.push_back(dir.path() / "out.desktop");
        for (const fs::path& p : placed) std::ofstream(p, std::ios::binary) << text;
        const fs::path gameArg = c.gameGone ? dir.path() / "gone" / folder.filename() : folder;
        if (c.gameGone) fs::create_directories(gameArg.parent_path());
        // A game removed already: its entry still names the folder it was in.
        if (c.gameGone) {
            for (const fs::path& p : placed) {
                std::string t = test::readFile(p);
                const auto at = t.find("\nPath=") + 6;
                // The whole Path value, up to its newline, is replaced with the missing folder, so
                // the entry still matches that argument.
                t.replace(at, t.find('\n', at) - at, gameArg.string());
                std::ofstream(p, std::ios::binary | std::ios::trunc) << t;
            }
        }
        // Unlike writeEntry, this also discards stderr, since cases that remove nothing are
        // expected to complain.
        const std::string command = "cd " + shellQuoted(current) + " && XDG_DATA_HOME=" + shellQuoted(dir.path() / "data") +
                                    " " + shellQuoted(test::binaryPath("vrltool")) + " desktop-entry --remove " +
                                    shellQuoted(gameArg) + (c.byOut ? " --out " + shellQuoted(dir.path() / "out.desktop") : "") +
                                    " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // The tool exits with 0 when it removed something, and with 1 when nothing matched, as in
        // the "none" and foreign cases.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode);
        // Each placed copy must be gone, except the foreign one, which must remain.
        for (const fs::path& p : placed) EXPECT_EQ(fs::exists(p), c.foreign) << p;
        EXPECT_TRUE(fs::exists(written));
    }
}

// The demo game's entry, as a player would make it.
TEST(DesktopEntry, DemoGame)
{
    const fs::path demo = fs::path(VARNEL_BINARY_DIR) / "game";
    // Without a built demo game this test is skipped rather than failed.
    if (!fs::exists(demo / "vn_data.vrl")) GTEST_SKIP() << "the demo game is not built (make demo)";
    test::TempDir dir("varnel-entry");
    const Entry e = writeEntry(demo, dir.path() / "demo.desktop");
    ASSERT_EQ(e.exitCode, 0);
    EXPECT_EQ(keyLine(e.text, "Name"), "Name=ヴァーネル デモ");
    if (haveProgram("desktop-file-validate"))
        EXPECT_EQ(std::system(("desktop-file-validate " + shellQuoted(dir.path() / "demo.desktop")).c_str()), 0);
}

}  // namespace
}  // namespace varnel
