// `vrltool check` on the extras definitions: bad lines are errors and cut parts
// warnings, each on its FILE:LINE, and scene scripts the game lacks are named.

#include <gtest/gtest.h>

#include <fstream>

#include "common/TestGame.h"

namespace varnel {
namespace {

test::ProcessResult checkFolder(const std::filesystem::path& folder)
{
    // Runs the built vrltool on the game folder. The result carries the exit code and standard
    // output.
    return test::runVrltool({"check", folder.string()});
}

using test::writeText;

TEST(ExtrasCheck, BadLinesOfBothDefinitionsAreNamedWithFileAndLine)
{
    // The test is skipped rather than failed where the tool was not built.
    if (!std::filesystem::exists(test::binaryPath("vrltool"))) GTEST_SKIP() << "vrltool not built";
    test::TempDir dir("extras-check");
    const std::filesystem::path scripts = dir.path() / "scripts";
    writeText(scripts / "main.txt", "!S000=0\n!S028=1\nx\n");
    writeText(scripts / "s_one.txt", "x\n");
    // With only k_s_walk.txt present for S_WALK, no line about S_WALK is expected.
    writeText(scripts / "k_s_walk.txt", "x\n");
    writeText(scripts / "view.txt",
              ":VIEW_2\n{\nTYPE:1\nSET:1\nEXIT:0,0,9,9\n}\n{\n1:12,s_one,Cap\n2:13,s_gone\n3:x,s_two\n}\n");
    writeText(scripts / "sys_flashbak.txt", "a,b,c,d,e\n:A\nwalk,s_walk\nbad\n:END\n");
    const test::ProcessResult run = checkFolder(dir.path());
    // The two errors give exit code 1.
    EXPECT_EQ(run.exitCode, 1);
    const std::string view = (scripts / "view.txt").string();
    const std::string flashback = (scripts / "sys_flashbak.txt").string();
    // The view file comes first, then the flashback file, each in line order, followed by a
    // closing count.
    EXPECT_EQ(run.out, view + ":9: warning: scene script 'S_GONE' is not in the game\n" + view +
                           ":10: a scene item starts with its E flag (0 to 999), not 'X'\n" + flashback +
                           ":1: warning: only four tabs of a row fit on the screen; the rest are left out\n" +
                           flashback + ":4: 'BAD' is not \"text, script\"\n" + "check: 2 errors, 2 warnings\n");
}

// Places and sizes beyond the screen are clipped where the engine reads them (a
// warning each); a view without an EXIT keeps the player in it (an error).
TEST(ExtrasCheck, ViewGeometryBeyondTheScreenAndAViewWithoutExit)
{
    if (!std::filesystem::exists(test::binaryPath("vrltool"))) GTEST_SKIP() << "vrltool not built";
    test::TempDir dir("view-check");
    const std::filesystem::path scripts = dir.path() / "scripts";
    writeText(scripts / "main.txt", "!S000=0\n!S028=1\nx\n");
    // The extreme int values are read as numbers and then reported as clipped. Item 1 at -1,-1
    // draws no line.
    writeText(scripts / "view.txt",
              ":VIEW_1\n{\nTYPE:0\nSET:1\nTHM_SIZE:2147483647,100\n"
              "NEXT:-2147483648,-2147483648,2147483647,2147483647\n"
              "CAPTION:-2147483648,-2147483648,2147483647,2147483647\nPER_POS:2147483647,100\n"
              "EXIT:0,0,10,10\n1:-1,-1\n}\n{\n1:A\n}\n"
              ":VIEW_2\n{\nTYPE:3\nSET:1\nEXIT:900,0,950,50\n}\n{\n}\n"
              ":VIEW_3\n{\nTYPE:3\nSET:1\n}\n{\n}\n");
    const test::ProcessResult run = checkFolder(dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string view = (scripts / "view.txt").string();
    const std::string clipped = " is clipped to the screen (0-800, 0-600)\n";
    const std::string noExit = " has no EXIT on the screen: the player is kept in the view (only Escape leaves it)\n";
    EXPECT_EQ(run.out, view + ":5: warning: THM_SIZE" + clipped + view + ":6: warning: NEXT" + clipped + view +
                           ":7: warning: CAPTION" + clipped + view + ":8: warning: PER_POS" + clipped + view +
                           ":13: picture 'A' is in no picture archive: the view can never be complete\n" + view +
                           ":15: :VIEW_2" + noExit + view + ":19: warning: EXIT" + clipped + view + ":23: :VIEW_3" +
                           noExit + "check: 3 errors, 5 warnings\n");
}

TEST(ExtrasCheck, BadLinesOfFlowchartTreesAreNamedWithFileAndLine)
{
    if (!std::filesystem::exists(test::binaryPath("vrltool"))) GTEST_SKIP() << "vrltool not built";
    test::TempDir dir("seltree-check");
    const std::filesystem::path scripts = dir.path() / "scripts";
    writeText(scripts / "main.txt", "!S000=0\n!S028=1\nx\n");
    writeText(scripts / "s_one.txt", ":part\nx\n");
    writeText(scripts / "seltree.txt", "Title\nOne,1,s_one:part\nGone,2,s_gone\nBad,x\nEND\nT\n          deep,1,s_one\nEND\n");
    const test::ProcessResult run = checkFolder(dir.path());
    EXPECT_EQ(run.exitCode, 1);
    const std::string trees = (scripts / "seltree.txt").string();
    EXPECT_EQ(run.out, trees + ":3: warning: target script 'S_GONE' is not in the game\n" + trees +
                           ":4: the flag 'x' is not a number; the node stays hidden\n" + trees +
                           ":7: more than 9 leading blanks; the line is left out\n" +
                           "check: 2 errors, 1 warning\n");
}

}  // namespace
}  // namespace varnel
