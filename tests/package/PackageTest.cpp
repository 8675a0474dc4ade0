// `vrltool package`: a built game as a Debian package. What the package holds, that
// lintian finds no error in it, that its launcher starts the game it unpacked, and that
// bad input is refused in one line without leaving anything behind.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/AppId.h"
#include "common/TestGame.h"
#include "graphics/PngFile.h"
#include "install/InstallTestUtil.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

using test::capture;
using test::haveProgram;
using test::shell;
using test::shellQuoted;

// Every file and folder below `dir`, relative to it.
std::set<std::string> listing(const fs::path& dir)
{
    // The error_code form of the iterator means a missing or unreadable folder gives an empty set
    // instead of throwing. Iteration also stops at the first error, so the listing can be partial.
    std::set<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().lexically_relative(dir).string());
    return names;
}

// Writes a picture of the given size as a PNG, creating its folders first. ASSERT_TRUE in a void
// helper only returns from the helper, so the calling test goes on after a failed write.
void writePicture(const fs::path& path, int width, int height)
{
    fs::create_directories(path.parent_path());
    Surface picture(width, height);
    ASSERT_TRUE(writePng(picture, path.string()));
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& path)
{
    const std::string png = test::readFile(path);
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // so width sits at offset 16 and height at 20. 24 bytes is the least that holds both. A
    // shorter file gives {0, 0}, which never matches a real icon size.
    if (png.size() < 24) return {0, 0};
    const auto be32 = [&](size_t at) {
        // Each char goes through uint8_t before widening, so bytes above 127 do not sign-extend
        // into the upper bits. For example, bytes 00 00 01 00 read as 256.
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

bool havePackagingTools()
{
    // Only the tests that build a real package call this. The refusal tests run without dpkg-deb,
    // and the failure test puts a dpkg-deb of its own on PATH.
    return haveProgram("dpkg-deb") && haveProgram("gzip");
}

// A small game: one line of text and a click.
void writeSmallGame(test::TestGame& game)
{
    // The title set in _config is what later checks look for in the control fields and the desktop
    // entry.
    game.script("_config", "TITLE:小さな物語\nGAME_ID:small\n").script("main", "テスト\n\\\n").write();
}

// Checks an unpacked package: its launcher starts the game in it, headless, with the
// engine of this build standing in for the installed one.
void expectLauncherRunsTheGame(const fs::path& root, const std::string& id)
{
    test::TempDir run("varnel-package-run");
    const fs::path state = run.path() / "state.json";
    // The headless input waits 2000 ms and then writes the game state to state.json. That file's
    // existence is the proof that the launched game actually ran its input.
    std::ofstream(run.path() / "input.txt") << "wait 2000\nstate " << state.string() << "\n";
    // VARNEL_ENGINE points the unpacked launcher at this build's engine. The runtime, save and
    // config folders all sit in the temporary folder, so the run touches nothing outside it. Leak
    // detection is off so a sanitizer leak report cannot turn the exit code nonzero.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 XDG_RUNTIME_DIR=" + shellQuoted(run.path()) +
                                " VARNEL_ENGINE=" + shellQuoted(test::binaryPath("varnel")) + " " +
                                shellQuoted(root / "usr/games" / id) + " --headless --input " +
                                shellQuoted(run.path() / "input.txt") + " --save-dir " + shellQuoted(run.path() / "saves") +
                                " --config-dir " + shellQuoted(run.path()) + " > /dev/null 2> " +
                                shellQuoted(run.path() / "err");
    EXPECT_EQ(shell(command), 0) << test::readFile(run.path() / "err");
    EXPECT_TRUE(fs::exists(state)) << test::readFile(run.path() / "err");
}

void expectLintianClean(const fs::path& deb, const fs::path& scratch)
{
    // Without lintian the check is skipped silently and counts as passed.
    if (!haveProgram("lintian")) return;
    const fs::path log = scratch / "lintian.log";
    // With --fail-on error only errors give a nonzero exit; warnings go to the log, which is
    // printed only when the check fails.
    EXPECT_EQ(shell("lintian --fail-on error " + shellQuoted(deb) + " > " + shellQuoted(log) + " 2>&1"), 0)
        << test::readFile(log);
}

// The parts every package holds: its files, their owners and modes, the control fields.
void expectPackageParts(const fs::path& deb, const std::string& id, const std::string& changelog, const fs::path& scratch)
{
    // dpkg-deb --contents prints one tar-style line per entry: mode, owner/group, size, time, then
    // ./path. The lambda matches " ./path\n", so a path must be a whole entry and not a prefix of
    // a longer one.
    const std::string contents = capture("dpkg-deb --contents " + shellQuoted(deb), scratch);
    const auto has = [&](const std::string& path) { return contents.find(" ./" + path + "\n") != std::string::npos; };
    // Entry, icon and metadata carry the name the engine gives the game's window.
    const std::string app = gameAppId(id);
    std::vector<std::string> expected = {"usr/share/games/" + id + "/vn_data.vrl",
                                         "usr/games/" + id,
                                         "usr/share/applications/" + app + ".desktop",
                                         "usr/share/metainfo/" + app + ".metainfo.xml",
                                         "usr/share/doc/" + id + "/copyright",
                                         "usr/share/doc/" + id + "/" + changelog};
    // All six hicolor sizes are expected whatever the size or shape of the source picture.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string dims = std::to_string(size) + "x" + std::to_string(size);
        expected.push_back("usr/share/icons/hicolor/" + dims + "/apps/" + app + ".png");
    }
    for (const std::string& path : expected) EXPECT_TRUE(has(path)) << path << " not in\n" << contents;
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        // Every entry, folders included, must belong to root/root.
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
        // An entry ending in '/' is a folder, so only the launcher file itself counts as the
        // launcher. Its path does not match any ./usr/share/games/... entry.
        const bool launcher = line.find("./usr/games/" + id) != std::string::npos && line.back() != '/';
        const bool folder = line[0] == 'd';
        // The first ten characters are the mode column. A folder must be drwxr-xr-x, the launcher
        // -rwxr-xr-x, and anything else -rw-r--r--.
        EXPECT_EQ(line.substr(0, 10), folder || launcher ? (folder ? "drwxr-xr-x" : "-rwxr-xr-x") : "-rw-r--r--") << line;
    }
    // dpkg-deb --info indents control fields by one space, hence the leading space in each
    // pattern. " md5sums " matches the list of control members, proving an md5sums file was made.
    // Depends is built from the VARNEL_VERSION literal, so the package requires at least this
    // build's engine version.
    const std::string info = capture("dpkg-deb --info " + shellQuoted(deb), scratch);
    for (const std::string& field : {" Package: " + id + "\n", std::string(" Architecture: all\n"),
                                     std::string(" Depends: varnel (>= " VARNEL_VERSION ")\n"),
                                     std::string(" Section: games\n"), std::string(" md5sums ")})
        EXPECT_NE(info.find(field), std::string::npos) << field << " not in\n" << info;
}

// A game with a movie, saves of a player and hidden files, packaged with an epoch and a
// Debian revision and a picture that is not square for its icon.
TEST(Package, SmallGameWithItsParts)
{
    if (!havePackagingTools()) GTEST_SKIP() << "dpkg-deb is not installed";
    test::TestGame game("package");
    writeSmallGame(game);
    // The content is not a movie. Only the .mp4 name matters: the file is packaged as data and
    // earns the Recommends field checked below.
    test::writeText(game.dir() / "op.mp4", "not really a movie");
    test::writeText(game.dir() / "save0.dat", "a player's global data");
    test::writeText(game.dir() / "save" / "save01.dat", "a player's save");
    // The saves and the dot file must be left out of the package.
    test::writeText(game.dir() / ".notes", "the maker's notes");
    test::TempDir out("varnel-package-out");
    // The 300x100 picture lies outside the game folder and is passed with --icon. The icon sizes
    // checked below must still come out square.
    writePicture(out.path() / "art" / "wide.png", 300, 100);

    // Version 1:2.0-3 carries epoch 1 and Debian revision 3. The file name drops the epoch, giving
    // small-story_2.0-3_all.deb, and the revision makes the changelog changelog.Debian.gz.
    const test::ProcessResult made =
        test::runVrltool({"package", game.dir().string(), (out.path() / "debs").string(), "--id", "small-story", "--version",
                          "1:2.0-3", "--maintainer", "Aiko Maker <aiko@example.org>", "--icon",
                          (out.path() / "art" / "wide.png").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path deb = out.path() / "debs" / "small-story_2.0-3_all.deb";
    // Standard output is exactly the package's path and one newline.
    EXPECT_EQ(made.out, deb.string() + "\n");
    // Nothing but the package is left in the folder: the one it was assembled in is gone.
    EXPECT_EQ(listing(out.path() / "debs"), std::set<std::string>{deb.filename().string()});

    expectPackageParts(deb, "small-story", "changelog.Debian.gz", out.path());
    const std::string contents = capture("dpkg-deb --contents " + shellQuoted(deb), out.path());
    EXPECT_NE(contents.find("./usr/share/games/small-story/op.mp4\n"), std::string::npos) << contents;
    // The "/save/" pattern catches the save folder itself as well as anything inside it.
    for (const char* absent : {"save0.dat", "save01.dat", "/save/", ".notes"})
        EXPECT_EQ(contents.find(absent), std::string::npos) << absent << " was packaged:\n" << contents;
    // --field prints the control fields without the indentation that --info adds.
    const std::string fields = capture("dpkg-deb --field " + shellQuoted(deb), out.path());
    EXPECT_NE(fields.find("Version: 1:2.0-3\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Maintainer: Aiko Maker <aiko@example.org>\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Recommends: varnel-movie\n"), std::string::npos) << fields;
    // The game's title from _config shows up among the control fields.
    EXPECT_NE(fields.find("小さな物語"), std::string::npos) << fields;
    expectLintianClean(deb, out.path());

    const fs::path root = out.path() / "root";
    // Extracts only the file tree into root, so the checks below read the files as they would be
    // installed.
    ASSERT_EQ(shell("dpkg-deb -x " + shellQuoted(deb) + " " + shellQuoted(root)), 0);
    const std::string entry = test::readFile(root / "usr/share/applications/varnel-small-story.desktop");
    EXPECT_NE(entry.find("\nName=小さな物語\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=/usr/games/small-story\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=varnel-small-story\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nStartupWMClass=varnel-small-story\n"), std::string::npos) << entry;
    // The entry declares no file types.
    EXPECT_EQ(entry.find("MimeType"), std::string::npos) << entry;
    if (haveProgram("desktop-file-validate"))
        EXPECT_EQ(shell("desktop-file-validate " + shellQuoted(root / "usr/share/applications/varnel-small-story.desktop")), 0);
    // Errors only: the id is the package's name, not the reversed domain AppStream would like.
    if (haveProgram("appstreamcli")) {
        // The trailing "; true" discards appstreamcli's exit status, so only the report's text
        // decides. The game's id must appear in the report, and no line may be an error.
        const std::string report = capture("(appstreamcli validate --no-net --no-color " +
                                               shellQuoted(root / "usr/share/metainfo/varnel-small-story.metainfo.xml") + " 2>&1; true)",
                                           out.path());
        EXPECT_NE(report.find("small-story"), std::string::npos) << report;
        EXPECT_EQ(report.find("E: "), std::string::npos) << report;
    }
    // Checking the smallest and largest sizes shows the wide picture was made square at both ends.
    for (int size : {16, 256}) {
        const std::string dims = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(root / "usr/share/icons/hicolor" / dims / "apps/varnel-small-story.png"),
                  std::make_pair(uint32_t(size), uint32_t(size)));
    }
    expectLauncherRunsTheGame(root, "small-story");
}

// A game without movies, with icons of its own in its icon folder; the title given on
// the command line; a version without revision.
TEST(Package, TitleAndTheGamesOwnIcon)
{
    if (!havePackagingTools()) GTEST_SKIP() << "dpkg-deb is not installed";
    test::TestGame game("package");
    writeSmallGame(game);
    // Both pictures are square and sit in the game's own icon folder, and no --icon option is
    // given.
    writePicture(game.dir() / "icon" / "small.png", 32, 32);
    writePicture(game.dir() / "icon" / "large.png", 128, 128);
    test::TempDir out("varnel-package-out");
    const test::ProcessResult made = test::runVrltool({"package", game.dir().string(), out.path().string(), "--id", "tale",
                                                       "--version", "0.9", "--title", "A Tale"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path deb = out.path() / "tale_0.9_all.deb";
    ASSERT_TRUE(fs::exists(deb));
    expectPackageParts(deb, "tale", "changelog.gz", out.path());
    const std::string fields = capture("dpkg-deb --field " + shellQuoted(deb), out.path());
    // Without any .mp4 in the game, there is no Recommends field at all.
    EXPECT_EQ(fields.find("Recommends"), std::string::npos) << fields;
    EXPECT_NE(fields.find("A Tale"), std::string::npos) << fields;
    expectLintianClean(deb, out.path());
    const fs::path root = out.path() / "root";
    ASSERT_EQ(shell("dpkg-deb -x " + shellQuoted(deb) + " " + shellQuoted(root)), 0);
    EXPECT_NE(test::readFile(root / "usr/share/applications/varnel-tale.desktop").find("\nName=A Tale\n"), std::string::npos);
    // The large picture of the two is the one scaled: its copy at 128 is the same size.
    EXPECT_EQ(pngSize(root / "usr/share/icons/hicolor/128x128/apps/varnel-tale.png"), std::make_pair(128u, 128u));
    // The icon folder is also shipped as ordinary game data.
    EXPECT_TRUE(fs::exists(root / "usr/share/games/tale/icon/large.png"));
}

// The demo game, as `make package` ships it.
TEST(Package, DemoGame)
{
    if (!havePackagingTools()) GTEST_SKIP() << "dpkg-deb is not installed";
    const fs::path demo = fs::path(VARNEL_BINARY_DIR) / "game";
    // The demo lives in the build folder and is skipped unless its data file has been built.
    if (!fs::exists(demo / "vn_data.vrl")) GTEST_SKIP() << "the demo game is not built (make demo)";
    test::TempDir out("varnel-package-out");
    const test::ProcessResult made = test::runVrltool({"package", demo.string(), out.path().string(), "--id", "varnel-demo",
                                                       "--version", VARNEL_VERSION, "--maintainer",
                                                       "The varnel developers <varnel@example.org>"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The file name is joined from string literals around VARNEL_VERSION.
    const fs::path deb = out.path() / ("varnel-demo_" VARNEL_VERSION "_all.deb");
    expectPackageParts(deb, "varnel-demo", "changelog.gz", out.path());
    const std::string fields = capture("dpkg-deb --field " + shellQuoted(deb), out.path());
    // Recommends is only required when the demo actually has its movie.
    if (fs::exists(demo / "opening.mp4"))
        EXPECT_NE(fields.find("Recommends: varnel-movie\n"), std::string::npos) << fields;
    expectLintianClean(deb, out.path());
    const fs::path root = out.path() / "root";
    ASSERT_EQ(shell("dpkg-deb -x " + shellQuoted(deb) + " " + shellQuoted(root)), 0);
    EXPECT_NE(test::readFile(root / "usr/share/applications/varnel-demo.desktop").find("\nName=ヴァーネル デモ\n"),
              std::string::npos);
    expectLauncherRunsTheGame(root, "varnel-demo");
}

// Bad input: one line on standard error, exit code 2, and the output folder as it was.
TEST(Package, BadInputIsRefusedInOneLine)
{
    test::TestGame game("package");
    writeSmallGame(game);
    writePicture(game.dir() / "icon" / "icon.png", 64, 64);
    test::TempDir dir("varnel-package-bad");
    // The inputs for the refusal cases are made here. There is an empty folder, a source folder
    // with scripts but no built data, a text file named icon.png, and a plain file to use where a
    // folder is expected.
    const fs::path empty = dir.path() / "empty";
    const fs::path source = dir.path() / "source";
    const fs::path notPng = dir.path() / "icon.png";
    const fs::path file = dir.path() / "a-file";
    fs::create_directories(empty);
    test::writeText(source / "scripts" / "main.txt", "テスト\n");
    test::writeText(notPng, "not a picture");
    test::writeText(file, "a file, not a folder");
    const std::string g = game.dir().string();
    const std::string out = (dir.path() / "out").string();
    // The output folder exists beforehand, so it is part of the snapshot taken below.
    fs::create_directories(out);

    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* message;  // a part of the one line
    } cases[] = {
        {"upper case", {g, out, "--id", "MyGame", "--version", "1.0"}, "not a Debian package name"},
        {"one letter", {g, out, "--id", "a", "--version", "1.0"}, "not a Debian package name"},
        {"underscore", {g, out, "--id", "my_game", "--version", "1.0"}, "not a Debian package name"},
        {"leading dash", {g, out, "--id", "-game", "--version", "1.0"}, "not a Debian package name"},
        {"the engine's name", {g, out, "--id", "varnel", "--version", "1.0"}, "the engine's own package"},
        {"version of letters", {g, out, "--id", "game", "--version", "one"}, "not a Debian version"},
        {"empty revision", {g, out, "--id", "game", "--version", "1.0-"}, "not a Debian version"},
        {"colon without epoch", {g, out, "--id", "game", "--version", "1.0:2"}, "not a Debian version"},
        {"space", {g, out, "--id", "game", "--version", "1.0 beta"}, "not a Debian version"},
        {"bad maintainer", {g, out, "--id", "game", "--version", "1.0", "--maintainer", "nobody"}, "NAME <MAIL>"},
        {"empty title", {g, out, "--id", "game", "--version", "1.0", "--title", ""}, "title"},
        {"empty folder", {empty.string(), out, "--id", "game", "--version", "1.0"}, "no game in"},
        {"missing folder", {(dir.path() / "nowhere").string(), out, "--id", "game", "--version", "1.0"}, "no game in"},
        {"source folder", {source.string(), out, "--id", "game", "--version", "1.0"}, "vrltool build-game"},
        {"missing icon", {g, out, "--id", "game", "--version", "1.0", "--icon", (dir.path() / "none.png").string()},
         "no icon file"},
        {"icon not a PNG", {g, out, "--id", "game", "--version", "1.0", "--icon", notPng.string()}, "not a PNG"},
        {"output is a file", {g, file.string(), "--id", "game", "--version", "1.0"}, "is not a folder"},
        {"output below a file", {g, (file / "sub").string(), "--id", "game", "--version", "1.0"}, "is not a folder"},
        {"output in the game", {g, (game.dir() / "debs").string(), "--id", "game", "--version", "1.0"},
         "inside the game folder"},
        {"no version", {g, out, "--id", "game"}, "usage: vrltool package"},
        {"unknown option", {g, out, "--id", "game", "--version", "1.0", "--arch", "amd64"}, "usage: vrltool package"},
    };
    // Both folders are snapshotted once. Every case must leave them unchanged, so a refused run
    // may create no output folder, no debs folder inside the game, and no temporary files.
    const std::set<std::string> before = listing(dir.path());
    const std::set<std::string> gameBefore = listing(game.dir());
    for (const auto& c : cases) {
        // Failures are labelled with the case's name.
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"package"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProcessResult r = test::runVrltool(args);
        // Exit code 2 marks refused input; the last test expects 1 for a failure while packaging.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline on standard error means exactly one line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(dir.path()), before);
        EXPECT_EQ(listing(game.dir()), gameBefore);
    }
    // A folder this user may not write (root may write any).
    if (::geteuid() != 0) {
        const fs::path locked = dir.path() / "locked";
        fs::create_directories(locked);
        // With mode 0555 the folder is readable and searchable but not writable, so vrltool cannot
        // create locked/debs.
        fs::permissions(locked, fs::perms(0555));
        const test::ProcessResult r = test::runVrltool({"package", g, (locked / "debs").string(), "--id", "game", "--version", "1.0"});
        // Write permission is restored before the checks so the temporary folder can still be
        // removed.
        fs::permissions(locked, fs::perms(0755));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("cannot write into"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(locked));
    }
}

// A package that cannot be finished (here dpkg-deb fails) leaves nothing behind, not
// even the output folder it made.
TEST(Package, FailureLeavesNothingBehind)
{
    test::TestGame game("package");
    writeSmallGame(game);
    writePicture(game.dir() / "icon" / "icon.png", 64, 64);
    test::TempDir dir("varnel-package-fail");
    test::writeText(dir.path() / "bin" / "dpkg-deb", "#!/bin/sh\necho 'dpkg-deb: out of luck' >&2\nexit 1\n");
    fs::permissions(dir.path() / "bin" / "dpkg-deb", fs::perms(0755));
    // Neither the output folder nor its parent "new" exists beforehand. vrltool must create both
    // and then remove both when packaging fails.
    const fs::path out = dir.path() / "new" / "debs";
    // The shell is used directly so PATH can be set for this one run. Standard error goes to a
    // file for the check below.
    const std::string command = "PATH=" + shellQuoted(dir.path() / "bin") + ":\"$PATH\" ASAN_OPTIONS=detect_leaks=0 " +
                                shellQuoted(test::binaryPath("vrltool")) + " package " + shellQuoted(game.dir()) + " " +
                                shellQuoted(out) + " --id game --version 1.0 2> " + shellQuoted(dir.path() / "err");
    // Exit code 1 distinguishes a failure during packaging from refused input, which gives 2.
    EXPECT_EQ(shell(command), 1);
    // The fake tool's message appears after the prefix "dpkg-deb failed: ".
    EXPECT_NE(test::readFile(dir.path() / "err").find("dpkg-deb failed: dpkg-deb: out of luck"), std::string::npos)
        << test::readFile(dir.path() / "err");
    // The missing "new" folder shows that even the parent vrltool created was removed.
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

}  // namespace
}  // namespace varnel
