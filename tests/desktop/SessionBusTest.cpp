#include "platform/desktop/SessionBus.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/TestGame.h"

namespace varnel {
namespace {

// Sets (or clears, with nullopt) an environment variable for a scope.
class EnvScope {
public:
    EnvScope(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

void makeSocket(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(SessionBus, AutolaunchIsPreventedOnlyWhereNoBusCanBeFound)
{
    test::TempDir withSocket("varnel-bus");
    makeSocket(withSocket.path() / "bus");
    test::TempDir withFile("varnel-nobus");
    std::ofstream(withFile.path() / "bus") << "not a socket";

    struct Case {
        const char* what;
        std::optional<std::string> address, atSpi, runtime;
        bool changes;
    };
    const Case cases[] = {
        {"session bus named", "unix:abstract=varnel-test-session", std::nullopt, std::nullopt, false},
        {"accessibility bus named", std::nullopt, "unix:abstract=varnel-test-a11y", std::nullopt, false},
        {"per-user bus socket", std::nullopt, std::nullopt, withSocket.path().string(), false},
        {"a file where the socket would be", std::nullopt, std::nullopt, withFile.path().string(), true},
        {"empty address", "", std::nullopt, std::nullopt, true},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvScope address("DBUS_SESSION_BUS_ADDRESS", c.address);
        EnvScope atSpi("AT_SPI_BUS_ADDRESS", c.atSpi);
        EnvScope runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(keepBusLibraryFromLaunchingASessionBus(), c.changes);
        const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.changes)
            EXPECT_STREQ(now, "disabled:");
        else
            EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.address);
    }
}

int threadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Qt's libraries call QDBusConnection::sessionBus through the dynamic symbol table; the
// program's own definition must be the one found there. Where the address says there
// is no bus, it answers without starting Qt's bus thread; any other address goes on to
// Qt, whose bus thread then starts. (Each test runs in a process of its own, so no
// earlier test has started that thread.)
TEST(SessionBus, NoBusThreadWhereNoBusRuns)
{
    using SessionBus = QDBusConnection (*)();
    const auto found = reinterpret_cast<SessionBus>(::dlsym(RTLD_DEFAULT, "_ZN15QDBusConnection10sessionBusEv"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &QDBusConnection::sessionBus) << "Qt's own definition comes first: the program's is not exported";

    const int before = threadCount();
    {
        EnvScope address("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        EXPECT_TRUE(sessionBusDisabled());
        EXPECT_FALSE(found().isConnected());
        EXPECT_EQ(threadCount(), before);
    }
    test::TempDir dir("varnel-nobus");
    EnvScope address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus-here").string());
    EXPECT_FALSE(sessionBusDisabled());
    EXPECT_FALSE(found().isConnected());
    EXPECT_EQ(threadCount(), before + 1);
}

}  // namespace
}  // namespace varnel
