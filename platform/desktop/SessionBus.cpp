#include "platform/desktop/SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace varnel {

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

bool keepBusLibraryFromLaunchingASessionBus()
{
    // A session bus named outright, or an accessibility bus Qt reaches directly.
    if (isSet("DBUS_SESSION_BUS_ADDRESS") || isSet("AT_SPI_BUS_ADDRESS")) return false;
    // The per-user bus of systemd-style sessions, which the bus library finds by itself.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        const std::string socket = std::string(runtime) + "/bus";
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return false;
    }
    // Qt offers no switch for the accessibility bridge (it asks for the session
    // bus as soon as a window appears), and the bus library autolaunches a bus
    // only while no address is set at all. So an address is given, one it
    // cannot connect to: the question then fails at once and nothing is started.
    // Qt's bus thread still starts for the attempt and idles for the rest of
    // the game; that is the price of leaving Qt's own functions alone.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBusAddress, 1);
    return true;
}

}  // namespace varnel
