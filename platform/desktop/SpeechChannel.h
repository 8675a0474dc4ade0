#pragma once
// Text read aloud on the desktop: the engine's speak calls go into a queue that a
// thread of its own hands to the speech service, so a service that is slow to start,
// hangs or dies never holds the engine's thread. No Qt type appears here.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace varnel {

// One speech service, used from the channel's thread only.
class SpeechBackend {
public:
    virtual ~SpeechBackend() = default;
    // Connects to the service (it may have to be started first, which takes a while).
    // False when there is none.
    virtual bool open() = 0;
    // With `interrupt` stops what this program still has spoken or queued first; then
    // queues the text (an empty one: nothing). False when the service stopped answering.
    virtual bool say(const std::string& utf8, bool interrupt) = 0;
    virtual void close() = 0;
};

// The desktop's speech service through libspeechd.
std::unique_ptr<SpeechBackend> makeSpeechDispatcherBackend();

struct SpeechChannelLimits {
    // A connection still not made after this long counts as no service.
    std::chrono::milliseconds openTimeout{5000};
    // A text the service has not taken after this long: the service hangs.
    std::chrono::milliseconds sayTimeout{2000};
    // How long closing waits for the thread to end; one that hangs in the service is
    // left behind, so the program can still quit.
    std::chrono::milliseconds closeWait{500};
};

class SpeechChannel {
public:
    using Service = Platform::SpeechService;
    // `makeBackend` is called on the first service() from the channel's thread.
    explicit SpeechChannel(std::function<std::unique_ptr<SpeechBackend>()> makeBackend,
                           SpeechChannelLimits limits = {});
    ~SpeechChannel();
    SpeechChannel(const SpeechChannel&) = delete;
    SpeechChannel& operator=(const SpeechChannel&) = delete;

    // Starts the thread and the connection on the first call; never waits for them.
    Service service();
    // Queued for the thread; with `interrupt` what is still queued is dropped first.
    // Kept while the service starts; dropped when there is none.
    void speak(const std::string& utf8, bool interrupt);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::function<std::unique_ptr<SpeechBackend>()> makeBackend_;
    SpeechChannelLimits limits_;
    bool started_ = false;
};

}  // namespace varnel
