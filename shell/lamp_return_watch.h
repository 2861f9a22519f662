// The tray's ear for lamps coming and going: the arrival and removal of HID
// interfaces, which Windows tells the window as WM_DEVICECHANGE once it is
// registered for them (RegisterDeviceNotification). Only a tray that holds
// something a lamp plugged back in must show again (a lamp chosen by /lamp:,
// signals, a command handed over) starts it; a plain start registers nothing
// and hears of no device, as it always has.
#pragma once

#include <windows.h>

#include <dbt.h>

#include <memory>
#include <type_traits>

class LampReturnWatch {
public:
    // Registers window for the HID interfaces' arrivals and removals; once:
    // later calls do nothing. A failure leaves the tray as a plain start.
    void start(HWND window);
    [[nodiscard]] bool started() const { return registration_ != nullptr; }
    // Whether a WM_DEVICECHANGE is a HID interface arriving or leaving, as
    // this watch asked to hear (the broadcasts every top-level window gets,
    // DBT_DEVNODES_CHANGED and volumes, are not).
    [[nodiscard]] bool concerns(WPARAM event, LPARAM data) const;

private:
    struct Unregister {
        void operator()(HDEVNOTIFY registration) const { ::UnregisterDeviceNotification(registration); }
    };
    std::unique_ptr<std::remove_pointer_t<HDEVNOTIFY>, Unregister> registration_;
    GUID hidClass_{};
};
