#include "cli/foreground_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "posix/unique_fd.h"

namespace tavirel::cli {

namespace {

class SignalFdWait : public ForegroundWait {
public:
    explicit SignalFdWait(int fd) : fd_(fd) {}
    // The signals stay blocked when it goes: lampctl ends once the put-back
    // is done, and a second Ctrl-C must not cut it short on the way out.

    bool stoppedBefore(std::chrono::steady_clock::time_point until) override {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd fd{fd_.get(), POLLIN, 0};
            // poll's int milliseconds: a long wait is taken in slices.
            const auto slice = std::clamp<long long>(left.count(), 0, 60'000);
            const int ready = ::poll(&fd, 1, static_cast<int>(slice));
            if (ready < 0 && errno != EINTR) return false;
            if (ready > 0) {
                signalfd_siginfo info{};
                (void)!::read(fd_.get(), &info, sizeof info);
                return true;
            }
            if (ready == 0 && left.count() <= slice) return false;
        }
    }

private:
    posix::UniqueFd fd_;
};

}  // namespace

std::unique_ptr<ForegroundWait> ForegroundWait::begin() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    sigset_t previous;
    if (::sigprocmask(SIG_BLOCK, &stops, &previous) != 0) return nullptr;
    const int fd = ::signalfd(-1, &stops, SFD_CLOEXEC);
    if (fd < 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return nullptr;
    }
    return std::make_unique<SignalFdWait>(fd);
}

}  // namespace tavirel::cli
