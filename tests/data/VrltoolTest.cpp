// The content tool as a program: build-game, list and extract. Skipped when the tool
// was not built alongside the tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "data/Archive.h"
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

}  // namespace
}  // namespace varnel
