// On air: the lamp follows the camera and the microphone. The rule is the
// same on every system; each tray program's watchers only tell whether a
// camera or a microphone is in use, and the session (lamp/session/) turns
// going on and off air into its "on-air" signal, whose commands run as any
// other, so the picture, the lights and everyone following them see them.
#pragma once

#include "lamp/command_words.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel {

enum class WatchedDevice { Camera, Microphone };

struct OnAirSettings {
    LampCommand onAir{Operation::RedOn, true};
    std::optional<LampCommand> offAir;  // none: put back the lights lit before
    bool watchCamera = true;
    bool watchMicrophone = true;

    [[nodiscard]] bool watches(WatchedDevice device) const {
        return device == WatchedDevice::Camera ? watchCamera : watchMicrophone;
    }
};

// The on-air options of a tray program's command line, alike on every system:
//   --on-air[=WORDS]  follow the camera and the microphone; WORDS is the
//                     on-air command in lampctl's words (default "red on")
//   --off-air=WORDS   the command once all is idle again (default: put back
//                     the lights that were lit before)
//   --watch=WHAT      camera, microphone or both (the default)
// Words with spaces are one argument ("--on-air=red blink") or hyphenated
// ("--on-air=red-blink"). Without --on-air the program behaves as if none of
// this existed: nothing is watched and nothing is stored. The command line
// itself is read by the programs' shared parser (options/on_air.h); what the
// values mean is decided here.
struct OnAirOptions {
    std::optional<OnAirSettings> settings;  // none: --on-air was not given
    std::string error;                      // set: a malformed option, e.g. "--watch: 'cam' is not ..."
};

// What was given of each option: nullopt when it was not, its words ("" for
// none) when it was.
struct OnAirGiven {
    std::optional<std::string> onAir;
    std::optional<std::string> offAir;
    std::optional<std::string> watch;
};

// How a program spells the options, so that an error names them as its user
// wrote them: "--off-air" and "--off-air=WORDS", or "/off-air" and
// "/off-air:WORDS".
struct OnAirSpelling {
    std::string_view onAir = "--on-air";
    std::string_view offAir = "--off-air";
    std::string_view watch = "--watch";
    std::string_view valueMark = "=";
};

// The words the bare --on-air stands for.
[[nodiscard]] std::string defaultOnAirWords();

[[nodiscard]] OnAirOptions readOnAirOptions(const OnAirGiven& given, const OnAirSpelling& spelling = {});

// Told each change of use, it says whether the program goes on or off air.
// Several devices in use at once are one "in use": on air when the first
// comes into use, off air when the last is idle again. What the lamp shows
// then, and what comes back after, is the session's (lamp/session/).
class OnAirRule {
public:
    enum class Change { None, OnAir, OffAir };

    explicit OnAirRule(OnAirSettings settings) : settings_(std::move(settings)) {}

    // Whether any device of this kind is in use now. None for a kind it does
    // not watch, or when the program stays on (or off) air.
    [[nodiscard]] Change useChanged(WatchedDevice device, bool inUse);

    [[nodiscard]] bool onAir() const;
    // As last told; always false for a kind it does not watch.
    [[nodiscard]] bool inUse(WatchedDevice device) const { return inUse_[static_cast<std::size_t>(device)]; }
    [[nodiscard]] const OnAirSettings& settings() const { return settings_; }

private:
    OnAirSettings settings_;
    std::array<bool, 2> inUse_{};  // by WatchedDevice
};

// What the tray tip adds while the lamp is on air.
inline constexpr std::string_view kOnAirReason = "on air";

}  // namespace tavirel
