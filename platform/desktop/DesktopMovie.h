#pragma once
// Movies on the desktop: a native panel over the drawing area that the movie
// module draws into. The module (and with it every video library) is loaded
// the first time a movie is opened, never at start-up.

#include <memory>
#include <string>

#include "platform/MoviePlayer.h"

class QWidget;

namespace varnel {

class MainWindow;
class MovieModule;

class DesktopMoviePlayer final : public MoviePlayer {
public:
    DesktopMoviePlayer(MainWindow& window, std::string modulePath);
    ~DesktopMoviePlayer() override;
    DesktopMoviePlayer(const DesktopMoviePlayer&) = delete;
    DesktopMoviePlayer& operator=(const DesktopMoviePlayer&) = delete;

    bool open(const std::string& path) override;
    void showPanel(bool shown) override;
    void play() override;
    bool isPlaying() override;
    void stop() override;
    void close() override;

    // Whether the module has been loaded (for tests: never before a movie).
    bool moduleLoaded() const { return module_ != nullptr; }
    QWidget* panel() const { return panel_; }

private:
    // Loads the module, makes the panel and the player; false with the reason
    // in `failure_` when movies cannot play on this machine.
    bool ensurePlayer();

    MainWindow& window_;
    std::string modulePath_;
    std::unique_ptr<MovieModule> module_;
    bool tried_ = false;
    std::string failure_;
    QWidget* panel_ = nullptr;  // a child of the main window
    void* player_ = nullptr;
    bool opened_ = false;
};

}  // namespace varnel
