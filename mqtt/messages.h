// What each incoming MQTT message asks of the lamp, and what this program
// says back: the translation between the topics and payloads of docs/mqtt.md
// and the core's operations. No broker and no lamp here, so every payload can
// be checked on its own.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handover/protocol.h"
#include "lamp/command_words.h"
#include "lamp/lights.h"

namespace tavirel::mqtt {

// Payloads above this size are refused unread; the largest valid one is a few
// dozen bytes.
inline constexpr std::size_t kMaxPayload = 1024;

// The command topics under a node's or a group's base ("green/set", ...,
// "all_off/set", "command", "timed/set").
[[nodiscard]] std::vector<std::string> commandSuffixes();

struct Translation {
    std::optional<LampCommand> request;
    std::string problem;  // why nothing is done, when request is empty and endTimed false
    // timed/set: show request for this long, then what was lit before.
    std::optional<std::chrono::milliseconds> lasting;
    // timed/set {"end": true}: the timed state ends now (no request).
    bool endTimed = false;
};

// The effects of Home Assistant's light, in its words: "off" is how Home
// Assistant says a lit light shows no effect, so a steady light says it and
// choosing it lights the light steadily.
inline constexpr std::string_view kNoEffect = "off";
inline constexpr std::string_view kBlinkEffect = "blink";

// The timed state's topic below a base.
inline constexpr std::string_view kTimedSuffix = "timed/set";

// The one light of a lamp that shows one colour at a time, of any colour
// (lamp/drivers/driver.h, LightSet::OneRgb): its command topic below the
// lamp's base, and the level of its state topic and discovery object.
inline constexpr std::string_view kRgbLightSuffix = "light/set";
inline constexpr std::string_view kRgbLightName = "light";

// suffix is the topic below the node's or group's base, e.g. "red/set".
// rgbColour: on kRgbLightSuffix, the colour an ON without a "color" shows
// (the one the lamp shows, or showed last).
[[nodiscard]] Translation translate(std::string_view suffix, std::string_view payload,
                                    Colour rgbColour = kColours.front());

// What the retained state topics have said, following the lights. A light
// that is unknown publishes no guess: nothing while it has been unknown from
// the start, and the unknown state once it was known (the lamp was pulled or
// plugged back in, or a write to it failed), so that no stale word stays.
class PublishedStates {
public:
    // The lights whose topic must be published to show lights, and notes
    // them as published.
    std::vector<std::pair<Colour, LightState>> follow(const Lights& lights);

    // Every light published so far (for a new connection).
    [[nodiscard]] std::vector<std::pair<Colour, LightState>> all() const;

private:
    std::array<std::optional<LightState>, kColours.size()> published_{};  // nullopt: never published
};

// What the one light of such a lamp has said on its state topic, by the
// rule of PublishedStates, and the colour it last showed.
class PublishedLight {
public:
    // The payload to publish to show lights (rgbStatePayload), if it is
    // not the one last published; notes it as published.
    std::optional<std::string> follow(const Lights& lights);

    // What was published last (for a new connection).
    [[nodiscard]] const std::optional<std::string>& published() const { return published_; }

    // The colour it showed last; green before any.
    [[nodiscard]] Colour lastColour() const { return lastColour_; }

private:
    std::optional<std::string> published_;
    Colour lastColour_ = kColours.front();
};

// The state of such a lamp's light, its lights read as one: the colour of
// the first light lit, as Home Assistant's rgb colour mode says it,
// {"state":"ON","color_mode":"rgb","color":{"r":255,"g":0,"b":0},"effect":"off"}
// (or "effect":"blink"); {"state":"OFF"} when every light is off;
// {"state":null} when none is lit and one is unknown.
[[nodiscard]] std::string rgbStatePayload(const Lights& lights);

// {"state":"ON","effect":"off"}, {"state":"ON","effect":"blink"},
// {"state":"OFF"}, or {"state":null} for a light that is unknown. A lit
// light always names its effect: Home Assistant keeps the last one it was
// told, so a steady light after a blinking one must say "off".
[[nodiscard]] std::string statePayload(LightState state);

// The retained signals topic: which signal holds the lamp and every active
// one, the holder first, in the webhook state's words, with the end as a UTC
// time (a retained "time left" would be wrong as soon as it was read), each
// signal's reason ("build failed: api", "" for none) and the notes beside
// them ("feed 'ci' unreachable since ...: HTTP 500"), as GET /state gives
// them: {"notes":[],"showing":{"command":"red blink","signal":"timed"},
// "signals":[{"command":"red blink","ends_at":"2027-01-02T22:15:00Z",
// "name":"timed","priority":80,"reason":""}]}
[[nodiscard]] std::string signalsPayload(const std::vector<handover::TraySignal>& active,
                                         const std::vector<std::string>& notes,
                                         std::chrono::system_clock::time_point now);

}  // namespace tavirel::mqtt
