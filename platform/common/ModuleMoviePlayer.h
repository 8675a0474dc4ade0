#pragma once
// The movie player of every platform: the movie module, loaded the first time a
// movie is opened, drawing through libmpv's software renderer into a 32-bit
// buffer that becomes the engine's 24-bit frame. On the desktop the movie runs
// in real time with sound; headless it follows the virtual clock in silence, so
// a run shows the same pictures every time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MoviePlayer.h"

namespace varnel {

class MovieModule;

class ModuleMoviePlayer final : public MoviePlayer {
public:
    // `virtualClock`: the milliseconds of a virtual clock; empty for real time.
    ModuleMoviePlayer(std::string modulePath, std::function<uint64_t()> virtualClock);
    ~ModuleMoviePlayer() override;
    ModuleMoviePlayer(const ModuleMoviePlayer&) = delete;
    ModuleMoviePlayer& operator=(const ModuleMoviePlayer&) = delete;

    bool open(const std::string& path) override;
    void play() override;
    bool isPlaying() override;
    bool frame(Surface& frame) override;
    void stop() override;
    void close() override;

    // Whether the module has been loaded (for tests: never before a movie).
    bool moduleLoaded() const { return module_ != nullptr; }
    // Whether a player exists (for tests: only while a movie is open).
    bool hasPlayer() const { return player_ != nullptr; }
    const std::string& modulePath() const { return modulePath_; }

private:
    // Loads the module and makes the player; false with the reason in
    // `failure_` when movies cannot play on this machine.
    bool ensurePlayer();
    int64_t position() const;

    std::string modulePath_;
    std::function<uint64_t()> virtualClock_;
    std::unique_ptr<MovieModule> module_;
    bool failed_ = false;  // movies cannot play on this machine: not tried again
    std::string failure_;
    void* player_ = nullptr;
    bool opened_ = false;
    uint64_t startedAt_ = 0;
    // The module's 32-bit picture. libmpv's renderer wants rows and start on 64-byte
    // boundaries: otherwise it renders elsewhere and copies the whole picture over.
    struct FreeAligned {
        void operator()(uint32_t* p) const;
    };
    std::unique_ptr<uint32_t[], FreeAligned> buffer_;
    size_t bufferPixels_ = 0;
};

}  // namespace varnel
