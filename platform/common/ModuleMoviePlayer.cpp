/*
 * Plays each movie in a separate player program spawned beside the module. It talks to that
 * program over a sequenced-packet socket pair: each call sends one fixed-size request, sometimes
 * followed by a path or a passed descriptor, and reads one fixed-size reply. open ends any earlier
 * program, starts a new one with Create and then sends Open. play, isPlaying, frame and stop go
 * through ask, which stamps the virtual-clock position and treats a failed call as a lost movie.
 * Frames arrive through a memfd picture shared once per size, which frame converts row by row.
 */
#include "platform/common/ModuleMoviePlayer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "graphics/FrameConvert.h"
#include "common/SocketMessage.h"
#include "common/Trace.h"
#include "platform/movie/MoviePlayerProcess.h"
#include "platform/movie/MovieModuleApi.h"

extern char** environ;

namespace varnel {
namespace {

// How long the player program may take before it counts as hung: above the
// module's own limits (loading a file 20 s, a seek 10 s, a stop 2 s), on a busy machine.
constexpr int kStartMs = 20000;
// Twice the module's own 20 s limit for loading a file.
constexpr int kOpenMs = 40000;
constexpr int kRenderMs = 20000;
constexpr int kStepMs = 10000;
// How long a program that closed its end may take to end by itself.
constexpr int kEndGraceMs = 2000;

}  // namespace

ModuleMoviePlayer::ModuleMoviePlayer(std::string modulePath, std::function<uint64_t()> virtualClock)
    : modulePath_(std::move(modulePath)), virtualClock_(std::move(virtualClock))
{
}

ModuleMoviePlayer::~ModuleMoviePlayer()
{
    endPlayer();
}

std::string ModuleMoviePlayer::playerProgramPath() const
{
    return (std::filesystem::path(modulePath_).parent_path() / kMoviePlayerProgramName).string();
}

bool ModuleMoviePlayer::startPlayer()
{
    // A running program is reused. failed_ is never cleared, so once it is set every later open
    // fails at once without spawning.
    if (pid_ > 0) return true;
    if (failed_) return false;
    std::error_code ec;
    // A missing module is the ordinary case (movie support not installed): said
    // plainly, without starting anything.
    if (modulePath_.find('/') != std::string::npos && !std::filesystem::exists(modulePath_, ec)) {
        // The existence check runs only for a path with a slash. A bare name goes on to the
        // program check below.
        failed_ = true;
        failure_ = "no movie module at " + modulePath_;
        return false;
    }
    const std::string program = playerProgramPath();
    // A program that is absent or not executable also sets failed_, so the result is the same for
    // every later movie.
    if (::access(program.c_str(), X_OK) != 0) {
        failed_ = true;
        failure_ = "no movie player program at " + program;
        return false;
    }
    int ends[2];
    // SEQPACKET keeps message boundaries, so one recv returns one whole reply. A failure here
    // leaves failed_ unset, so the next open tries again.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        failure_ = std::string("cannot start the movie player: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto the fixed descriptor number clears close-on-exec for that copy only. The child
    // therefore keeps its end while the originals close at exec.
    posix_spawn_file_actions_adddup2(&actions, ends[1], kMoviePlayerSocket);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(modulePath_.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // The parent's copy of the child's end is already closed. Once the child exits, recv sees end
    // of stream instead of waiting out the timeout.
    if (spawned != 0) {
        ::close(ends[0]);
        failure_ = std::string("cannot start the movie player: ") + std::strerror(spawned);
        return false;
    }
    pid_ = pid;
    socket_ = ends[0];
    MoviePlayerRequest request;
    request.op = MoviePlayerOp::Create;
    // VIRTUAL_TIME is set only when a virtual clock was given. TRACE follows the engine's trace
    // switch.
    request.flags = (virtualClock_ ? VARNEL_MOVIE_VIRTUAL_TIME : 0) | (g_traceEnabled ? VARNEL_MOVIE_TRACE : 0);
    MoviePlayerReply reply;
    // A failed call has already ended the program and filled failure_. failed_ stays false, so a
    // later movie may retry.
    if (!call(request, reply, kStartMs)) return false;
    if (!reply.result) {
        // The module is missing, of another version or cannot make a player: the same
        // next time.
        failed_ = true;
        failure_ = reply.message;
        endPlayer();
        return false;
    }
    moduleLoaded_ = true;
    return true;
}

void ModuleMoviePlayer::endPlayer()
{
    releasePicture();
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
        // Nothing of the movie is worth waiting for: its sound is stopped with it.
        ::kill(pid_, SIGKILL);
        // Reaps the killed child, retrying on EINTR, so no zombie is left behind.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    opened_ = false;
}

bool ModuleMoviePlayer::call(const MoviePlayerRequest& request, MoviePlayerReply& reply, int timeoutMs,
                             const std::string& path, int fd)
{
    if (socket_ < 0) return false;
    iovec io[2] = {{const_cast<MoviePlayerRequest*>(&request), sizeof request},
                   {const_cast<char*>(path.data()), path.size()}};
    DescriptorSpace space;
    msghdr msg{};
    msg.msg_iov = io;
    // The path travels in the same packet, right after the fixed request. Without a path only the
    // request is sent.
    msg.msg_iovlen = path.empty() ? 1 : 2;
    if (fd >= 0) attachDescriptor(msg, space, fd);
    ssize_t sent;
    do sent = ::sendmsg(socket_, &msg, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    bool answered = false;
    // A short send counts as no answer and falls through to the cleanup below.
    if (sent == static_cast<ssize_t>(sizeof request + path.size())) {
        pollfd p{socket_, POLLIN, 0};
        int ready;
        do ready = ::poll(&p, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);
        if (ready > 0) {
            ssize_t got;
            do got = ::recv(socket_, &reply, sizeof reply, 0);
            while (got < 0 && errno == EINTR);
            answered = got == static_cast<ssize_t>(sizeof reply);
            // Terminates the program's message so later string use stays inside the buffer.
            if (answered) reply.message[sizeof reply.message - 1] = '\0';
        } else if (ready == 0) {
            failure_ = "the movie player did not answer in time";
            endPlayer();
            return false;
        }
    }
    if (answered) return true;
    // Closed, or a short answer: the program is gone or going. How it ended is worth
    // a word; one that lingers is not waited for long.
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    int status = 0;
    pid_t reaped = 0;
    // Polls without blocking every 10 ms, up to 200 times for the 2000 ms grace. EINTR resets
    // reaped to 0 so the loop goes on. A child still alive afterwards is killed by endPlayer.
    for (int waited = 0; waited < kEndGraceMs && reaped == 0; waited += 10) {
        reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == 0) ::usleep(10000);
        else if (reaped < 0 && errno == EINTR) reaped = 0;
    }
    if (reaped == pid_ && WIFSIGNALED(status))
        failure_ = "the movie player ended by signal " + std::to_string(WTERMSIG(status));
    else if (reaped == pid_ && WIFEXITED(status))
        failure_ = "the movie player ended with status " + std::to_string(WEXITSTATUS(status));
    else
        failure_ = "the movie player stopped answering";
    // A reaped pid is forgotten so endPlayer neither kills nor waits on it again.
    if (reaped == pid_) pid_ = -1;
    endPlayer();
    return false;
}

void ModuleMoviePlayer::lost()
{
    // The trace line is written only when a movie was open or named. It uses the script place
    // saved by open.
    if (opened_ || !moviePath_.empty())
        traceLog(moviePlace_ + "movie: " + moviePath_ + ": stopped, " + failure_);
    endPlayer();
    moviePath_.clear();
}

int64_t ModuleMoviePlayer::position() const
{
    if (!virtualClock_) return -1;
    // Milliseconds since open or the last play on the virtual clock; -1 in real time.
    return static_cast<int64_t>(virtualClock_() - startedAt_);
}

bool ModuleMoviePlayer::open(const std::string& path)
{
    // A new movie gets a new player: nothing of the last one carries over.
    endPlayer();
    moviePath_.clear();
    if (!startPlayer()) {
        traceHere("movie: " + path + ": not played, " + failure_);
        return false;
    }
    // The length is checked after the program has started, so a path that is too long also ends
    // the new program.
    if (path.size() > kMoviePlayerPathMax) {
        traceHere("movie: " + path + ": not played, its path is too long");
        endPlayer();
        return false;
    }
    MoviePlayerRequest request;
    request.op = MoviePlayerOp::Open;
    MoviePlayerReply reply;
    const bool answered = call(request, reply, kOpenMs, path);
    if (!answered || !reply.result) {
        traceHere("movie: " + path + ": not played, " + (answered ? std::string(reply.message) : failure_));
        endPlayer();
        return false;
    }
    opened_ = true;
    moviePath_ = path;
    // Saved so that a later loss can name the script line that opened the movie.
    moviePlace_ = tracePlace();
    if (virtualClock_) startedAt_ = virtualClock_();
    return true;
}

bool ModuleMoviePlayer::ask(MoviePlayerOp op, int timeoutMs, MoviePlayerReply& reply)
{
    MoviePlayerRequest request;
    request.op = op;
    request.positionMs = position();
    if (call(request, reply, timeoutMs)) return true;
    lost();
    return false;
}

void ModuleMoviePlayer::play()
{
    if (!opened_) return;
    // Each play restarts the virtual position at 0.
    if (virtualClock_) startedAt_ = virtualClock_();
    MoviePlayerReply reply;
    ask(MoviePlayerOp::Play, kStepMs, reply);
}

bool ModuleMoviePlayer::isPlaying()
{
    MoviePlayerReply reply;
    // When no movie is open, the request is never sent.
    return opened_ && ask(MoviePlayerOp::IsPlaying, kStepMs, reply) && reply.result != 0;
}

bool ModuleMoviePlayer::sharePicture(int width, int height)
{
    releasePicture();
    // For example, 640×480 gives 1,228,800 bytes, with a stride of 2560 sent below.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    const int fd = ::memfd_create("varnel-movie-picture", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* mapped = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    pictureFd_ = fd;
    picture_ = mapped;
    pictureBytes_ = bytes;
    MoviePlayerRequest request;
    request.op = MoviePlayerOp::Frame;
    request.width = width;
    request.height = height;
    request.stride = static_cast<uint64_t>(width) * 4;
    MoviePlayerReply reply;
    // The memfd is attached to the request, so the program receives the same memory mapped here.
    if (!call(request, reply, kStepMs, {}, pictureFd_)) {
        lost();
        return false;
    }
    // A refused size keeps the movie open. Width and height go back to 0, so the next frame tries
    // to share again.
    if (!reply.result) {
        releasePicture();
        return false;
    }
    pictureWidth_ = width;
    pictureHeight_ = height;
    return true;
}

void ModuleMoviePlayer::releasePicture()
{
    if (picture_) ::munmap(picture_, pictureBytes_);
    if (pictureFd_ >= 0) ::close(pictureFd_);
    picture_ = nullptr;
    pictureFd_ = -1;
    pictureBytes_ = 0;
    pictureWidth_ = pictureHeight_ = 0;
}

bool ModuleMoviePlayer::frame(Surface& frame)
{
    if (!opened_ || frame.empty()) return false;
    // A new picture is shared only when the surface size differs from the last one shared.
    if ((pictureWidth_ != frame.width || pictureHeight_ != frame.height) && !sharePicture(frame.width, frame.height))
        return false;
    MoviePlayerReply reply;
    if (!ask(MoviePlayerOp::Render, kRenderMs, reply) || !reply.result) return false;
    const auto* pixels = static_cast<const uint32_t*>(picture_);
    // Rows are packed at width × 4 bytes, matching the stride sent in sharePicture.
    for (int y = 0; y < frame.height; ++y)
        ConvertRowFromXrgb32(pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.width), frame.row(y),
                             frame.width);
    return true;
}

void ModuleMoviePlayer::stop()
{
    MoviePlayerReply reply;
    // stop keeps the program and the open movie; only close or a new open ends them.
    if (opened_) ask(MoviePlayerOp::Stop, kStepMs, reply);
}

void ModuleMoviePlayer::close()
{
    // The player program holds the video libraries, decoders, picture buffers, a
    // sound output and a handful of threads: all of it ends with the movie.
    endPlayer();
    moviePath_.clear();
}

}  // namespace varnel
