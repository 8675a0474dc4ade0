/*
 * Keeps an exclusive lock on a named file so a second copy of the program can see that one is
 * already running. The descriptor stays open in fd_ until the destructor unlocks and closes it.
 */
#include "platform/common/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace varnel {

std::string InstanceLock::lockPath(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path dir;
    // The runtime folder is used only when it is set, non-empty and a directory. Otherwise the
    // system temp folder is used, or /tmp when that cannot be found.
    if (runtime && *runtime && std::filesystem::is_directory(runtime)) {
        dir = runtime;
    } else {
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec);
        if (ec) dir = "/tmp";
    }
    return (dir / name).string();
}

InstanceLock::Result InstanceLock::acquire(const std::string& name)
{
    // Calling acquire again while the lock is held succeeds without reopening the file.
    if (fd_ >= 0) return Result::Acquired;
    // An advisory lock on a file dies with its process, so a crashed copy never
    // leaves a stale lock behind.
    int fd = ::open(lockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved because close may overwrite it. EWOULDBLOCK means another process holds
        // the lock.
        const int error = errno;
        ::close(fd);
        errno = error;
        return error == EWOULDBLOCK ? Result::Held : Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace varnel
