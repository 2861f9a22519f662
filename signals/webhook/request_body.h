// The webhook's words from outside, read without any server: a signal's name
// from the path and a PUT's JSON body. Pure functions, so the fuzz target and
// the unit tests check every refusal on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lamp/session/signal_kinds.h"
#include "signals/webhook/signal_host.h"

namespace tavirel::webhook {

// A body above this is refused unread; the longest useful one is about a
// hundred bytes.
inline constexpr std::size_t kMaxBody = 4096;

// Names: the session's rule (lamp/session/signal_kinds.h) narrowed: 1 to 64
// of A-Z a-z 0-9 . _ - (no ':', as the name is the part after "webhook:"),
// the first a letter or digit (so no name is "." or ".." or reads as an
// option).
inline constexpr std::size_t kMaxNameLength = kLongestSignalName;

// The priorities a request may give: the session's range; a signal without
// one gets the host's.
inline constexpr int kMinPriority = kLowestPriority;
inline constexpr int kMaxPriority = kHighestPriority;

// Empty when name is a signal's name; otherwise why not, with the name
// escaped and cut as a log line shows outside text.
[[nodiscard]] std::string signalNameProblem(std::string_view name);

struct ReadRequest {
    std::optional<SignalRequest> request;
    std::string error;  // one line, when request is empty
};

// The body of PUT /signals/NAME: {"command": "red blink", "priority": 50,
// "for": "25m", "lamp": "serial:A1"}, command required, the others optional,
// nothing else. "lamp" is read by the one selector grammar
// (lamp/lamp_selector.h).
[[nodiscard]] ReadRequest readSignalRequest(std::string_view name, std::string_view body);

}  // namespace tavirel::webhook
