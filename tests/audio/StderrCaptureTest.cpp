// Catching stderr while the sound libraries start: every byte written meanwhile is
// caught, however it was written, and stderr is the same file again afterwards.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/TestGame.h"
#include "platform/common/StderrCapture.h"

namespace varnel {
namespace {

struct CaptureCase {
    const char* name;
    std::function<void()> write;
    std::string expected;
};

TEST(StderrCapture, CatchesEveryWriteAndGivesStderrBack)
{
    // More than a pipe holds: a library writing that much must not block.
    const std::string large(200000, 'x');
    const CaptureCase cases[] = {
        {"nothing", [] {}, ""},
        {"write(2)", [] { (void)::write(STDERR_FILENO, "path: No such file or directory\n", 32); },
         "path: No such file or directory\n"},
        {"stdio", [] { std::fprintf(stderr, "AL lib: %s\n", "(EE) no device"); }, "AL lib: (EE) no device\n"},
        {"no newline at the end", [] { std::fputs("a\nb", stderr); }, "a\nb"},
        {"large", [&large] { (void)::write(STDERR_FILENO, large.data(), large.size()); }, large},
    };
    test::TempDir dir("varnel-capture");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto errPath = dir.path() / "stderr";
        const pid_t child = ::fork();
        if (child == 0) {
            std::FILE* err = std::fopen(errPath.c_str(), "w");
            if (!err || ::dup2(::fileno(err), STDERR_FILENO) < 0) ::_exit(2);
            std::fputs("before\n", stderr);
            StderrCapture capture;
            c.write();
            const std::string caught = capture.finish();
            std::fputs("after\n", stderr);
            std::fflush(stderr);
            ::_exit(caught == c.expected ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(test::readFile(errPath), "before\nafter\n");
    }
}

}  // namespace
}  // namespace varnel
