// What a session's tests stand in for: a shell that records what the session
// asked it to show, and watchers whose state a test sets; and the words the
// stories use for what a simulated lamp shows and for a menu item.
#pragma once

#include "hid/sim/simulated_bus.h"
#include "lamp/session/on_air_source.h"
#include "lamp/session/session.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavirel::testing {

class QuietShell : public SessionShell {
public:
    void showPicture(IndicatorState picture) override { pictures.push_back(picture); }
    void sessionChanged(unsigned what) override {
        changes.push_back(what);
        if (onChange) onChange(what);
    }
    void endProgram() override { ++ended; }
    void wakeAt(std::optional<SessionClock::time_point> when) override { wake = when; }

    std::vector<IndicatorState> pictures;
    std::vector<unsigned> changes;
    std::function<void(unsigned)> onChange;
    int ended = 0;
    std::optional<SessionClock::time_point> wake;
};

class FakeDeviceUse : public DeviceUse {
public:
    [[nodiscard]] bool inUse(WatchedDevice device) const override {
        return inUse_[static_cast<std::size_t>(device)];
    }
    void set(WatchedDevice device, bool inUse) { inUse_[static_cast<std::size_t>(device)] = inUse; }

private:
    std::array<bool, 2> inUse_{};
};

// "green on, red off, yellow blink"
inline std::string shows(const sim::SimDevice& lamp) {
    std::string text;
    for (const auto& [colour, name] : {std::pair{Colour::Green, "green"}, std::pair{Colour::Red, "red"},
                                       std::pair{Colour::Yellow, "yellow"}}) {
        if (!text.empty()) text += ", ";
        text += std::string(name) + (!lamp.lit(colour) ? " off" : lamp.flashing(colour) ? " blink" : " on");
    }
    return text;
}

// The tray menu item with that text ("Green On").
inline CommandId menuItem(std::string_view text) {
    for (const TrayMenuItem& item : kTrayMenu) {
        if (item.text == text) return item.id;
    }
    ADD_FAILURE() << "no menu item '" << text << "'";
    return 0;
}

// The stories' two lamps: A1 at port 1-1 (/dev/hidraw0), B2 at 1-2
// (/dev/hidraw1).
struct TwoLampBus {
    TwoLampBus() {
        a.serial = "A1";
        a.port = "1-1";
        b.serial = "B2";
        b.port = "1-2";
    }
    sim::SimulatedBus bus;
    sim::SimDevice& a = bus.addLamp("/dev/hidraw0");
    sim::SimDevice& b = bus.addLamp("/dev/hidraw1");
};

}  // namespace tavirel::testing
