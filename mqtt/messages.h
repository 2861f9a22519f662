// What each incoming MQTT message asks of the lamp, and what this program
// says back: the translation between the topics and payloads of docs/mqtt.md
// and the core's operations. No broker and no lamp here, so every payload can
// be checked on its own.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lamp/lamp_protocol.h"

namespace tavirel::mqtt {

// Payloads above this size are refused unread; the largest valid one is a few
// dozen bytes.
inline constexpr std::size_t kMaxPayload = 1024;

inline constexpr std::array kColours{Colour::Green, Colour::Red, Colour::Yellow};

// "green", "red", "yellow": the colour word of the core's operation names.
[[nodiscard]] std::string colourName(Colour colour);

// The command topics under a node's or a group's base ("green/set", ...,
// "all_off/set", "command").
[[nodiscard]] std::vector<std::string> commandSuffixes();

struct LampRequest {
    Operation operation = Operation::AllOff;
    bool autoOff = false;

    friend bool operator==(const LampRequest&, const LampRequest&) = default;
};

struct Translation {
    std::optional<LampRequest> request;
    std::string problem;  // why nothing is done, when request is empty
};

// suffix is the topic below the node's or group's base, e.g. "red/set".
[[nodiscard]] Translation translate(std::string_view suffix, std::string_view payload);

// What each light was last told, as the retained state topics report it;
// unknown until a command names the light.
class LastTold {
public:
    // Records a command the lamp accepted. Returns the colours whose state
    // changed.
    std::vector<Colour> apply(const LampRequest& request);

    [[nodiscard]] std::optional<Action> of(Colour colour) const;

private:
    std::array<std::optional<Action>, 3> lights_{};
};

// {"state":"ON"}, {"state":"ON","effect":"blink"} or {"state":"OFF"}.
[[nodiscard]] std::string statePayload(Action action);

}  // namespace tavirel::mqtt
