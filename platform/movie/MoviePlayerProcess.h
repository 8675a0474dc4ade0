#pragma once
// What the engine and its movie player program (varnel-movie-player) say to each
// other. The player program loads the movie module and plays one movie; the engine
// starts it for each movie and ends it when the movie ends, so the video libraries,
// their threads and all they allocate never enter the engine's own process.
//
// They talk over a datagram socket pair, one request and one reply at a time, the
// program's end being its file descriptor kMoviePlayerSocket. Pictures are drawn into
// shared memory the engine makes (a memfd, sent once with a Frame request).

#include <cstddef>
#include <cstdint>

namespace varnel {

// File name of the player program; it lives beside the movie module.
inline constexpr const char* kMoviePlayerProgramName = "varnel-movie-player";

// The program's end of the socket pair.
inline constexpr int kMoviePlayerSocket = 3;

enum class MoviePlayerOp : int32_t {
    Create = 1,  // flags: the module's create() flags
    Open,        // the path follows the request
    Play,
    IsPlaying,   // positionMs
    Frame,       // the shared picture (its descriptor rides along), width, height, stride
    Render,      // positionMs, into the shared picture
    Stop,
    Close,
};

struct MoviePlayerRequest {
    MoviePlayerOp op = MoviePlayerOp::Create;
    int32_t flags = 0;
    int64_t positionMs = -1;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t stride = 0;
    // Open: the path's bytes follow the request in the same message.
};

struct MoviePlayerReply {
    int32_t result = 0;
    char message[512] = {};
};

// The longest path an Open request carries.
inline constexpr size_t kMoviePlayerPathMax = 4096;

}  // namespace varnel
