// Waiting in the foreground for a timed state's end, and for the stops that
// end it early (POSIX: SIGTERM, SIGINT from Ctrl-C, SIGHUP from a closed
// terminal; Windows: the console's Ctrl-C, Ctrl-Break, close, log-off and
// shutdown). Made before the lamp is touched: a stop that arrives between the
// command and the wait is held, not lost, and still gets the put-back.
#pragma once

#include <chrono>
#include <memory>

namespace tavirel::cli {

class ForegroundWait {
public:
    // nullptr where the stops could not be taken over.
    [[nodiscard]] static std::unique_ptr<ForegroundWait> begin();
    virtual ~ForegroundWait() = default;

    // False at until; true as soon as a stop signal arrives (or one arrived
    // since begin()).
    [[nodiscard]] virtual bool stoppedBefore(std::chrono::steady_clock::time_point until) = 0;
};

}  // namespace tavirel::cli
