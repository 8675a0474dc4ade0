// `vrltool check` on the extras definitions: bad lines are errors and cut parts
// warnings, each on its FILE:LINE, and scene scripts the game lacks are named.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "common/TestGame.h"

namespace varnel {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun checkFolder(const std::filesystem::path& folder)
{
    const std::string command = "'" + test::binaryPath("vrltool") + "' check '" + folder.string() + "' 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ExtrasCheck, BadLinesOfBothDefinitionsAreNamedWithFileAndLine)
{
    if (!std::filesystem::exists(test::binaryPath("vrltool"))) GTEST_SKIP() << "vrltool not built";
    test::TempDir dir("extras-check");
    const std::filesystem::path scripts = dir.path() / "scripts";
    write(scripts / "main.txt", "!S000=0\n!S028=1\nx\n");
    write(scripts / "s_one.txt", "x\n");
    write(scripts / "k_s_walk.txt", "x\n");
    write(scripts / "view.txt", ":VIEW_2\n{\nTYPE:1\nSET:1\n}\n{\n1:12,s_one,Cap\n2:13,s_gone\n3:x,s_two\n}\n");
    write(scripts / "sys_flashbak.txt", "a,b,c,d,e\n:A\nwalk,s_walk\nbad\n:END\n");
    const ToolRun run = checkFolder(dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string view = (scripts / "view.txt").string();
    const std::string flashback = (scripts / "sys_flashbak.txt").string();
    EXPECT_EQ(run.out, view + ":8: warning: scene script 'S_GONE' is not in the game\n" + view +
                           ":9: a scene item starts with its E flag (0 to 999), not 'X'\n" + flashback +
                           ":1: warning: only four tabs of a row fit on the screen; the rest are left out\n" +
                           flashback + ":4: 'BAD' is not \"text, script\"\n" + "check: 2 errors, 2 warnings\n");
}

TEST(ExtrasCheck, BadLinesOfFlowchartTreesAreNamedWithFileAndLine)
{
    if (!std::filesystem::exists(test::binaryPath("vrltool"))) GTEST_SKIP() << "vrltool not built";
    test::TempDir dir("seltree-check");
    const std::filesystem::path scripts = dir.path() / "scripts";
    write(scripts / "main.txt", "!S000=0\n!S028=1\nx\n");
    write(scripts / "s_one.txt", "x\n");
    write(scripts / "seltree.txt", "Title\nOne,1,s_one:part\nGone,2,s_gone\nBad,x\nEND\nT\n          deep,1,s_one\nEND\n");
    const ToolRun run = checkFolder(dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string trees = (scripts / "seltree.txt").string();
    EXPECT_EQ(run.out, trees + ":3: warning: target script 'S_GONE' is not in the game\n" + trees +
                           ":4: the flag 'x' is not a number; tree 0 is read up to this line\n" + trees +
                           ":7: more than 9 leading blanks; tree 1 is read up to this line\n" +
                           "check: 2 errors, 1 warning\n");
}

}  // namespace
}  // namespace varnel
