// A timed state ("red on for 25 minutes, then back"): one signal that ends by
// itself, set by lampctl --for, the D-Bus SetSignal call or MQTT. A second
// timed state replaces the first; when it ends the board puts back what the
// lamp showed before, as for any signal.
#pragma once

#include "lamp/session/signal_kinds.h"
#include "lamp/session/signals.h"

#include <string_view>

namespace tavirel {

inline constexpr std::string_view kTimedSignal = kindInfo(SignalKind::Timed).name;
// The usual one; a session gives its own (Session::setPriorities).
inline constexpr int kTimedPriority = kindInfo(SignalKind::Timed).priority;

[[nodiscard]] inline Signal timedSignal(LampCommand command, SessionClock::time_point until) {
    Signal signal;
    signal.name = std::string(kTimedSignal);
    signal.command = command;
    signal.priority = kTimedPriority;
    signal.until = until;
    return signal;
}

}  // namespace tavirel
