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
      service_(chosen_ ? static_cast<HidPlatform&>(*chosen_) : platform) {}

RunOutcome LampRunner::run(Operation operation, bool autoOff) {
    if (followsTray()) {
        if (auto answer = handover::handToTray(operation, autoOff)) {
            // The tray drove the lamp: what this program knew of it is stale.
            service_.forgetLights();
            if (!answer->result) {
                return {CommandResult::WriteFailed, std::nullopt,
                        "the tray program gave no answer: " + answer->error, std::nullopt};
            }
            const auto tray = handover::trayStatus();
            return {*answer->result, *answer->result != CommandResult::NoLamp, std::nullopt,
                    tray ? tray->lights : std::nullopt};
        }
    }
    const CommandResult result = service_.run(operation, autoOff);
    return {result, result == CommandResult::Done, std::nullopt, service_.lights()};
}

bool LampRunner::lampPresent() {
    return service_.probe();
}

Lights LampRunner::lights() {
    if (followsTray()) {
        if (const auto tray = handover::trayStatus(); tray && tray->lights) return *tray->lights;
    }
    return service_.lights();
}

}  // namespace tavirel::mqtt
