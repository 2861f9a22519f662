// The session's timer in the Windows tray: the end of a signal's time. A
// window timer (SetTimer) is set only once a signal with an end is held, and
// killed when none is, so a tray holding no such signal keeps no timer.
#pragma once

#include "lamp/session/signals.h"

#include <windows.h>

#include <optional>

class SessionTimer {
public:
    // Its WM_TIMER comes to window with this id.
    static constexpr UINT_PTR kTimerId = 1;

    explicit SessionTimer(HWND window = nullptr) : window_(window) {}
    void attach(HWND window) { window_ = window; }

    // As SessionShell::wakeAt asks: fires once at when (now is the session's).
    void wakeAt(std::optional<tavirel::SessionClock::time_point> when, tavirel::SessionClock::time_point now);

    // A WM_TIMER: true when it was this timer's, which is then over.
    bool fired(WPARAM id);

private:
    HWND window_;
    bool set_ = false;
};
