// `vrltool desktop-entry`: the menu entry of one game.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <string>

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
    const auto at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const auto end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

struct Entry {
    int exitCode = -1;
    std::string text;
};

Entry writeEntry(const fs::path& gameDir, const fs::path& out, const std::string& extra = {})
{
    const std::string command = shellQuoted(test::binaryPath("vrltool")) + " desktop-entry " + shellQuoted(gameDir) + " --out " +
                                shellQuoted(out) + extra + " >/dev/null";
    Entry e;
    const int status = std::system(command.c_str());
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
        fs::copy_file(game.dir() / "vn_data.vrl", folder / "vn_data.vrl");
        const Entry e = writeEntry(folder, dir.path() / "game.desktop");
        ASSERT_EQ(e.exitCode, 0);
        EXPECT_EQ(e.text.rfind("[Desktop Entry]\n", 0), 0u) << e.text;
        EXPECT_EQ(keyLine(e.text, "Name"), "Name=月夜の物語");
        EXPECT_EQ(keyLine(e.text, "Icon"), "Icon=org.varnel.Varnel");
        const std::string parent = fs::canonical(dir.path()).string();
        const bool plain = std::string(c.folder) == "plain";
        const std::string execGame = plain ? parent + "/" + c.execArg : "\"" + parent + "/" + c.execArg;
        EXPECT_EQ(keyLine(e.text, "Exec"), "Exec=" + engine.string() + " " + execGame);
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

// The demo game's entry, as a player would make it.
TEST(DesktopEntry, DemoGame)
{
    const fs::path demo = fs::path(VARNEL_BINARY_DIR) / "game";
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
