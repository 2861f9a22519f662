// On air: the lamp follows the camera and the microphone. The rule is the
// same on every system; each tray program only reports, from its own
// watchers, whether a camera or a microphone is in use, and runs the
// commands the rule returns through its controller, so that the picture,
// the lights model and everyone following them see an ordinary command.
#pragma once

#include "lamp/command_words.h"
#include "lamp/lights.h"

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
// this existed: nothing is watched and nothing is stored.
struct OnAirOptions {
    std::optional<OnAirSettings> settings;  // none: --on-air was not given
    std::string error;                      // set: a malformed option, e.g. "--watch: 'cam' is not ..."
};

// Looks only at the options above and leaves every other argument alone
// (a toolkit's own, say). A later option overrides an earlier one.
[[nodiscard]] OnAirOptions parseOnAirOptions(std::span<const std::string_view> arguments);

// The commands that make the lamp show these lights again: all off, then each
// lit light on or blinking without auto-off, green first. An unknown light
// stays off; a lamp nothing is known of ends all off.
[[nodiscard]] std::vector<LampCommand> putBackCommands(const Lights& lights);

// Told each change of use, it says what to run. Several devices in use at once
// are one "in use": the lamp goes on air when the first comes into use and off
// air when the last is idle again. The commands run in between (a menu choice,
// lampctl) are the user's; the rule does not fight them and acts again only at
// the next change of use.
class OnAirRule {
public:
    explicit OnAirRule(OnAirSettings settings) : settings_(std::move(settings)) {}

    // Whether any device of this kind is in use now, with the lights the lamp
    // shows now. Returns the commands to run in order; none when the program
    // stays on (or off) air, or for a kind it does not watch.
    [[nodiscard]] std::vector<LampCommand> useChanged(WatchedDevice device, bool inUse, const Lights& now);

    [[nodiscard]] bool onAir() const;
    [[nodiscard]] const OnAirSettings& settings() const { return settings_; }

private:
    OnAirSettings settings_;
    std::array<bool, 2> inUse_{};  // by WatchedDevice
    Lights before_;                // what was lit when the program went on air
};

// The tray icon's tip: the usual one, or the same saying the lamp is on air.
[[nodiscard]] std::string trayTip(bool onAir);

}  // namespace tavirel
