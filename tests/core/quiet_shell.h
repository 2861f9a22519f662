// What a session's tests stand in for: a shell that records what the session
// asked it to show, and watchers whose state a test sets.
#pragma once

#include "lamp/session/on_air_source.h"
#include "lamp/session/session.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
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

}  // namespace tavirel::testing
