// On air as a source of the session: when the first watched device comes into
// use it sets the "on-air" signal, when the last is idle it ends it, and the
// session shows and puts back as for any signal.
#pragma once

#include "lamp/on_air.h"
#include "lamp/session/source.h"

namespace tavirel {

// What a program's watchers know now: whether a device of a kind is in use.
// Read on the session's turn, so a change that came while a command ran is
// seen once it has finished; a message that says "look again" carries nothing
// a sender could forge.
class DeviceUse {
public:
    virtual ~DeviceUse() = default;
    [[nodiscard]] virtual bool inUse(WatchedDevice device) const = 0;
};

// Its priority is the session's for on air (Session::setPriorities).
class OnAirSource : public SessionSource {
public:
    OnAirSource(OnAirSettings settings, const DeviceUse& use) : rule_(std::move(settings)), use_(use) {}

    [[nodiscard]] SignalKind kind() const override { return SignalKind::OnAir; }
    void update(SignalDesk& desk) override;
    // "camera=1,microphone=0": the use the rule was last told.
    [[nodiscard]] std::string carry() const override;
    [[nodiscard]] bool restore(std::string_view text) override;

    [[nodiscard]] bool onAir() const { return rule_.onAir(); }

private:
    OnAirRule rule_;
    const DeviceUse& use_;
};

}  // namespace tavirel
