#include "mqtt/lamp_runner.h"

namespace tavirel::mqtt {

LampRunner::LampRunner(HidPlatform& platform, std::optional<std::string> devicePath)
    : controller_(platform, host_) {
    controller_.devicePath = std::move(devicePath);
}

RunOutcome LampRunner::run(Operation operation, bool autoOff) {
    controller_.autoOff = autoOff ? 1 : 0;
    const CommandResult result = controller_.runLampCommand(operation);
    return {result, result == CommandResult::Done};
}

bool LampRunner::lampPresent() {
    const bool present = controller_.openLamp();
    controller_.lamp().closeLamp();
    return present;
}

}  // namespace tavirel::mqtt
