#include "common/RouteChannel.h"
#include "common/SocketMessage.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace varnel::routechannel {

namespace {

constexpr size_t kMaxMessage = 8192;

}  // namespace

bool makePair(int ends[2])
{
    // Whole messages: a request and the descriptor it carries arrive together.
    return ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0;
}

bool send(int channel, const std::string& text, int passFd)
{
    iovec part{const_cast<char*>(text.data()), text.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    DescriptorSpace space;
    if (passFd >= 0) attachDescriptor(message, space, passFd);
    for (;;) {
        // No SIGPIPE when the other end is gone: that is an answer, not a fault.
        const ssize_t sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<size_t>(sent) == text.size();
        if (errno != EINTR) return false;
    }
}

bool receive(int channel, std::string& text, int& receivedFd, bool block, bool* wouldBlock)
{
    receivedFd = -1;
    if (wouldBlock) *wouldBlock = false;
    char buffer[kMaxMessage];
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    DescriptorSpace space;
    roomForDescriptor(message, space);
    ssize_t got = 0;
    for (;;) {
        got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC | (block ? 0 : MSG_DONTWAIT));
        if (got >= 0 || errno != EINTR) break;
    }
    if (got < 0) {
        if (wouldBlock && (errno == EAGAIN || errno == EWOULDBLOCK)) *wouldBlock = true;
        return false;
    }
    receivedFd = receivedDescriptor(message);
    if (got == 0) {
        // The end of the channel (a sequenced-packet socket never carries empty messages here).
        if (receivedFd >= 0) ::close(receivedFd);
        receivedFd = -1;
        return false;
    }
    text.assign(buffer, static_cast<size_t>(got));
    return true;
}

}  // namespace varnel::routechannel
