#include "shell/session_timer.h"

#include <algorithm>
#include <chrono>

void SessionTimer::wakeAt(std::optional<tavirel::SessionClock::time_point> when,
                          tavirel::SessionClock::time_point now) {
    if (!when) {
        if (set_) ::KillTimer(window_, kTimerId);
        set_ = false;
        return;
    }
    // Rounded up, so the session is not woken a little before the end and
    // left to ask again; SetTimer takes at most USER_TIMER_MAXIMUM (24 days,
    // above a signal's week) and makes anything below USER_TIMER_MINIMUM that.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*when - now).count();
    const auto delay = static_cast<UINT>(std::clamp<long long>(left, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    // The same id replaces a timer already set.
    set_ = ::SetTimer(window_, kTimerId, delay, nullptr) != 0;
}

bool SessionTimer::fired(WPARAM id) {
    if (id != kTimerId || !set_) return false;
    ::KillTimer(window_, kTimerId);
    set_ = false;
    return true;
}
