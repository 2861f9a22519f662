// A source of signals: something the session follows (the camera and the
// microphone, a timer, a build feed, a webhook). A program makes the source,
// gives it to the session, and tells the session when the source's world may
// have changed (Session::lookAgain); the session then lets every source look,
// on its own turn, never nested in a running command.
#pragma once

#include "lamp/session/signal_kinds.h"
#include "lamp/session/signals.h"

#include <string>
#include <string_view>

namespace tavirel {

// The session's board as a source sees it. A source sets and ends only its
// own signals, named signalName(kind(), PART); each change runs at once,
// inside the session's turn.
class SignalDesk {
public:
    virtual ~SignalDesk() = default;
    virtual void setSignal(Signal signal) = 0;
    virtual void endSignal(std::string_view name) = 0;
    // The program's priority for a kind (its configuration's, or the usual).
    [[nodiscard]] virtual int priorityOf(SignalKind kind) const = 0;
};

class SessionSource {
public:
    virtual ~SessionSource() = default;

    // The kind of its signals: their names' prefix (which no caller from
    // outside may use) and its key in the state a program carries across a
    // restart.
    [[nodiscard]] virtual SignalKind kind() const = 0;
    // Reads what it follows and sets or ends its signals to match.
    virtual void update(SignalDesk& desk) = 0;
    // Its own state for a restart in place: printable ASCII, no white space.
    [[nodiscard]] virtual std::string carry() const { return {}; }
    // False for a text this source never writes: the whole carried state is
    // then refused.
    [[nodiscard]] virtual bool restore(std::string_view text) { return text.empty(); }
};

}  // namespace tavirel
