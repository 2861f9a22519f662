#include "mqtt/lamp_runner.h"

#include "handover/client.h"

namespace tavirel::mqtt {

namespace {

std::optional<SingleInterfacePlatform> chooseInterface(HidPlatform& platform,
                                                       std::optional<std::string> path) {
    if (!path) return std::nullopt;
    return std::optional<SingleInterfacePlatform>(std::in_place, platform, std::move(*path));
}

}  // namespace

LampRunner::LampRunner(HidPlatform& platform, std::optional<std::string> devicePath)
    : chosen_(chooseInterface(platform, std::move(devicePath))),
      controller_(chosen_ ? static_cast<HidPlatform&>(*chosen_) : platform, host_) {}

RunOutcome LampRunner::run(Operation operation, bool autoOff) {
    if (!chosen_) {
        if (auto answer = handover::handToTray(operation, autoOff)) {
            if (answer->result) return {*answer->result, *answer->result != CommandResult::NoLamp, {}};
            return {CommandResult::WriteFailed, std::nullopt,
                    "the tray program gave no answer: " + answer->error};
        }
    }
    controller_.setAutoOff(autoOff);
    const CommandResult result = controller_.runLampCommand(operation);
    return {result, result == CommandResult::Done, {}};
}

bool LampRunner::lampPresent() {
    const bool present = controller_.openLamp();
    controller_.lamp().closeLamp();
    return present;
}

}  // namespace tavirel::mqtt
