#include "cli/foreground_wait.h"

#include <windows.h>

#include <algorithm>

namespace tavirel::cli {

namespace {

// Closing the console, logging off or shutting down ends the process once
// the handler returns, and Windows allows the handler about 5 s: the
// put-back is waited for that long at most.
constexpr DWORD kPutBackWaitMs = 4000;

struct Event {
    HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Event() {
        if (handle) ::CloseHandle(handle);
    }
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
};

// The handler has no context of its own: one wait per process, as lampctl
// keeps one timed state.
struct Stops {
    Event stopped;  // a stop came
    Event putBack;  // lampctl is done with the lamp
};
Stops& stops() {
    static Stops events;
    return events;
}

BOOL WINAPI onConsoleStop(DWORD event) {
    ::SetEvent(stops().stopped.handle);
    // Ctrl-C and Ctrl-Break: handled, so lampctl goes on to the put-back.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    ::WaitForSingleObject(stops().putBack.handle, kPutBackWaitMs);
    return TRUE;
}

class ConsoleWait : public ForegroundWait {
public:
    // The handler stays: lampctl ends once the put-back is done, and a second
    // Ctrl-C must not cut it short on the way out.
    ~ConsoleWait() override { ::SetEvent(stops().putBack.handle); }

    bool stoppedBefore(std::chrono::steady_clock::time_point until) override {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // A week fits a DWORD of milliseconds; slices keep the clock the
            // steady one rather than the wait's own.
            const auto slice = std::clamp<long long>(left.count(), 0, 60'000);
            const DWORD woken = ::WaitForSingleObject(stops().stopped.handle, static_cast<DWORD>(slice));
            if (woken == WAIT_OBJECT_0) return true;
            if (woken != WAIT_TIMEOUT) return false;
            if (left.count() <= slice) return false;
        }
    }
};

}  // namespace

std::unique_ptr<ForegroundWait> ForegroundWait::begin() {
    const Stops& events = stops();
    if (!events.stopped.handle || !events.putBack.handle) return nullptr;
    if (!::SetConsoleCtrlHandler(&onConsoleStop, TRUE)) return nullptr;
    return std::make_unique<ConsoleWait>();
}

}  // namespace tavirel::cli
