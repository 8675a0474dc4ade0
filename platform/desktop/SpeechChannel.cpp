#include "platform/desktop/SpeechChannel.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace varnel {

namespace {

// What waits for the service beyond the newest page: lines of one page queue, and a
// page never holds more, so older ones are dropped rather than kept without end.
constexpr size_t kMaxQueuedTexts = 32;

struct QueuedText {
    std::string text;
    bool interrupt = false;
};

}  // namespace

// Lives as long as either side: a thread stuck in the service keeps it after the
// channel has gone.
struct SpeechChannel::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    Service status = Service::Starting;
    bool quit = false;
    bool finished = false;
    bool saying = false;
    std::chrono::steady_clock::time_point since;  // when the open or the current text started
    std::deque<QueuedText> queue;
};

SpeechChannel::SpeechChannel(std::function<std::unique_ptr<SpeechBackend>()> makeBackend, SpeechChannelLimits limits)
    : shared_(std::make_shared<Shared>()), makeBackend_(std::move(makeBackend)), limits_(limits)
{
}

SpeechChannel::~SpeechChannel()
{
    if (!started_) return;
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->queue.clear();
    shared_->wake.notify_all();
    shared_->ended.wait_for(lock, limits_.closeWait, [this] { return shared_->finished; });
}

SpeechChannel::Service SpeechChannel::service()
{
    if (!started_) {
        started_ = true;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->since = std::chrono::steady_clock::now();
        }
        // Detached: the thread holds what it uses, and the channel never has to wait
        // for a service that does not answer.
        std::thread([shared = shared_, make = makeBackend_] {
            std::unique_ptr<SpeechBackend> backend = make ? make() : nullptr;
            const bool opened = backend && backend->open();
            std::unique_lock lock(shared->mutex);
            // A connection that came after the channel gave up on it is not used.
            const bool ready = opened && shared->status == Service::Starting && !shared->quit;
            shared->status = ready ? Service::Ready : Service::Absent;
            if (!ready) shared->queue.clear();
            while (ready) {
                shared->wake.wait(lock, [&] { return shared->quit || !shared->queue.empty(); });
                if (shared->quit || shared->status != Service::Ready) break;
                QueuedText next = std::move(shared->queue.front());
                shared->queue.pop_front();
                shared->saying = true;
                shared->since = std::chrono::steady_clock::now();
                lock.unlock();
                const bool said = backend->say(next.text, next.interrupt);
                lock.lock();
                shared->saying = false;
                if (!said) {
                    shared->status = Service::Absent;
                    shared->queue.clear();
                    break;
                }
            }
            lock.unlock();
            if (opened) backend->close();
            backend.reset();
            lock.lock();
            shared->finished = true;
            shared->ended.notify_all();
        }).detach();
    }
    std::lock_guard lock(shared_->mutex);
    const auto waited = std::chrono::steady_clock::now() - shared_->since;
    if (shared_->status == Service::Starting && waited > limits_.openTimeout) {
        shared_->status = Service::Absent;
        shared_->queue.clear();
    }
    // A text the service has not taken in time: it hangs, and the channel stops
    // handing it anything. The thread stays where it is until the service answers.
    if (shared_->status == Service::Ready && shared_->saying && waited > limits_.sayTimeout) {
        shared_->status = Service::Absent;
        shared_->queue.clear();
    }
    return shared_->status;
}

void SpeechChannel::speak(const std::string& utf8, bool interrupt)
{
    if (service() == Service::Absent) return;
    std::lock_guard lock(shared_->mutex);
    if (interrupt) shared_->queue.clear();
    while (shared_->queue.size() >= kMaxQueuedTexts) shared_->queue.pop_front();
    shared_->queue.push_back({utf8, interrupt});
    shared_->wake.notify_one();
}

}  // namespace varnel
