#include "cli/foreground_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "posix/stop_signals.h"

namespace tavirel::cli {

namespace {

class StopSignalWait : public ForegroundWait {
public:
    explicit StopSignalWait(posix::StopSignals stops) : stops_(std::move(stops)) {}

    bool stoppedBefore(std::chrono::steady_clock::time_point until) override {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd fd{stops_.fd(), POLLIN, 0};
            // poll's int milliseconds: a long wait is taken in slices.
            const auto slice = std::clamp<long long>(left.count(), 0, 60'000);
            const int ready = ::poll(&fd, 1, static_cast<int>(slice));
            if (ready < 0 && errno != EINTR) return false;
            if (ready > 0) {
                (void)stops_.take();
                return true;
            }
            if (ready == 0 && left.count() <= slice) return false;
        }
    }

private:
    posix::StopSignals stops_;
};

}  // namespace

std::unique_ptr<ForegroundWait> ForegroundWait::begin() {
    // A closed terminal (SIGHUP) ends the wait too.
    posix::StopSignals stops({SIGTERM, SIGINT, SIGHUP});
    if (!stops) return nullptr;
    return std::make_unique<StopSignalWait>(std::move(stops));
}

}  // namespace tavirel::cli
