// `vrltool check` on the credit rolls: a staff-roll script is read with the roll's own
// keywords (not as a scene), and its bad lines, like those of "sroll" and "endroll", are
// named FILE:LINE.

#include <gtest/gtest.h>

#include <fstream>

#include "common/TestGame.h"

namespace varnel {
namespace {

// Runs the built vrltool as a separate process with the arguments "check" and the game folder, and
// returns its exit code and captured output.
test::ProcessResult checkFolder(const std::filesystem::path& folder)
{
    return test::runVrltool({"check", folder.string()});
}

using test::writeText;

TEST(RollCheck, BadLinesOfRollScriptsAreNamedWithFileAndLine)
{
    // The test needs the real vrltool binary, so it is skipped rather than failed when that binary
    // was not built.
    if (!std::filesystem::exists(test::binaryPath("vrltool"))) GTEST_SKIP() << "vrltool not built";
    test::TempDir dir("roll-check");
    const std::filesystem::path scripts = dir.path() / "scripts";
    writeText(scripts / "main.txt", "!S000=0\n!S028=1\n*roll credits\n*roll gone\n*sroll\n*special 5\n");
    writeText(scripts / "credits.txt",
          "*RESET\n*WAIT ten\nSTAFF\n*PUT 1\n*WIN 0,0,900,600\n*FADE 3\n*GRA NOPIC,2\n*PUT 2\n*CENTER XY\n");
    // Without a "}" line, the warning points at the entry's last line, 2.
    writeText(scripts / "sroll.txt", "ONE\nTWO\n");
    writeText(scripts / "endroll.txt", "x\nPIC,1\n*\nLINE\n*\n");
    const test::ProcessResult run = checkFolder(dir.path());
    // Exit code 1 means at least one error; the four warnings alone would not account for it.
    EXPECT_EQ(run.exitCode, 1);
    const std::string main = (scripts / "main.txt").string();
    const std::string credits = (scripts / "credits.txt").string();
    const std::string sroll = (scripts / "sroll.txt").string();
    const std::string endroll = (scripts / "endroll.txt").string();
    EXPECT_EQ(run.out,
              main + ":4: roll: script 'gone' not found\n" +             //
                  credits + ":2: WAIT: 'ten' is not a whole number\n" +  //
                  credits + ":5: warning: WIN area is not inside the 800 x 600 screen: the roll uses 0,0,800,600\n" +
                  credits + ":6: warning: unknown roll keyword 'FADE': the line does nothing\n" +  //
                  credits + ":7: GRA: picture 'NOPIC' is in no picture archive\n" +                //
                  credits + ":8: warning: PUT 2: only 0 and 1 draw anything\n" +                   //
                  sroll + ":2: warning: no closing \"}\" line: the credits run to the end of the entry\n" + endroll +
                  ":1: the first line must be the milliseconds per step\n" + "check: 4 errors, 4 warnings\n");
}

}  // namespace
}  // namespace varnel
