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
      session_(chosen_ ? static_cast<HidPlatform&>(*chosen_) : platform, *this) {}

RunOutcome LampRunner::run(Operation operation, bool autoOff) {
    if (followsTray()) {
        if (auto answer = handover::handToTray(operation, autoOff)) {
            // The tray drove the lamp: what this program knew of it is stale.
            (void)session_.anotherProgramDrove();
            if (!answer->result) {
                return {CommandResult::WriteFailed, std::nullopt,
                        "the tray program gave no answer: " + answer->error, std::nullopt};
            }
            const auto tray = handover::trayStatus();
            return {*answer->result, presenceAfter(*answer->result), std::nullopt,
                    tray ? tray->lights : std::nullopt};
        }
    }
    // One thread and no nested loop: the session is idle here, so the command
    // runs before handOver returns.
    CommandResult result = CommandResult::NoLamp;
    (void)session_.handOver({operation, autoOff}, [&result](const Session::Outcome& outcome) {
        if (outcome.result) result = *outcome.result;
    });
    // A write that failed part-way is as a pull-out: no lamp until seen again.
    const LampPresence presence =
        result == CommandResult::WriteFailed ? LampPresence::Absent : presenceAfter(result);
    return {result, presence, std::nullopt, session_.view().lights};
}

LampPresence LampRunner::lampPresent() {
    if (session_.probeNow().value_or(false)) return LampPresence::Present;
    return session_.lamp().lamp().deniedLamp() ? LampPresence::NoAccess : LampPresence::Absent;
}

Lights LampRunner::lights() {
    if (followsTray()) {
        if (const auto tray = handover::trayStatus(); tray && tray->lights) return *tray->lights;
    }
    return session_.view().lights;
}

}  // namespace tavirel::mqtt
