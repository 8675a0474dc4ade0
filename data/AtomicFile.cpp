#include "data/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace varnel {

namespace {

bool gDurable = true;
std::optional<size_t> gFullDiskAfter;
std::optional<size_t> gFreeSpace;

std::string describe(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

void setDurableWrites(bool on)
{
    gDurable = on;
}
void simulateFullDiskAfter(std::optional<size_t> bytes)
{
    gFullDiskAfter = bytes;
}
void simulateFreeSpace(std::optional<size_t> bytes)
{
    gFreeSpace = bytes;
}

std::optional<std::string> writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    std::string temp = path + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return describe("cannot create a temporary file beside", path, errno);
    auto fail = [&](const char* what, int error) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(temp.c_str());
        return describe(what, path, error);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        size_t chunk = bytes.size() - done;
        if (gFullDiskAfter) {
            if (done >= *gFullDiskAfter) return fail("cannot write", ENOSPC);
            chunk = std::min(chunk, *gFullDiskAfter - done);
        }
        if (gFreeSpace) {
            if (*gFreeSpace == 0) return fail("cannot write", ENOSPC);
            chunk = std::min(chunk, *gFreeSpace);
        }
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write", errno);
        }
        if (n == 0) return fail("cannot write", EIO);
        done += static_cast<size_t>(n);
        if (gFreeSpace) *gFreeSpace -= static_cast<size_t>(n);
    }
    // mkstemp makes the file private; a saved game gets the usual permissions.
    ::fchmod(fd, 0644);
    if (gDurable && ::fsync(fd) != 0) return fail("cannot flush", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return describe("cannot write", path, error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return describe("cannot replace", path, error);
    }
    if (gDurable) {
        // The rename itself reaches the disk only with its folder.
        std::string dir = std::filesystem::path(path).parent_path().string();
        if (dir.empty()) dir = ".";
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return std::nullopt;
}

std::optional<std::string> writeFileIfChanged(const std::string& path, std::span<const uint8_t> bytes)
{
    // One byte more than wanted tells a longer file from an equal one.
    if (const std::optional<std::vector<uint8_t>> old = readWholeFile(path, bytes.size() + 1))
        if (std::equal(old->begin(), old->end(), bytes.begin(), bytes.end())) return std::nullopt;
    return writeFileAtomically(path, bytes);
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t limit)
{
    // A FIFO under a save file's name would block the reader until someone writes to
    // it, a device would feed it without end: anything but a regular file is not
    // opened and reads as no bytes, which every file format turns away as damaged.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::vector<uint8_t>{};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::vector<uint8_t> out;
    uint8_t buf[65536];
    while (out.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - out.size());
        const size_t n = std::fread(buf, 1, want, f);
        out.insert(out.end(), buf, buf + n);
        if (n < want) break;
    }
    std::fclose(f);
    return out;
}

}  // namespace varnel
