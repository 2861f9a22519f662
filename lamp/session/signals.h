// The signals a session shows: named lamp commands, each with a priority and
// an optional end. The lamp shows the highest active one (of equal ones, the
// one set last); when it ends the next one shows again, and when the last one
// ends the lights lit before the first came back.
//
// Commands from the user (the menu, lampctl) are not signals. They run as
// they are and stand until the next change of holder: the board acts only
// when the signal that holds the lamp changes, never against the user in
// between. What comes back after the last signal is what was lit when the
// first one came, not what the user chose meanwhile.
#pragma once

#include "lamp/command_words.h"
#include "lamp/lights.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel {

using SessionClock = std::chrono::steady_clock;

struct Signal {
    std::string name;  // "on-air", "timed", "feed:ci", "webhook:deploy"
    LampCommand command;
    int priority = 0;
    std::optional<SessionClock::time_point> until;  // none: until it is ended
    // Run instead of the put-back when this signal ends and none is left.
    std::optional<LampCommand> after;
    std::string reason;       // what the tray tip says while it holds the lamp
    std::uint64_t order = 0;  // set by the board: of equal priorities, later wins

    friend bool operator==(const Signal&, const Signal&) = default;
};

class SignalBoard {
public:
    // Each change returns the commands that make the lamp show what it
    // should now, given the lights it shows now; none when the holder stays.
    // Sets or replaces the signal of that name.
    [[nodiscard]] std::vector<LampCommand> set(Signal signal, const Lights& now);
    // Ends the signal of that name; none when there is no such signal.
    [[nodiscard]] std::vector<LampCommand> end(std::string_view name, const Lights& now);
    // Ends every signal at once: what was lit before the first comes back
    // (no signal's own after).
    [[nodiscard]] std::vector<LampCommand> clear(const Lights& now);
    // Ends every signal whose time is up at now.
    [[nodiscard]] std::vector<LampCommand> expire(SessionClock::time_point now, const Lights& lights);

    [[nodiscard]] const Signal* find(std::string_view name) const;
    // The signal the lamp shows; nullptr when none is active.
    [[nodiscard]] const Signal* holder() const;
    // Every active signal, the holder first.
    [[nodiscard]] std::vector<Signal> active() const;
    // When the next signal ends by itself.
    [[nodiscard]] std::optional<SessionClock::time_point> nextEnd() const;
    // What comes back when the last signal ends; none while no signal is active.
    [[nodiscard]] const std::optional<Lights>& base() const { return base_; }

    // A board carried over from an earlier run of the program.
    void restore(std::vector<Signal> carried, std::optional<Lights> base);

private:
    struct Shown {
        std::string name;
        LampCommand command;
    };
    [[nodiscard]] std::optional<Shown> shown() const;
    [[nodiscard]] std::vector<LampCommand> changed(const std::optional<Shown>& before, const Lights& now,
                                                   const std::optional<LampCommand>& after);

    std::vector<Signal> signals_;
    std::optional<Lights> base_;
    std::uint64_t nextOrder_ = 1;
};

// The commands that make the lamp show these lights again: all off, then each
// lit light on or blinking without auto-off, green first. An unknown light
// stays off; a lamp nothing is known of ends all off.
[[nodiscard]] std::vector<LampCommand> putBackCommands(const Lights& lights);

}  // namespace tavirel
