// varnel-movie-player: plays one movie for the engine. The engine starts it with the
// module's path and the socket of MoviePlayerProcess.h, and ends it when the movie
// ends: whatever libmpv and its decoders kept (threads, libraries, heap) goes with
// this process.
//
// Usage: varnel-movie-player MODULE (the socket is descriptor 3)

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/SocketMessage.h"
#include "platform/common/MovieModule.h"
#include "platform/movie/MovieModuleApi.h"
#include "platform/movie/MoviePlayerProcess.h"

namespace {

using namespace varnel;

void setMessage(MoviePlayerReply& reply, const std::string& text)
{
    std::snprintf(reply.message, sizeof reply.message, "%s", text.c_str());
}

// The shared picture the engine sent.
struct SharedPicture {
    void* pixels = nullptr;
    size_t bytes = 0;
    int width = 0, height = 0;
    size_t stride = 0;

    void reset()
    {
        if (pixels) ::munmap(pixels, bytes);
        *this = SharedPicture{};
    }
};

// One request; false when the engine is gone. `fd` receives a descriptor sent along.
bool receive(std::vector<char>& buffer, size_t& size, int& fd)
{
    iovec io{buffer.data(), buffer.size()};
    DescriptorSpace space;
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    roomForDescriptor(msg, space);
    ssize_t got;
    do got = ::recvmsg(kMoviePlayerSocket, &msg, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    size = static_cast<size_t>(got);
    fd = receivedDescriptor(msg);
    return true;
}

// This program says what it has to say over the socket; what reaches its stderr is
// the libraries' own: the sound output libmpv looks for prints every step of a
// failed search (JACK's client library finding no server, and the database library
// under it, "/dev/shm/jack_db-UID/__db.001: No such file or directory"), from threads
// of libmpv's own and with no handler to set for some. Without the trace that is
// no news to the player, so it all goes nowhere.
void quietUnlessTracing(int32_t flags)
{
    if (flags & VARNEL_MOVIE_TRACE) return;
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    std::fflush(stderr);
    ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
}

}  // namespace

int main(int argc, char** argv)
{
    // Never outlive the engine, even one killed without a chance to end this.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE (started by the engine)\n", argv[0]);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Only the socket and the standard streams are this program's.
    ::close_range(kMoviePlayerSocket + 1, ~0u, 0);

    std::string loadError;
    std::unique_ptr<MovieModule> module = MovieModule::load(argv[1], loadError);
    void* player = nullptr;
    SharedPicture picture;
    std::vector<char> buffer(sizeof(MoviePlayerRequest) + kMoviePlayerPathMax + 1);
    for (;;) {
        size_t size = 0;
        int fd = -1;
        if (!receive(buffer, size, fd)) break;
        MoviePlayerRequest request;
        MoviePlayerReply reply;
        if (size < sizeof request) break;
        std::memcpy(&request, buffer.data(), sizeof request);
        if (request.op != MoviePlayerOp::Create && request.op != MoviePlayerOp::Frame && !player) break;
        const VarnelMovieModule* api = module ? &module->api() : nullptr;
        switch (request.op) {
        case MoviePlayerOp::Create:
            if (!module) {
                setMessage(reply, loadError);
            } else if (!player) {
                quietUnlessTracing(request.flags);
                player = api->create(request.flags, reply.message, sizeof reply.message);
                reply.result = player != nullptr;
            }
            break;
        case MoviePlayerOp::Open: {
            const std::string path(buffer.data() + sizeof request, size - sizeof request);
            reply.result = api->open(player, path.c_str(), reply.message, sizeof reply.message);
            break;
        }
        case MoviePlayerOp::Play: api->play(player); break;
        case MoviePlayerOp::IsPlaying: reply.result = api->isPlaying(player, request.positionMs); break;
        case MoviePlayerOp::Frame: {
            picture.reset();
            const size_t bytes = static_cast<size_t>(request.stride) * static_cast<size_t>(request.height);
            if (fd >= 0 && request.width > 0 && request.height > 0 && bytes > 0) {
                void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (mapped != MAP_FAILED) {
                    picture = SharedPicture{mapped, bytes, request.width, request.height,
                                            static_cast<size_t>(request.stride)};
                    reply.result = 1;
                }
            }
            break;
        }
        case MoviePlayerOp::Render:
            if (picture.pixels)
                reply.result = api->render(player, request.positionMs, picture.pixels, picture.width, picture.height,
                                           picture.stride);
            break;
        case MoviePlayerOp::Stop: api->stop(player); break;
        case MoviePlayerOp::Close: api->close(player); break;
        }
        if (fd >= 0) ::close(fd);
        if (::send(kMoviePlayerSocket, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply))
            break;
    }
    // The engine is done with the movie (or gone): nothing here needs tidying that
    // the end of the process does not tidy.
    std::fflush(stderr);
    ::_exit(0);
}
