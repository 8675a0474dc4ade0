#pragma once
// Qt's accessibility bridge asks the desktop session's message bus whether a
// screen reader is running. Where no session bus runs, the bus library would
// start one of its own for the question ("autolaunch"): a process that stays
// behind after the game, for a question whose answer is always no, since only
// a running session can have an accessibility service.

namespace varnel {

// The session bus address set where no bus can be found: a transport the bus
// library refuses at once, so Qt's connection attempt fails quietly.
inline constexpr const char* kNoSessionBusAddress = "disabled:";

// Where no session bus can be found, tells the bus library so, before Qt
// starts; a session bus that runs (or an accessibility bus named in the
// environment) is left to Qt as it is. Returns whether it changed anything.
bool keepBusLibraryFromLaunchingASessionBus();

}  // namespace varnel
