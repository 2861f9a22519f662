// What the webhook asks of the program that holds the lamp's signals. The
// server knows HTTP and nothing of the session; the program implements this
// board over its session (marshalling each call to the session's own thread).
// Every call comes from the server's one thread, one at a time.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lamp/command_words.h"

namespace tavirel::webhook {

// A named signal to set, or to replace when one of that name is active.
struct SignalRequest {
    std::string name;
    LampCommand command;
    std::optional<int> priority;                       // none: the board's default
    std::optional<std::chrono::milliseconds> lasting;  // none: until ended

    friend bool operator==(const SignalRequest&, const SignalRequest&) = default;
};

struct BoardReply {
    enum class Outcome {
        Done,
        NoSuchSignal,  // end() of a name that is not active
        Refused,       // the board would not (error says why)
    };
    Outcome outcome = Outcome::Done;
    std::string error;     // one line, for Refused
    nlohmann::json state;  // the state after the call, shaped as state() (docs/signals.md)
};

class SignalBoard {
public:
    virtual ~SignalBoard() = default;
    virtual BoardReply set(const SignalRequest& request) = 0;
    virtual BoardReply end(const std::string& name) = 0;
    // {"showing": ..., "signals": [...]}: the shape docs/signals.md gives.
    virtual nlohmann::json state() = 0;
};

}  // namespace tavirel::webhook
