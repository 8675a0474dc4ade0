#pragma once
// The movie player of every platform. Each movie plays in a process of its own, the
// movie player program beside the movie module (see platform/movie/MoviePlayerProcess.h):
// it loads the module and draws through libmpv's software renderer into shared
// memory, a 32-bit picture that becomes the engine's 24-bit frame. The program ends
// with the movie, and with it the video libraries, their threads and every byte
// they allocated: a game pays for a movie only while it plays. On the desktop the
// movie runs in real time with sound; headless it follows the virtual clock in
// silence, so a run shows the same pictures every time.
//
// A player program that dies or stops answering ends its movie, with a trace line
// naming the script line that played it; the story goes on.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/MoviePlayer.h"

namespace varnel {

struct MoviePlayerRequest;
struct MoviePlayerReply;
enum class MoviePlayerOp : int32_t;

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

    // Whether the module has been loaded, in a player process (for tests: never
    // before a movie).
    bool moduleLoaded() const { return moduleLoaded_; }
    // Whether a player process runs (for tests: only while a movie is open).
    bool hasPlayer() const { return pid_ > 0; }
    const std::string& modulePath() const { return modulePath_; }
    // The player program: beside the module.
    std::string playerProgramPath() const;

private:
    // Starts the player program and makes its player; false with the reason in
    // `failure_` (and `failed_` set when movies cannot play on this machine).
    bool startPlayer();
    // Ends the player program, at once.
    void endPlayer();
    // One request and its reply; false when the program died or did not answer
    // within `timeoutMs` (the reason then in `failure_`, the program ended).
    bool call(const MoviePlayerRequest& request, MoviePlayerReply& reply, int timeoutMs,
              const std::string& path = {}, int fd = -1);
    // The program died or hung while a movie played: it ends, and so does the movie.
    void lost();
    // A request about the open movie (at its position now); false, the movie lost,
    // when the program did not answer.
    bool ask(MoviePlayerOp op, int timeoutMs, MoviePlayerReply& reply);
    bool sharePicture(int width, int height);
    void releasePicture();
    int64_t position() const;

    std::string modulePath_;
    std::function<uint64_t()> virtualClock_;
    bool failed_ = false;  // movies cannot play on this machine: not tried again
    bool moduleLoaded_ = false;
    std::string failure_;
    pid_t pid_ = -1;
    int socket_ = -1;
    bool opened_ = false;
    uint64_t startedAt_ = 0;
    std::string moviePath_;  // the movie open now, and the script line that opened it
    std::string moviePlace_;
    // The shared 32-bit picture the program draws into.
    int pictureFd_ = -1;
    void* picture_ = nullptr;
    size_t pictureBytes_ = 0;
    int pictureWidth_ = 0, pictureHeight_ = 0;
};

}  // namespace varnel
