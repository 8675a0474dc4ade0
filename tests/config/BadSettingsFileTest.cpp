// A settings file edited by hand: values out of range, words where numbers belong and
// lines that are no INI at all. Each bad value takes its default with one line on
// stderr, the rest stand, and the file survives the next write whole.

#include <gtest/gtest.h>

#include <fstream>

#include "config/ConfigTestGame.h"
#include "platform/common/QtSettingsBackend.h"

namespace varnel {
namespace {

TEST(BadSettingsFile, EachBadValueTakesItsDefaultAndTheFileSurvives)
{
    test::TestGame game("bad-settings");
    game.script("_config", test::configDefinition(false)).script("main", "一。\n\\\n");
    game.write();
    test::TempDir config("bad-settings-config");
    const std::filesystem::path ini = config.path() / "Software" / "Testers" / "Config.ini";
    std::filesystem::create_directories(ini.parent_path());
    {
        std::ofstream out(ini);
        out << "[CONFIG]\n"
               "Delay=1\n"
               "SMode=full\n"        // a word
               "this line is no setting\n"
               "RC_MODE=9\n"         // out of range
               "Vol3=-1234\n"
               "FONTSIZE=\n"         // empty
               "=5\n"
               "Seen=0\n"
               "[broken\n";
    }
    test::TempDir states("bad-settings-states");
    const std::string state = (states.path() / "s.json").string();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(game.dir());
    std::string err;
    {
        std::string error;
        HeadlessOptions options;
        options.input = *parseInputScript("settle\nstate " + state + "\nmenu 設定\ndialog settings Vol1 -50\n"
                                          "dialog settings close\n",
                                          "", error);
        options.haveInput = true;
        HeadlessPlatform platform(std::move(options));
        QtSettingsBackend backend(config.path().string());
        EngineOptions engineOptions;
        engineOptions.gameDir = game.dir().string();
        engineOptions.saveDir = states.path().string();
        Engine engine(platform, backend, engineOptions);
        testing::internal::CaptureStderr();
        EXPECT_EQ(engine.run(), 0);
        err = testing::internal::GetCapturedStderr();
    }
    std::filesystem::current_path(previous);
    EXPECT_NE(err.find("varnel: settings: SMode 'full' is not a number; using 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("varnel: settings: RC_MODE 9 is outside 0 to 4; using 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("varnel: settings: FONTSIZE '' is not a number; using 19\n"), std::string::npos) << err;
    EXPECT_NE(err.find("varnel: settings: " + ini.string() + ": line 4 is no setting\n"), std::string::npos) << err;
    EXPECT_NE(err.find("varnel: settings: " + ini.string() + ": line 10 is a broken section heading\n"),
              std::string::npos)
        << err;
    // Every value was written: nothing to report.
    EXPECT_EQ(err.find("cannot save"), std::string::npos) << err;
    const auto s = nlohmann::json::parse(test::readFile(state));
    EXPECT_EQ(s["settings"]["Delay"], 1);
    EXPECT_EQ(s["settings"]["Seen"], 0);
    EXPECT_EQ(s["settings"]["Vol3"], -1234);
    // The dialog's write kept every good value of the file.
    const std::string after = test::readFile(ini);
    for (const char* kept : {"Delay=1", "Vol3=-1234", "Seen=0", "Vol1=-50"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
    // The damaged file is kept beside it, and no temporary file is left.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ini.parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2);
    EXPECT_NE(test::readFile(ini.string() + ".damaged").find("this line is no setting"), std::string::npos);
}

}  // namespace
}  // namespace varnel
