#pragma once
// Qt's accessibility bridge asks the desktop session's message bus whether a
// screen reader is running. Where no session bus runs, the bus library would
// start one of its own for the question ("autolaunch"): a process that stays
// behind after the game, for a question whose answer is always no, since only
// a running session can have an accessibility service.

namespace varnel {

// Where no session bus can be found, tells the bus library so, before Qt
// starts; a session bus that runs (or an accessibility bus named in the
// environment) is left to Qt as it is. Returns whether it changed anything.
bool keepBusLibraryFromLaunchingASessionBus();

// Whether the environment says outright that there is no session bus (the address
// the function above sets). Qt's libraries then get a connection that is not
// connected from QDBusConnection::sessionBus() without starting Qt's bus thread,
// which would otherwise idle for the whole game: the program defines that function
// itself, ahead of Qt's own in the dynamic symbol search, and passes every other
// call on to Qt's.
bool sessionBusDisabled();

}  // namespace varnel
