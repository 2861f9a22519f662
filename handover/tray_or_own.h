// The one decision of lampctl and tavirel-mqtt: hand a command to the running
// tray program (whose picture then follows, and which keeps a timed state's
// time) or keep it in the caller's own session. Both clients ask here, so
// neither can drift from the other:
//
// - direct (lampctl --direct): never the tray;
// - a lamp chosen by a selector (lampctl --lamp, --all, --device; tavirel-
//   mqtt's per-lamp runners): that lamp's own object in the tray when the
//   tray holds it (tavirel --lamp), else the caller's own session: a tray
//   that holds other lamps, or drives the first it finds, never gets it;
// - no lamp chosen: the tray when one runs (its first lamp); none running:
//   the caller's own session;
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
#include <memory>
#include <optional>
#include <string>

namespace tavirel::handover {

class TrayOrOwn {
public:
    // lamp: the id of the one lamp the commands are for, when a selector
    // chose it. tray: the running tray as this program reaches it (the
    // session bus; a test's own in tests); it must outlive this.
    TrayOrOwn(bool direct, std::optional<std::string> lamp, std::function<void()> forget,
              const TrayClient& tray = sessionTray());

    // Whether commands may go to a running tray.
    [[nodiscard]] bool followsTray() const { return tray_ != nullptr; }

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

    std::function<void()> forget_;
    std::unique_ptr<TrayClient> lampTray_;  // the chosen lamp's object
    const TrayClient* tray_ = nullptr;      // where commands go; null: never the tray
};

}  // namespace tavirel::handover
