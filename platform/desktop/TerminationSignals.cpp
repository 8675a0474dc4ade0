#include "platform/desktop/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace varnel {

namespace {

constexpr std::array<int, 3> kEndingSignals{SIGTERM, SIGINT, SIGHUP};

// Written from the signal handler, which may only touch async-signal-safe state: the
// write end of the socket pair and an atomic count.
std::atomic<int> signalWriteEnd{-1};
std::atomic<int> signalsSeen{0};

void onEndingSignal(int signo)
{
    const int savedErrno = errno;
    if (signalsSeen.fetch_add(1) > 0) {
        // Asked twice: the engine did not get to its own end, so end the old way.
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return;
    }
    const int fd = signalWriteEnd.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signo);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct TerminationSignals::Impl {
    int ends[2] = {-1, -1};
    std::array<struct sigaction, kEndingSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onSignal;
    int previousEnd = -1;
    int previousSeen = 0;
    bool installed = false;
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : impl_(std::make_unique<Impl>())
{
    Impl& d = *impl_;
    d.onSignal = std::move(onSignal);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, d.ends) != 0)
        return;
    // The newest instance catches the signals until it goes, then hands them back to the
    // one before it (a second platform in one process, as in tests).
    d.previousEnd = signalWriteEnd.exchange(d.ends[0]);
    d.previousSeen = signalsSeen.exchange(0);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kEndingSignals.size(); ++i)
        ::sigaction(kEndingSignals[i], &action, &d.previous[i]);
    d.installed = true;
    d.notifier = std::make_unique<QSocketNotifier>(d.ends[1], QSocketNotifier::Read);
    QObject::connect(d.notifier.get(), &QSocketNotifier::activated, d.notifier.get(), [&d] {
        char bytes[16];
        while (::read(d.ends[1], bytes, sizeof bytes) > 0) {
        }
        // Once is enough: the window is closing.
        d.notifier->setEnabled(false);
        if (d.onSignal)
            d.onSignal();
    });
}

TerminationSignals::~TerminationSignals()
{
    Impl& d = *impl_;
    if (d.installed) {
        for (size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &d.previous[i], nullptr);
        signalWriteEnd.store(d.previousEnd);
        signalsSeen.store(d.previousSeen);
    }
    d.notifier.reset();
    for (const int fd : d.ends)
        if (fd >= 0)
            ::close(fd);
}

}  // namespace varnel
