// A movie on the desktop platform with the real movie module: it plays in real
// time, its pictures reach the drawing area through the same present path as the
// game's frames (so they scale with the window), and a click after the grace
// period ends it and lets the script go on.

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/TestGame.h"
#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "platform/common/MovieModule.h"
#include "platform/desktop/DesktopPlatform.h"
#include "desktop/ProgramArguments.h"

namespace varnel {
namespace {

using test::TestGame;

// The engine runs its own loop inside engine.run(), and a 20 ms Qt timer looks at the engine's
// state from inside that loop. The timer watches the movie, checks the picture, clicks, and then
// asks the engine to quit.
TEST(MovieDesktop, PicturesArePresentedLikeFramesAndAClickEndsTheMovie)
{
    const std::filesystem::path module = std::filesystem::path(VARNEL_BINARY_DIR) / kMovieModuleFileName;
    // The clip is made with the ffmpeg tool and played by the built module, so the test is
    // skipped, not failed, when either one is missing.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    if (!std::filesystem::exists(module)) GTEST_SKIP() << "this build has no movie module";
    TestGame game("movie-desktop");
    game.script("_config", "TITLE:映画\nMAKER_REG:Software\\Testers\\Varnel\nGAME_ID:MOVIEDESK\nEND\n")
        .script("main", "*movie pattern.mp4\n!V001=1\n")
        .write();
    // Red, green and blue stripes, brighter to the right; long enough to be clicked.
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i rgbtestsrc=size=320x240:rate=30:duration=20 "
                             "-c:v libx264 -g 30 -pix_fmt yuv420p '" +
                             (game.dir() / "pattern.mp4").string() + "' >/dev/null 2>&1";
    // The 20-second clip at 30 frames a second, with a key frame every 30 frames, is written into
    // the game directory so that the script's `*movie pattern.mp4` finds it by its relative name.
    ASSERT_EQ(std::system(make.c_str()), 0);
    const auto previous = std::filesystem::current_path();
    // The working directory points at the game until run() returns; it is put back afterwards so
    // later tests see the old directory.
    std::filesystem::current_path(game.dir());

    DesktopPlatform platform(test::desktopArgc, test::desktopArgv);
    platform.setMovieModulePath(module.string());
    MemorySettingsBackend settings;
    EngineOptions options;
    options.gameDir = game.dir().string();
    options.saveDir = game.dir().string();
    auto enginePtr = std::make_unique<Engine>(platform, settings, options);
    Engine& engine = *enginePtr;

    Surface screen;
    bool sawPicture = false, sawPlaying = false, menusShut = false;
    int polls = 0, clickedAt = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++polls;
        const MovieState& m = engine.state.movie;
        // The test reads a countdown above 1 as the movie playing inside its grace period, 1 as
        // past the grace period and waiting for a click, and 0 as ended.
        if (m.countdown > 1) {
            sawPlaying = true;
            // This is set again on each poll while the movie plays, so the value checked at the
            // end is the one from the last poll before the grace period ended.
            menusShut = engine.state.menuLock && engine.state.modalBusy;
        }
        // Only an 800-pixel-wide readback is sampled. At x=780, near the bright right-hand end,
        // the rows 100, 300 and 500 each fall in a different third of the 600-row picture.
        if (m.countdown == 1 && clickedAt < 0 && platform.readScreen(screen) && screen.width == 800) {
            const uint8_t* red = screen.at(780, 100);
            const uint8_t* green = screen.at(780, 300);
            const uint8_t* blue = screen.at(780, 500);
            // Surface bytes are in blue, green, red order, so red[2] is the red channel. Each band
            // must be strong in its own channel and weak in another.
            sawPicture = red[2] > 180 && red[1] < 60 && green[1] > 180 && green[2] < 60 && blue[0] > 180 &&
                         blue[2] < 60;
            // After 400 polls (about 8 s) the click is sent even if no picture was seen, so the
            // movie still ends and sawPicture stays false.
            if (sawPicture || polls > 400) {
                clickedAt = polls;
                engine.onMouseDown(MouseButton::Left, 400, 300);
                engine.onMouseUp(MouseButton::Left, 400, 300);
            }
        }
        // Ten polls (about 200 ms) after the click give the script time to run `!V001=1`. The
        // limit of 1000 polls bounds the whole test.
        if ((clickedAt >= 0 && polls > clickedAt + 10) || polls > 1000) {
            poll.stop();
            // The quit flag and the window close are both set so that run() returns, which lets
            // the checks below run.
            engine.state.quitRequested = true;
            platform.requestClose();
        }
    });
    poll.start();
    const int code = engine.run();
    std::filesystem::current_path(previous);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(sawPlaying);
    EXPECT_TRUE(menusShut) << "the bar and menus are shut while the movie plays";
    EXPECT_TRUE(sawPicture) << "the movie's stripes reach the drawing area";
    EXPECT_EQ(engine.state.movie.countdown, 0);
    EXPECT_EQ(engine.state.vars.V[1], 1) << "the script goes on after the click";
    EXPECT_FALSE(engine.state.modalBusy);
    EXPECT_FALSE(engine.state.menuLock);
}

}  // namespace
}  // namespace varnel
