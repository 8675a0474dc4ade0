// The build installed into a temporary prefix, as `make install PREFIX=...` does, then
// used from there: the installed program runs the demo, finds the movie module from
// its own folder, and the menu entry, metadata, manual pages and icons are valid.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/TestGame.h"
#include "install/InstallTestUtil.h"
#include "platform/common/MovieModule.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

using test::capture;
using test::haveProgram;
using test::shell;
using test::shellQuoted;

// One install per test program run: every test below looks at the same prefix.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!haveProgram("cmake")) return;
        dir_ = new test::TempDir("varnel-install");
        prefix_ = dir_->path() / "prefix with space";
        // Test processes run side by side, and every install rewrites the build's one
        // install_manifest.txt: one at a time, so each keeps the list of its own install.
        const int lock = ::open((std::string(VARNEL_BINARY_DIR) + "/install-test.lock").c_str(), O_CREAT | O_RDWR, 0644);
        if (lock >= 0) ::flock(lock, LOCK_EX);
        const std::string command = "cmake --install " + shellQuoted(VARNEL_BINARY_DIR) + " --prefix " + shellQuoted(prefix_) +
                                    " > " + shellQuoted(dir_->path() / "install.log") + " 2>&1";
        installed_ = shell(command) == 0;
        // The list `make uninstall` works from, kept before any other install replaces it.
        std::error_code ec;
        fs::copy_file(fs::path(VARNEL_BINARY_DIR) / "install_manifest.txt", dir_->path() / "manifest.txt",
                      fs::copy_options::overwrite_existing, ec);
        if (lock >= 0) ::close(lock);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (!dir_) GTEST_SKIP() << "cmake is not installed";
        ASSERT_TRUE(installed_) << test::readFile(dir_->path() / "install.log");
    }

    static std::vector<fs::path> installedFiles()
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(prefix_))
            if (!e.is_directory()) files.push_back(fs::relative(e.path(), prefix_));
        return files;
    }

    static test::TempDir* dir_;
    static fs::path prefix_;
    static bool installed_;
};

test::TempDir* Installed::dir_ = nullptr;
fs::path Installed::prefix_;
bool Installed::installed_ = false;

TEST_F(Installed, EveryPartIsInItsPlace)
{
    std::set<std::string> files;
    for (const auto& f : installedFiles()) files.insert(f.string());
    for (const char* expected :
         {"bin/varnel", "bin/vrltool", "share/applications/org.varnel.Varnel.desktop",
          "share/metainfo/org.varnel.Varnel.metainfo.xml", "share/man/man6/varnel.6.gz", "share/man/man1/vrltool.1.gz",
          "share/doc/varnel/README.md", "share/doc/varnel/copyright", "share/doc/varnel/changelog.gz",
          "share/doc/varnel/docs/README.md", "share/doc/varnel/docs/tools.md"})
        EXPECT_EQ(files.count(expected), 1u) << expected;
    // The icon in each hicolor size, each a PNG of that size (width and height of IHDR).
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string name =
            "share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/org.varnel.Varnel.png";
        ASSERT_EQ(files.count(name), 1u) << name;
        const std::string png = test::readFile(prefix_ / name);
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        const auto be32 = [&](size_t at) {
            return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                   (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
        };
        EXPECT_EQ(be32(16), uint32_t(size));
        EXPECT_EQ(be32(20), uint32_t(size));
    }
    // Nothing of the build folder is written into the installed program.
    const std::string program = test::readFile(prefix_ / "bin" / "varnel");
    EXPECT_EQ(program.find(std::string(VARNEL_BINARY_DIR) + "/varnel-movie.so"), std::string::npos);
}

// The installed program on the demo game, headless; the movie module found where the
// installed program looks for it, relative to its own folder.
TEST_F(Installed, InstalledProgramRunsTheDemoAndFindsItsMovieModule)
{
    const fs::path bin = prefix_ / "bin";
    if (fs::exists(fs::path(VARNEL_BINARY_DIR) / kMovieModuleFileName)) {
        const std::string module = movieModulePathFor(bin);
        EXPECT_TRUE(fs::exists(module)) << module;
        EXPECT_NE(module.find("/lib"), std::string::npos) << module;
        // Loaded in a child: the video libraries stay out of the test process.
        const pid_t child = ::fork();
        if (child == 0) {
            std::string error;
            ::_exit(MovieModule::load(module, error) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the installed module does not load";
    }
    const fs::path game = fs::path(VARNEL_BINARY_DIR) / "game";
    if (!fs::exists(game / "vn_data.vrl")) GTEST_SKIP() << "the demo game is not built (make demo)";
    test::TempDir run("varnel-installed-run");
    std::ofstream(run.path() / "input.txt") << "wait 3000\nclick 400 300\nwait 3000\nstate " << (run.path() / "s.json").string()
                                            << "\n";
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 XDG_RUNTIME_DIR=" + shellQuoted(run.path()) + " " +
                                shellQuoted(bin / "varnel") + " --headless --trace --input " + shellQuoted(run.path() / "input.txt") +
                                " --save-dir " + shellQuoted(run.path()) + " --config-dir " + shellQuoted(run.path()) + " " +
                                shellQuoted(game) + " > /dev/null 2> " + shellQuoted(run.path() / "err");
    EXPECT_EQ(shell(command), 0) << test::readFile(run.path() / "err");
    EXPECT_TRUE(fs::exists(run.path() / "s.json"));
    // The opening movie plays through the installed player program beside the module.
    if (fs::exists(fs::path(VARNEL_BINARY_DIR) / kMovieModuleFileName) && fs::exists(game / "opening.mp4")) {
        const std::string err = test::readFile(run.path() / "err");
        EXPECT_EQ(err.find("movie: opening.mp4: "), std::string::npos) << err;
    }
}

TEST_F(Installed, MenuEntryAndMetadataValidate)
{
    if (haveProgram("desktop-file-validate"))
        EXPECT_EQ(shell("desktop-file-validate " + shellQuoted(prefix_ / "share/applications/org.varnel.Varnel.desktop")), 0);
    if (haveProgram("appstreamcli"))
        EXPECT_EQ(shell("appstreamcli validate --no-net " +
                        shellQuoted(prefix_ / "share/metainfo/org.varnel.Varnel.metainfo.xml") + " > /dev/null"),
                  0);
    if (!haveProgram("desktop-file-validate") || !haveProgram("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate or appstreamcli is not installed (scripts/install-deps.sh)";
}

// The manual pages are written from the README's tables at build time; each option and
// command the programs themselves list must be in them.
TEST_F(Installed, ManualPagesNameEveryOptionAndCommand)
{
    if (!haveProgram("gzip")) GTEST_SKIP() << "gzip is not installed";
    const std::string varnelPage = capture("gzip -dc " + shellQuoted(prefix_ / "share/man/man6/varnel.6.gz"), dir_->path());
    const std::string vrltoolPage =
        capture("gzip -dc " + shellQuoted(prefix_ / "share/man/man1/vrltool.1.gz"), dir_->path());
    const auto roff = [](std::string s) {
        std::string out;
        for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    std::istringstream help(capture("ASAN_OPTIONS=detect_leaks=0 " + shellQuoted(prefix_ / "bin/varnel") + " --help",
                                    dir_->path()));
    std::string word;
    int options = 0;
    while (help >> word) {
        if (word.rfind("[", 0) == 0) word = word.substr(1);
        if (word.rfind("--", 0) != 0) continue;
        while (!word.empty() && (word.back() == ']' || word.back() == ',')) word.pop_back();
        ++options;
        EXPECT_NE(varnelPage.find(".TP\n\\fB" + roff(word)), std::string::npos) << word << " is not in varnel(6)";
    }
    EXPECT_GE(options, 9);
    std::istringstream tools(capture(shellQuoted(prefix_ / "bin/vrltool") + " --help", dir_->path()));
    std::string line;
    int commands = 0;
    while (std::getline(tools, line)) {
        if (line.rfind("  ", 0) != 0) continue;
        std::istringstream words(line);
        words >> word;
        ++commands;
        EXPECT_NE(vrltoolPage.find("\\fBvrltool " + roff(word)), std::string::npos) << word << " is not in vrltool(1)";
    }
    EXPECT_GE(commands, 10);
    // Each option a command's usage shows is described with it.
    std::istringstream toolOptions(capture(shellQuoted(prefix_ / "bin/vrltool") + " --help", dir_->path()));
    int toolOptionCount = 0;
    while (toolOptions >> word) {
        // "[--data|--typed]" names two options.
        std::istringstream alternatives(word);
        for (std::string option; std::getline(alternatives, option, '|');) {
            while (!option.empty() && option.front() == '[') option.erase(0, 1);
            if (option.rfind("--", 0) != 0) continue;
            while (!option.empty() && (option.back() == ']' || option.back() == ',' || option.back() == ')'))
                option.pop_back();
            ++toolOptionCount;
            EXPECT_NE(vrltoolPage.find(roff(option)), std::string::npos) << option << " is not in vrltool(1)";
        }
    }
    EXPECT_GE(toolOptionCount, 10);
    // What a player looks for has its section; the headless reference has its own.
    for (const char* heading : {".SH KEYS", ".SH FILES", ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH HEADLESS RUNS"})
        EXPECT_NE(varnelPage.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    for (const char* name : {"VARNEL_DRAWING", "VARNEL_SCALING", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "Alt+Enter", "F11"})
        EXPECT_NE(varnelPage.find(roff(name)), std::string::npos) << name;
    // No sentence stops where a block of the source begins: a line that ends in ":" or
    // a dash is followed by the example or the list it announces.
    for (const std::string* page : {&varnelPage, &vrltoolPage}) {
        std::istringstream lines(*page);
        std::string previous;
        for (std::string current; std::getline(lines, current);) {
            if (current == ".PP") continue;
            const bool announces = !previous.empty() && previous[0] != '.' &&
                                   (previous.back() == ':' || previous.ends_with("\u2014"));
            if (announces)
                EXPECT_TRUE(current == ".nf" || current.rfind(".IP", 0) == 0)
                    << "cut after: " << previous;
            previous = current;
        }
    }
    if (haveProgram("man")) {
        EXPECT_EQ(shell("MANWIDTH=80 man -l " + shellQuoted(prefix_ / "share/man/man6/varnel.6.gz") + " > /dev/null 2>&1"), 0);
    }
}

// Uninstalling removes every file the install wrote, and nothing else.
TEST_F(Installed, UninstallRemovesExactlyWhatWasInstalled)
{
    const fs::path other = prefix_ / "share/doc/someone-else.txt";
    std::ofstream(other) << "not ours";
    const fs::path manifest = dir_->path() / "manifest.txt";
    ASSERT_TRUE(fs::exists(manifest));
    const std::string command = "cmake -DMANIFEST=" + shellQuoted(manifest) + " -P " +
                                shellQuoted(fs::path(VARNEL_SOURCE_DIR) / "dist/uninstall.cmake") + " > /dev/null";
    ASSERT_EQ(shell(command), 0);
    const auto left = installedFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], fs::relative(other, prefix_));
    EXPECT_FALSE(fs::exists(prefix_ / "share/doc/varnel"));
    // The tests after this one in the same run need the prefix no more (the last looks
    // at packages made from the build folder).
}

// The Debian packages: their file lists, no lintian error, and the movie module (with libmpv) only in the
// package that the engine's package recommends.
TEST_F(Installed, DebianPackagesHoldTheirFiles)
{
    if (!haveProgram("cpack") || !haveProgram("dpkg-deb") || !haveProgram("dpkg-shlibdeps"))
        GTEST_SKIP() << "cpack, dpkg-deb or dpkg-shlibdeps is missing";
    const fs::path out = dir_->path() / "packages";
    ASSERT_EQ(shell("cd " + shellQuoted(VARNEL_BINARY_DIR) + " && cpack -G DEB -B " + shellQuoted(out) + " > " +
                    shellQuoted(dir_->path() / "cpack.log") + " 2>&1"),
              0)
        << test::readFile(dir_->path() / "cpack.log");
    fs::path engine, movie;
    for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("varnel_", 0) == 0 && e.path().extension() == ".deb") engine = e.path();
        if (name.rfind("varnel-movie_", 0) == 0 && e.path().extension() == ".deb") movie = e.path();
    }
    ASSERT_FALSE(engine.empty());
    const std::string files = capture("dpkg-deb -c " + shellQuoted(engine), dir_->path());
    for (const char* path : {"./usr/bin/varnel", "./usr/bin/vrltool", "./usr/share/applications/org.varnel.Varnel.desktop",
                             "./usr/share/man/man6/varnel.6.gz", "./usr/share/doc/varnel/copyright",
                             "./usr/share/icons/hicolor/256x256/apps/org.varnel.Varnel.png"})
        EXPECT_NE(files.find(std::string(path) + "\n"), std::string::npos) << path;
    for (const char* movieFile : {"varnel-movie.so", "varnel-movie-player"})
        EXPECT_EQ(files.find(movieFile), std::string::npos) << movieFile;
    const std::string control = capture("dpkg-deb -f " + shellQuoted(engine), dir_->path());
    EXPECT_EQ(control.find("libmpv"), std::string::npos) << control;
    EXPECT_NE(control.find("Depends: fonts-ipafont-gothic | fonts-japanese-gothic, "), std::string::npos) << control;
    EXPECT_NE(control.find("libqt6widgets6"), std::string::npos) << control;
    EXPECT_NE(control.find(", qt6-wayland"), std::string::npos) << control;
    if (haveProgram("lintian")) {
        std::string both = shellQuoted(engine);
        if (!movie.empty()) both += " " + shellQuoted(movie);
        EXPECT_EQ(shell("lintian --fail-on error " + both + " > " + shellQuoted(dir_->path() / "lintian.log") + " 2>&1"), 0)
            << test::readFile(dir_->path() / "lintian.log");
    }
    if (fs::exists(fs::path(VARNEL_BINARY_DIR) / kMovieModuleFileName)) {
        ASSERT_FALSE(movie.empty());
        EXPECT_NE(control.find("Recommends: varnel-movie"), std::string::npos) << control;
        const std::string movieFiles = capture("dpkg-deb -c " + shellQuoted(movie), dir_->path());
        for (const char* movieFile : {"/varnel-movie.so\n", "/varnel-movie-player\n"})
            EXPECT_NE(movieFiles.find(movieFile), std::string::npos) << movieFiles;
        EXPECT_NE(capture("dpkg-deb -f " + shellQuoted(movie), dir_->path()).find("libmpv"), std::string::npos);
    }
}

}  // namespace
}  // namespace varnel
