// The engine on the desktop platform with no movie module installed: the game
// starts and plays, and a movie opened through the platform ends at once with
// one line in the developer trace, without loading anything.

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/TestGame.h"
#include "data/MemorySettingsBackend.h"
#include "engine/Engine.h"
#include "common/Trace.h"
#include "platform/MoviePlayer.h"
#include "platform/common/ModuleMoviePlayer.h"
#include "platform/desktop/DesktopPlatform.h"
#include "desktop/ProgramArguments.h"

namespace varnel {
namespace {

using test::TempDir;
using test::TestGame;

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(MovieSeam, GamePlaysWithoutTheMovieModuleAndAMovieEndsAtOnce)
{
    TestGame game;
    game.script("_config", "TITLE:映画なし\nMAKER_REG:Software\\Testers\\Varnel\nGAME_ID:NOMOVIE\nEND\n")
        .script("main", "!V001=7\nこんにちは。\n\\\n!V002=8\n")
        .write();
    TempDir nowhere("varnel-nomodule");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(game.dir());

    DesktopPlatform platform(test::desktopArgc, test::desktopArgv);
    platform.setMovieModulePath((nowhere.path() / "varnel-movie.so").string());
    MemorySettingsBackend settings;
    EngineOptions options;
    options.gameDir = game.dir().string();
    options.saveDir = game.dir().string();
    // The engine's state is too large for the stack.
    auto enginePtr = std::make_unique<Engine>(platform, settings, options);
    Engine& engine = *enginePtr;

    const bool traceWas = g_traceEnabled;
    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    bool opened = true;
    bool playingAfterOpen = true;
    int polls = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Up to the click wait after the first line, then a movie, then leave.
        if (++polls > 500 || engine.isWaitingForPlayer()) {
            poll.stop();
            MoviePlayer* movies = platform.moviePlayer();
            opened = movies->open("opening.mpg");
            playingAfterOpen = movies->isPlaying();
            movies->close();
            engine.state.quitRequested = true;
            platform.requestClose();
        }
    });
    poll.start();
    const int code = engine.run();
    const std::string err = testing::internal::GetCapturedStderr();
    g_traceEnabled = traceWas;
    std::filesystem::current_path(previous);

    EXPECT_EQ(code, 0);
    EXPECT_LE(polls, 500) << "the game never reached its click wait";
    EXPECT_EQ(engine.state.vars.V[1], 7);
    EXPECT_EQ(engine.state.vars.V[2], 0);  // still waiting for the click
    EXPECT_FALSE(opened);
    EXPECT_FALSE(playingAfterOpen);
    EXPECT_EQ(countOf(err, "movie: opening.mpg: not played, no movie module at "), 1u) << err;
    EXPECT_EQ(countOf(err, "movie:"), 1u) << err;
    auto* desktopMovies = dynamic_cast<ModuleMoviePlayer*>(platform.moviePlayer());
    ASSERT_NE(desktopMovies, nullptr);
    EXPECT_FALSE(desktopMovies->moduleLoaded());
}

}  // namespace
}  // namespace varnel
