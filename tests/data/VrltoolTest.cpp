// The content tool as a program: build-game, list and extract. Skipped when the tool
// was not built alongside the tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "data/Archive.h"
#include "data/ArchiveWriter.h"
#include "data/GameDefinition.h"
#include "TestFiles.h"

namespace varnel {
namespace {

using datatest::TempDir;

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

ToolRun vrltool(const std::vector<std::string>& args)
{
    std::string command = quote(std::string(VARNEL_BINARY_DIR) + "/vrltool");
    for (const std::string& a : args)
        command += " " + quote(a);
    command += " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, got);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Vrltool : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(VARNEL_BINARY_DIR) + "/vrltool"))
            GTEST_SKIP() << "vrltool not built";
    }
};

TEST_F(Vrltool, BuildGameListAndExtract)
{
    TempDir dir;
    dir.write("src/scripts/_config.txt", std::string("TITLE:\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\r\nEND\r\n"));
    dir.write("src/scripts/main.txt", std::string("*call sub\n\xE3\x81\x82\n"));
    dir.write("src/scripts/sub.txt", std::string("*end\n"));
    dir.write("src/scripts/notes.md", std::string("not a script"));
    const std::string out = (dir / "out/nested").string();

    ToolRun build = vrltool({"build-game", (dir / "src").string(), out});
    ASSERT_EQ(build.exitCode, 0) << build.out;

    ArchiveSet set;
    set.openDataArchives(out);
    ASSERT_EQ(set.archive(ArchiveId::Data).entries.size(), 3u);
    GameDefinition def;
    ASSERT_FALSE(def.read(set));
    EXPECT_EQ(def.title, "\x83\x65\x83\x58\x83\x67");

    ToolRun list = vrltool({"list", out + "/vn_data.vrl"});
    EXPECT_EQ(list.exitCode, 0);
    // Sorted by file name; data after the 4 + 3 * 64 directory bytes. "_config": 12 bytes
    // of title line + NUL, "END" + NUL; "main": 9 + 1, 2 + 1; "sub": 4 + 1.
    EXPECT_EQ(list.out, "_CONFIG\t196\t17\nMAIN\t213\t13\nSUB\t226\t5\n");

    ToolRun extract = vrltool({"extract", out + "/vn_data.vrl", "main", "-"});
    EXPECT_EQ(extract.exitCode, 0);
    EXPECT_EQ(extract.out, "*call sub\n\xE3\x81\x82\n");
}

TEST_F(Vrltool, FailuresAndUsage)
{
    TempDir dir;
    dir.write("src/scripts/main.txt", std::string("ok\n\xF0\x9F\x98\x80\n"));
    ToolRun build = vrltool({"build-game", (dir / "src").string(), (dir / "out").string()});
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_NE(build.out.find("main.txt:2:"), std::string::npos) << build.out;

    EXPECT_EQ(vrltool({}).exitCode, 2);
    EXPECT_EQ(vrltool({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(vrltool({"pack"}).exitCode, 2);
    ToolRun help = vrltool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"pack-data", "pack ", "list", "extract", "build-game"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;

    dir.write("a.bin", std::string("abc"));
    EXPECT_EQ(vrltool({"pack", (dir / "t.vrl").string(), "--name-length", "8", (dir / "a.bin").string()}).exitCode, 0);
    ToolRun list = vrltool({"list", (dir / "t.vrl").string()});
    EXPECT_EQ(list.out, "A\t24\t3\n");
    EXPECT_EQ(vrltool({"extract", (dir / "t.vrl").string(), "missing"}).exitCode, 1);
    dir.write("broken.vrl", std::vector<uint8_t>{9, 0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(vrltool({"list", (dir / "broken.vrl").string()}).exitCode, 1);
}

// Entry names that would climb out of the current folder, or name a root or a drive,
// never become output paths: the entry goes to a plain name in the folder and the
// tool says so. An OUT given on the command line is still used as given.
TEST_F(Vrltool, ExtractKeepsDefaultOutputInTheCurrentFolder)
{
    TempDir dir;
    struct Case { std::string entry, written; };
    const Case cases[] = {
        {"../../X", ".._.._X"},
        {"/tmp/ABS", "_tmp_ABS"},
        {"C:EVIL", "C_EVIL"},
        {"..", "_.."},
        {"a\\..\\..\\B", "a_.._.._B"},
    };
    std::vector<PackEntry> entries;
    for (const Case& c : cases)
        entries.push_back({c.entry, {1, 2, 3}});
    std::vector<uint8_t> archive;
    ASSERT_FALSE(buildTypedArchive(entries, kDefaultTypedNameLength, archive));
    dir.write("t.vrl", archive);
    const std::filesystem::path work = dir / "a/b";
    std::filesystem::create_directories(work);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    for (const Case& c : cases) {
        ToolRun run = vrltool({"extract", (dir / "t.vrl").string(), c.entry});
        EXPECT_EQ(run.exitCode, 0) << c.entry << run.out;
        EXPECT_NE(run.out.find("is not a plain file name; writing it to " + c.written), std::string::npos)
            << c.entry << run.out;
        EXPECT_TRUE(std::filesystem::is_regular_file(work / c.written)) << c.entry;
    }
    std::filesystem::current_path(previous);
    // Nothing landed above the folder the tool ran in.
    EXPECT_FALSE(std::filesystem::exists(dir / "X"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/X"));
    EXPECT_FALSE(std::filesystem::exists(dir / "B"));
    // A plain entry name keeps its name and says nothing.
    ASSERT_FALSE(buildTypedArchive({{"PLAIN", {7}}}, kDefaultTypedNameLength, archive));
    dir.write("p.vrl", archive);
    ToolRun explicitOut = vrltool({"extract", (dir / "p.vrl").string(), "PLAIN", (dir / "given.bin").string()});
    EXPECT_EQ(explicitOut.exitCode, 0);
    EXPECT_EQ(explicitOut.out, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "given.bin"));
}

// What the engine would refuse or cut is refused or warned about when packing, with
// the file and the line.
TEST_F(Vrltool, OversizeScriptsRefusedAndLongLinesWarned)
{
    TempDir dir;
    // 262,144 bytes of stored script (each line plus its NUL) is the most the engine
    // takes: 4096 lines of 63 characters land exactly on the limit.
    std::string fits;
    while (fits.size() < 262144) fits += std::string(63, 'a') + "\n";
    ASSERT_EQ(fits.size(), 262144u);
    dir.write("fits/scripts/main.txt", fits);
    dir.write("big/scripts/main.txt", fits + "c\n");
    // 1200 two-byte characters (あ is three bytes of UTF-8, two of Shift-JIS) = 2400 bytes.
    std::string longLines = "short\n" + std::string(2047, 'x') + "\n" + std::string(2048, 'y') + "\nok\n";
    for (int i = 0; i < 1200; ++i) longLines += "\xE3\x81\x82";
    longLines += "\n";
    dir.write("long/scripts/main.txt", longLines);

    ToolRun fitsRun = vrltool({"build-game", (dir / "fits").string(), (dir / "fits-out").string()});
    EXPECT_EQ(fitsRun.exitCode, 0) << fitsRun.out;
    EXPECT_EQ(fitsRun.out.find("262144"), std::string::npos) << fitsRun.out;

    const std::string bigFile = (dir / "big/scripts/main.txt").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build-game", (dir / "big").string(), (dir / "big-out").string()},
          std::vector<std::string>{"pack-data", (dir / "big.vrl").string(), bigFile}}) {
        ToolRun run = vrltool(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.out.find(bigFile + ": script of 262146 bytes in Shift-JIS is larger than the engine's limit of "
                               "262144 bytes"),
                  std::string::npos)
            << args[0] << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "big.vrl"));

    const std::string longFile = (dir / "long/scripts/main.txt").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"build-game", (dir / "long").string(), (dir / "long-out").string()},
          std::vector<std::string>{"pack-data", (dir / "long.vrl").string(), longFile}}) {
        ToolRun run = vrltool(args);
        EXPECT_EQ(run.exitCode, 0) << args[0] << run.out;
        EXPECT_EQ(run.out.find(":2: line of"), std::string::npos) << run.out;  // 2047 bytes fit
        EXPECT_NE(run.out.find("vrltool: warning: " + longFile +
                               ":3: line of 2048 bytes in Shift-JIS is cut to 2047 bytes when it runs"),
                  std::string::npos)
            << args[0] << run.out;
        EXPECT_NE(run.out.find(longFile + ":5: line of 2400 bytes"), std::string::npos) << args[0] << run.out;
    }
}

}  // namespace
}  // namespace varnel
