// The one decision of lampctl and tavirel-mqtt: hand a command to the running
// tray program (whose picture then follows, and which keeps a timed state's
// time) or keep it in the caller's own session. Both clients ask here, so
// neither can drift from the other:
//
// - pinned (lampctl --direct, --device, a chosen lamp; tavirel-mqtt
//   --device): never the tray, which drives the first lamp it finds;
// - else the tray when one runs; none running: the caller's own session;
// - a tray that took the command but gave no usable answer is still the
//   tray's: the command may have run, so it is not run again here.
//
// After the tray drove the lamp, whatever the caller knew of its lights is
// stale: the caller's forget() runs then.
#pragma once

#include "handover/client.h"
#include "handover/tray_client.h"
#include "lamp/session/signals.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tavirel::handover {

class TrayOrOwn {
public:
    // tray: the running tray as this program reaches it (the session bus;
    // a test's own in tests).
    TrayOrOwn(bool pinned, std::function<void()> forget, const TrayClient& tray = sessionTray())
        : pinned_(pinned), forget_(std::move(forget)), tray_(tray) {}

    // Whether commands may go to a running tray.
    [[nodiscard]] bool followsTray() const { return !pinned_; }

    // The tray's answer when it took the command; nullopt: keep it here.
    [[nodiscard]] std::optional<TrayAnswer> command(LampCommand command) const;
    // A timed state: the command for that long, then what was lit before.
    [[nodiscard]] std::optional<TrayAnswer> timed(LampCommand command,
                                                  std::chrono::milliseconds lasting) const;
    // Ends the timed state there.
    [[nodiscard]] std::optional<TrayAnswer> endTimed() const;
    // What the running tray shows; nullopt: none runs, or pinned.
    [[nodiscard]] std::optional<TrayStatus> status() const;

private:
    [[nodiscard]] std::optional<TrayAnswer> taken(std::optional<TrayAnswer> answer) const;

    bool pinned_;
    std::function<void()> forget_;
    const TrayClient& tray_;
};

}  // namespace tavirel::handover
