// The one text form of what a program's lamp sessions hold, written and read
// here alone, in two uses:
//
// - carried: everything each session holds, for a program that restarts in
//   place (the Linux tray, to reach a tray host that came late); times are
//   on the sessions' own clock;
// - kept: the signals that outlast their holder (state/kept_signals.h), in
//   a file read at the next start; times are on the wall clock.
//
// Both come from outside the program (the environment any parent may set, a
// file anyone with the user's rights may change), so only the exact form
// written here is taken, whole or not at all:
//
//   tavirel-session 2
//   clock session                  "session" (carried) or "wall" (kept)
//   session ID                     each lamp's session, by its lamp's id ("%": "")
//   picture red                    } carried only:
//   auto-off 1                     }
//   lamp /dev/hidraw0              } the lamp the lights belong to ("-": none)
//   lights green=on,red=off,yellow=unknown
//   base -                         } what comes back after the last signal
//   signal NAME PRIORITY COMMAND AUTO-OFF UNTIL AFTER ORDER REASON
//   source KEY TEXT                carried only
//
// ID, NAME, the lamp's path and REASON are percent-encoded; COMMAND and AFTER
// are operation tokens (AFTER "-" for none, else TOKEN:AUTO-OFF); UNTIL is
// milliseconds on the clock the header names ("wall": since the Unix epoch),
// "-" for none. A kept text holds only signals that outlast their holder
// (SignalKindInfo::kept).
#pragma once

#include "lamp/lights.h"
#include "lamp/session/signals.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel {

enum class CarriedClock { Session, Wall };

// A signal as the text holds it: its end in milliseconds on the text's clock.
struct CarriedSignal {
    std::string name;
    int priority = 0;
    LampCommand command;
    std::optional<std::int64_t> until;
    std::optional<LampCommand> after;
    std::uint64_t order = 0;
    std::string reason;

    friend bool operator==(const CarriedSignal&, const CarriedSignal&) = default;
};

// What a carried (not a kept) text holds of a session besides its signals.
struct CarriedLamp {
    IndicatorState picture = IndicatorState::Off;
    bool autoOff = true;
    std::string lampPath;  // empty: none
    Lights lights;
    std::optional<Lights> base;  // set exactly when there are signals

    friend bool operator==(const CarriedLamp&, const CarriedLamp&) = default;
};

struct CarriedSource {
    std::string key;  // its kind's name
    std::string text;

    friend bool operator==(const CarriedSource&, const CarriedSource&) = default;
};

struct CarriedSession {
    std::string id;
    std::optional<CarriedLamp> lamp;     // set exactly in a carried text
    std::vector<CarriedSignal> board;    // the holder first, each outranking the next
    std::vector<CarriedSource> sources;  // carried only

    friend bool operator==(const CarriedSession&, const CarriedSession&) = default;
};

struct CarriedState {
    CarriedClock clock = CarriedClock::Session;
    std::vector<CarriedSession> sessions;  // ids all different

    friend bool operator==(const CarriedState&, const CarriedState&) = default;
};

[[nodiscard]] std::string writeCarried(const CarriedState& state);
// Only a text writeCarried() writes: for it, readCarried(t) gives the state
// that writes t again; nothing for any other text.
[[nodiscard]] std::optional<CarriedState> readCarried(std::string_view text);

}  // namespace tavirel
