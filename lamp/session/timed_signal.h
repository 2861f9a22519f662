// A timed state ("red on for 25 minutes, then back"): one signal that ends by
// itself, set by lampctl --for, the D-Bus SetSignal call or MQTT. A second
// timed state replaces the first; when it ends the board puts back what the
// lamp showed before, as for any signal.
#pragma once

#include "lamp/session/signals.h"

#include <string_view>

namespace tavirel {

inline constexpr std::string_view kTimedSignal = "timed";
// Below on air: a call that starts while red is set for 25 minutes still
// shows as on air, and the timed state shows again once the call ends.
inline constexpr int kTimedPriority = 80;

[[nodiscard]] inline Signal timedSignal(LampCommand command, SessionClock::time_point until) {
    Signal signal;
    signal.name = std::string(kTimedSignal);
    signal.command = command;
    signal.priority = kTimedPriority;
    signal.until = until;
    return signal;
}

}  // namespace tavirel
