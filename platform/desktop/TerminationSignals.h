#pragma once
// A desktop program is asked to end by signals as often as by its close button: the
// session logging out (SIGTERM, SIGHUP) or Ctrl+C in the terminal it was started from
// (SIGINT). Left to their default action they kill the engine on the spot, so the
// system data of that play (read marks, unlocked pictures, settings) is lost. While a
// TerminationSignals lives, the first such signal is handed to the Qt event loop and
// ends the program the way closing the window does, without the close question; a
// second one ends it at once, for an engine that no longer answers.

#include <functional>
#include <memory>

namespace varnel {

class TerminationSignals {
public:
    // `onSignal` runs on the GUI thread, from the event loop, once per instance.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel
