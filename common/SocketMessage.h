#pragma once
// A descriptor passed along with a message on a Unix socket (SCM_RIGHTS).

#include <sys/socket.h>

#include <cstring>

namespace varnel {

// Room for the one descriptor of a message, aligned as the kernel wants it.
struct DescriptorSpace {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int))] = {};
};

// Makes `message` carry `fd`, in `space` (which must live until the message is sent).
inline void attachDescriptor(msghdr& message, DescriptorSpace& space, int fd)
{
    message.msg_control = space.bytes;
    message.msg_controllen = sizeof space.bytes;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
}

}  // namespace varnel
