// The one place where an MQTT command reaches the lamp. Every command goes
// through run(), so the choice between handing it to a running tray program
// (whose picture then follows) and driving the lamp directly is made here and
// nowhere else.
#pragma once

#include <optional>
#include <string>

#include "lamp/hid_platform.h"
#include "lamp/lamp_controller.h"
#include "lamp/single_interface.h"

namespace tavirel::mqtt {

struct RunOutcome {
    CommandResult result = CommandResult::NoLamp;
    bool lampPresent = false;  // the lamp was there and took every report
};

class LampRunner {
public:
    // devicePath: drive this interface only (never through the tray, which
    // drives the first lamp it finds).
    LampRunner(HidPlatform& platform, std::optional<std::string> devicePath);

    [[nodiscard]] RunOutcome run(Operation operation, bool autoOff);

    // Looks for the lamp without sending anything.
    [[nodiscard]] bool lampPresent();

private:
    // This program has no picture to show; the result says it all.
    class NoPicture final : public LampHost {
    public:
        void setIndicator(IndicatorState) override {}
        void destroyMainWindow() override {}
    };

    NoPicture host_;
    std::optional<SingleInterfacePlatform> chosen_;  // --device: only that interface
    LampController controller_;
};

}  // namespace tavirel::mqtt
