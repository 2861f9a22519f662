// Durations as people write them: "25m", "2s", "1h30m", "500ms". lampctl's
// --for, the MQTT and D-Bus timed commands and the signals configuration all
// read them here, so each accepts and refuses the same texts.
//
// A duration is one or more parts, each a number and a unit (d, h, m, s, ms),
// largest unit first, each unit at most once, no spaces. A bare number is
// refused: "90" could mean seconds or minutes, and a lamp left red for 90
// minutes by mistake is worse than an error.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel {

// The longest duration accepted: a timed state is for a meeting or a build,
// and anything past a week is more likely a typo than a plan.
inline constexpr std::chrono::milliseconds kLongestDuration = std::chrono::days{7};

struct DurationParse {
    std::optional<std::chrono::milliseconds> value;
    std::string error;  // one line when value is empty, e.g. "'5x' is not a duration"
};

// Accepts 1ms up to kLongestDuration.
[[nodiscard]] DurationParse parseDuration(std::string_view text);

// The shortest text parseDuration reads back as the same value: "25m",
// "1h30m", "2s", "1d12h", "1m500ms"; "0s" for zero.
[[nodiscard]] std::string formatDuration(std::chrono::milliseconds duration);

// The time a signal has left as every program shows it: whole seconds,
// rounded up (one with 300 ms to go has not ended: 1 s), and 0 once its end
// has passed.
[[nodiscard]] std::chrono::seconds secondsLeft(std::chrono::steady_clock::time_point until,
                                               std::chrono::steady_clock::time_point now);

}  // namespace tavirel
