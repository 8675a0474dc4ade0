#include "platform/common/StderrCapture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace varnel {

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    // A file in memory rather than a pipe: a pipe nobody reads would block a library
    // that writes more than the pipe holds.
    caught_ = ::memfd_create("varnel-stderr", MFD_CLOEXEC);
    if (caught_ < 0) return;
    savedStderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (savedStderr_ < 0 || ::dup2(caught_, STDERR_FILENO) < 0) {
        if (savedStderr_ >= 0) ::close(savedStderr_);
        ::close(caught_);
        savedStderr_ = caught_ = -1;
    }
}

StderrCapture::~StderrCapture()
{
    finish();
}

std::string StderrCapture::finish()
{
    std::string text;
    if (savedStderr_ < 0) return text;
    std::fflush(stderr);
    ::dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStderr_);
    savedStderr_ = -1;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(caught_, buffer, sizeof buffer, at);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    ::close(caught_);
    caught_ = -1;
    return text;
}

}  // namespace varnel
