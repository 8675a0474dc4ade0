#include "platform/desktop/SessionBus.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <string>

namespace varnel {

namespace {

// The address the bus library refuses at once, quietly: it knows it is not to connect.
constexpr const char* kNoBus = "disabled:";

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
    // Qt offers no switch for the bridge itself (it connects as soon as a
    // window appears), so the answer is given where the bus library looks:
    // an address it refuses at once, quietly, instead of launching a bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
    return true;
}

bool sessionBusDisabled()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && std::strcmp(address, kNoBus) == 0;
}

}  // namespace varnel

// Qt's accessibility bridge asks for the session bus as soon as the first widget
// shows, and the first ask starts the thread that serves every bus connection. With
// no bus the answer is known beforehand, so it is given here without that thread;
// otherwise the call goes on to Qt's own function, found after this program in the
// symbol search. The build exports this definition from every program that links
// the desktop platform, so Qt's libraries, which call through the symbol table, get it.
QDBusConnection QDBusConnection::sessionBus()
{
    // A connection made from an empty name refers to no connection at all.
    if (varnel::sessionBusDisabled()) return QDBusConnection(QString());
    using SessionBus = QDBusConnection (*)();
    static const SessionBus qtSessionBus =
        reinterpret_cast<SessionBus>(::dlsym(RTLD_NEXT, "_ZN15QDBusConnection10sessionBusEv"));
    if (!qtSessionBus) return QDBusConnection(QString());
    return qtSessionBus();
}
