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

// Gives a message about to be received room for one descriptor, in `space`.
inline void roomForDescriptor(msghdr& message, DescriptorSpace& space)
{
    message.msg_control = space.bytes;
    message.msg_controllen = sizeof space.bytes;
}

// The descriptor a received `message` carries, or -1. Only a whole one counts: a
// header too short to hold it is passed over rather than read past.
inline int receivedDescriptor(msghdr& message)
{
    int fd = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

}  // namespace varnel
