// What a program carries of all its lamp sessions over a restart in place,
// and what it keeps of them for its next start (state/kept_signals.h): one
// text for every session, each keyed by its lamp's id, in the one form of
// lamp/session/session_text.h. A program holding N sessions hands all N.
#pragma once

#include "lamp/session/session.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel {

// One of a program's sessions and its lamp's id ("" for the first lamp
// found, afresh for every command).
struct HeldSession {
    std::string id;
    Session* session = nullptr;
};

// Everything every session holds, in the order given.
[[nodiscard]] std::string carrySessions(const std::vector<HeldSession>& held);
// Instead of start(), in a program that restarted in place: the text
// carrySessions() wrote for sessions of the same ids in the same order.
// False for any other text; then no session took anything.
[[nodiscard]] bool resumeSessions(const std::vector<HeldSession>& held, std::string_view text);

// The signals of every session that outlast their holder, their ends on the
// wall clock, which reads wallNow.
[[nodiscard]] std::string keepSessions(const std::vector<HeldSession>& held, WallClock::time_point wallNow);

struct KeptRestore {
    bool taken = false;        // false: the text is not one keepSessions() writes; nothing came back
    std::size_t restored = 0;  // the signals that came back, over every session
};
// After start(): what keepSessions() kept, each session's to the session of
// its id (a lamp no longer held gets nothing); see Session::restoreKept.
[[nodiscard]] KeptRestore restoreSessions(const std::vector<HeldSession>& held, std::string_view text,
                                          WallClock::time_point wallNow);

}  // namespace tavirel
