// What the webhook asks of the program that holds the lamp's signals (the
// "host"). The server knows HTTP and nothing of the session; the program
// implements SignalHost over its session's signal board, marshalling each
// call to the session's own thread. Every call comes from the server's one
// thread, one at a time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lamp/command_words.h"
#include "lamp/lamp_selector.h"

namespace tavirel::webhook {

// A named signal to set, or to replace when one of that name is active.
struct SignalRequest {
    std::string name;
    LampCommand command;
    std::optional<int> priority;                       // none: the host's default
    std::optional<std::chrono::milliseconds> lasting;  // none: until ended
    // The lamps it is for (the body's "lamp"); none: every lamp the host holds.
    std::vector<LampSelector> lamps;

    friend bool operator==(const SignalRequest&, const SignalRequest&) = default;
};

struct HostReply {
    enum class Outcome {
        Done,
        NoSuchSignal,  // end() of a name that is not active
        NoSuchLamp,    // set() for lamps the host does not hold (error says which)
        Refused,       // the host would not (error says why)
    };
    Outcome outcome = Outcome::Done;
    std::string error;     // one line, for Refused
    nlohmann::json state;  // the state after the call, shaped as state() (docs/signals.md)
};

class SignalHost {
public:
    virtual ~SignalHost() = default;
    virtual HostReply set(const SignalRequest& request) = 0;
    virtual HostReply end(const std::string& name) = 0;
    // {"showing": ..., "signals": [...]}: the shape docs/signals.md gives.
    virtual nlohmann::json state() = 0;
};

}  // namespace tavirel::webhook
