// Text read aloud on the desktop with a fake speech service in place of
// speech-dispatcher: one that answers, one that hangs while starting or speaking, one
// that dies. Whatever the service does, the engine's calls return at once.

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/SpeechChannel.h"

namespace varnel {
namespace {

using Clock = std::chrono::steady_clock;
using Service = Platform::SpeechService;
using namespace std::chrono_literals;

// What the fake service was given, and the gates a test holds it at. Shared with the
// channel's thread, which may outlive the channel.
struct FakeService {
    std::mutex mutex;
    std::condition_variable changed;
    bool opens = true;          // false: there is no service
    bool holdOpen = false;      // open() waits until released
    bool holdSay = false;       // say() waits until released
    bool diesAtSay = false;     // say() reports the service gone
    std::vector<std::pair<std::string, bool>> said;
    int saysEntered = 0;
    int closes = 0;

    void hold()
    {
        std::lock_guard lock(mutex);
        holdSay = true;
    }

    void release()
    {
        std::lock_guard lock(mutex);
        holdOpen = holdSay = false;
        changed.notify_all();
    }
};

class FakeBackend : public SpeechBackend {
public:
    explicit FakeBackend(std::shared_ptr<FakeService> service) : service_(std::move(service)) {}
    bool open() override
    {
        std::unique_lock lock(service_->mutex);
        service_->changed.wait(lock, [this] { return !service_->holdOpen; });
        return service_->opens;
    }
    bool say(const std::string& utf8, bool interrupt) override
    {
        std::unique_lock lock(service_->mutex);
        ++service_->saysEntered;
        service_->changed.notify_all();
        service_->changed.wait(lock, [this] { return !service_->holdSay; });
        if (service_->diesAtSay) return false;
        service_->said.emplace_back(utf8, interrupt);
        service_->changed.notify_all();
        return true;
    }
    void close() override
    {
        std::lock_guard lock(service_->mutex);
        ++service_->closes;
    }

private:
    std::shared_ptr<FakeService> service_;
};

std::function<std::unique_ptr<SpeechBackend>()> factoryFor(const std::shared_ptr<FakeService>& service)
{
    return [service] { return std::make_unique<FakeBackend>(service); };
}

SpeechChannelLimits shortLimits()
{
    SpeechChannelLimits limits;
    limits.openTimeout = 200ms;
    limits.sayTimeout = 200ms;
    limits.closeWait = 100ms;
    return limits;
}

// Asks until the answer is no longer Starting, or two seconds have passed.
Service settled(SpeechChannel& channel)
{
    const auto end = Clock::now() + 2s;
    Service s = channel.service();
    while (s == Service::Starting && Clock::now() < end) {
        std::this_thread::sleep_for(5ms);
        s = channel.service();
    }
    return s;
}

// Waits until the service holds `count` texts (or two seconds have passed).
void waitForSaid(FakeService& service, size_t count)
{
    std::unique_lock lock(service.mutex);
    service.changed.wait_for(lock, 2s, [&] { return service.said.size() >= count; });
}

TEST(SpeechChannel, TextsReachTheServiceInOrderAndANewPageDropsWhatWaits)
{
    auto service = std::make_shared<FakeService>();
    SpeechChannel channel(factoryFor(service), shortLimits());
    ASSERT_EQ(settled(channel), Service::Ready);
    // The first text is held inside the service; the second waits in the queue and
    // the interrupting third takes its place.
    service->hold();
    channel.speak("one", true);
    {
        std::unique_lock lock(service->mutex);
        service->changed.wait_for(lock, 2s, [&] { return service->saysEntered == 1; });
    }
    channel.speak("two", false);
    channel.speak("three", true);
    service->release();
    waitForSaid(*service, 2);
    std::this_thread::sleep_for(20ms);
    std::lock_guard lock(service->mutex);
    const std::vector<std::pair<std::string, bool>> expected = {{"one", true}, {"three", true}};
    EXPECT_EQ(service->said, expected);
}

// Text given while the service is still starting (self-voicing on from the settings,
// the first line typed at once) is spoken once it has started.
TEST(SpeechChannel, TextGivenWhileTheServiceStartsIsSpokenOnceItHas)
{
    auto service = std::make_shared<FakeService>();
    service->holdOpen = true;
    SpeechChannel channel(factoryFor(service), shortLimits());
    EXPECT_EQ(channel.service(), Service::Starting);
    channel.speak("first line", true);
    service->release();
    ASSERT_EQ(settled(channel), Service::Ready);
    waitForSaid(*service, 1);
    std::lock_guard lock(service->mutex);
    const std::vector<std::pair<std::string, bool>> expected = {{"first line", true}};
    EXPECT_EQ(service->said, expected);
}

// Nothing the service does holds the caller: each call returns in far less than a
// frame, whether the service starts slowly, hangs in a text or is not there.
TEST(SpeechChannel, AServiceThatHangsOrIsMissingNeverHoldsTheCaller)
{
    const struct {
        const char* name;
        bool opens, holdOpen, holdSay, diesAtSay;
        Service before;  // while the service hangs or right after it failed
    } cases[] = {
        {"no service", false, false, false, false, Service::Absent},
        {"hangs while starting", true, true, false, false, Service::Absent},
        {"hangs while speaking", true, false, true, false, Service::Absent},
        {"dies while speaking", true, false, false, true, Service::Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = std::make_shared<FakeService>();
        service->opens = c.opens;
        service->holdOpen = c.holdOpen;
        service->holdSay = c.holdSay;
        service->diesAtSay = c.diesAtSay;
        auto slowest = Clock::duration::zero();
        {
            auto channel = std::make_unique<SpeechChannel>(factoryFor(service), shortLimits());
            const auto end = Clock::now() + 600ms;
            while (Clock::now() < end) {
                const auto start = Clock::now();
                channel->service();
                channel->speak("line", true);
                slowest = std::max(slowest, Clock::now() - start);
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_EQ(channel->service(), c.before);
            const auto start = Clock::now();
            channel.reset();
            EXPECT_LT(Clock::now() - start, 300ms) << "closing waits only briefly for a hung service";
        }
        // Far below the service's own stalls (600 ms here), whatever the machine's load.
        EXPECT_LT(slowest, 100ms);
        // The stuck thread goes once the service answers at last.
        service->release();
    }
}

// The platform's own calls, and the clipboard the copy key fills.
TEST(SpeechChannel, TheDesktopPlatformSpeaksThroughTheServiceGiven)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    DesktopPlatform platform(argc, argv);
    auto service = std::make_shared<FakeService>();
    platform.setSpeechBackend(factoryFor(service), shortLimits());
    const auto end = Clock::now() + 2s;
    while (platform.speechService() == Service::Starting && Clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(platform.speechService(), Service::Ready);
    platform.speak("葵 「おはよう」", true);
    waitForSaid(*service, 1);
    {
        std::lock_guard lock(service->mutex);
        ASSERT_EQ(service->said.size(), 1u);
        EXPECT_EQ(service->said[0].first, "葵 「おはよう」");
    }
    platform.setClipboardText("春の光");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "春の光");
}

}  // namespace
}  // namespace varnel
