#include "mqtt/lamp_runner.h"

#include "handover/client.h"

namespace tavirel::mqtt {

namespace {

std::optional<SingleInterfacePlatform> chooseInterface(HidPlatform& platform,
                                                       std::optional<std::string> path) {
    if (!path) return std::nullopt;
    return std::optional<SingleInterfacePlatform>(std::in_place, platform, std::move(*path));
}

LampPresence presenceAfter(CommandResult result) {
    switch (result) {
        case CommandResult::NoLamp: return LampPresence::Absent;
        case CommandResult::NoAccess: return LampPresence::NoAccess;
        case CommandResult::Done:
        case CommandResult::WriteFailed: break;
    }
    return LampPresence::Present;
}

}  // namespace

std::string_view presenceWord(LampPresence presence) {
    switch (presence) {
        case LampPresence::Absent:
        case LampPresence::NoAccess: return "absent";
        case LampPresence::Present: break;
    }
    return "present";
}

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
            return {*answer->result, presenceAfter(*answer->result), std::nullopt,
                    tray ? tray->lights : std::nullopt};
        }
    }
    const CommandResult result = service_.run(operation, autoOff);
    // A write that failed part-way is as a pull-out: no lamp until seen again.
    const LampPresence presence =
        result == CommandResult::WriteFailed ? LampPresence::Absent : presenceAfter(result);
    return {result, presence, std::nullopt, service_.lights()};
}

LampPresence LampRunner::lampPresent() {
    if (service_.probe()) return LampPresence::Present;
    return service_.lamp().deniedLamp() ? LampPresence::NoAccess : LampPresence::Absent;
}

Lights LampRunner::lights() {
    if (followsTray()) {
        if (const auto tray = handover::trayStatus(); tray && tray->lights) return *tray->lights;
    }
    return service_.lights();
}

}  // namespace tavirel::mqtt
