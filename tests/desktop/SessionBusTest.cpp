#include "platform/desktop/SessionBus.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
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

// Where the bus library is told there is no bus, and how, is the program's business; what
// Qt does about it is Qt's. The program must not stand in for any of Qt's functions: it
// defines and exports no symbol of a Qt class or of Qt's C interface.
TEST(SessionBus, ProgramReplacesNoQtFunction)
{
    const std::string program = std::string(VARNEL_BINARY_DIR) + "/varnel";
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no program at " << program;
    if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
    test::TempDir dir("varnel-nm");
    const auto listing = dir.path() / "symbols";
    const std::string command = "nm -D --defined-only '" + program + "' > '" + listing.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Members of Q classes and namespaces (QDBusConnection, QtPrivate...) mangle as _ZN,
    // optional qualifiers, a length and a name beginning with Q; Qt's C hooks begin with qt_.
    const std::regex qtSymbol("^(_ZN[KVRO]*[0-9]+Q|_ZNS?t?[0-9]+Q|qt_)");
    std::ifstream in(listing);
    std::string line;
    int symbols = 0;
    while (std::getline(in, line)) {
        const auto space = line.find_last_of(' ');
        const std::string name = space == std::string::npos ? line : line.substr(space + 1);
        ++symbols;
        EXPECT_FALSE(std::regex_search(name, qtSymbol)) << "the program defines Qt's " << name;
    }
    EXPECT_GT(symbols, 0) << "nm listed nothing: the check would pass on any program";
}

}  // namespace
}  // namespace varnel
