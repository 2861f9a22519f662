#include "mqtt/lamp_runner.h"

#include "lamp/session/lamp_by_id.h"
#include "lamp/session/timed_signal.h"
#include "lamp/single_interface.h"

#include <functional>

namespace tavirel::mqtt {

namespace {

std::unique_ptr<HidPlatform> chooseLamp(HidPlatform& platform, std::optional<LampRecord> chosen) {
    if (!chosen) return nullptr;
    // A path given by hand that the bus does not list (a udev symlink) has
    // no id to find it by elsewhere.
    if (!chosen->listed()) return std::make_unique<SingleInterfacePlatform>(platform, chosen->path);
    return std::make_unique<LampByIdPlatform>(platform, std::move(*chosen));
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

LampRunner::LampRunner(HidPlatform& platform, std::optional<LampRecord> chosen,
                       const handover::TrayClient& tray, Session::Clock clock)
    : chosen_(chooseLamp(platform, chosen)),
      trayLamp_(chosen ? std::optional<std::string>(chosen->id) : std::nullopt),
      // Nobody keeps this program's timed state once it has gone: a stop puts back.
      session_(chosen_ ? *chosen_ : platform, *this, EndPolicy::PutBack, std::move(clock)),
      tray_(
          false, trayLamp_, [this] { (void)session_.anotherProgramDrove(); }, tray) {}

RunOutcome LampRunner::fromTray(const handover::TrayAnswer& answer) {
    if (!answer.result) {
        return {CommandResult::WriteFailed, std::nullopt, "the tray program gave no answer: " + answer.error,
                std::nullopt, std::nullopt};
    }
    const auto tray = tray_.status();
    return {*answer.result, presenceAfter(*answer.result), std::nullopt, tray ? tray->lights : std::nullopt,
            std::nullopt};
}

RunOutcome LampRunner::inSession(const std::function<void(Session::Done)>& work) {
    // One thread and no nested loop: the session is idle here, so the work
    // runs before the call returns.
    CommandResult result = CommandResult::NoLamp;
    std::optional<std::string> refusal;
    work([&](const Session::Outcome& outcome) {
        if (outcome.result) {
            result = *outcome.result;
        } else {
            refusal = outcome.refusal;
        }
    });
    if (refusal) return {CommandResult::Done, std::nullopt, std::nullopt, session_.view().lights, refusal};
    // A write that failed part-way is as a pull-out: no lamp until seen again.
    const LampPresence presence =
        result == CommandResult::WriteFailed ? LampPresence::Absent : presenceAfter(result);
    return {result, presence, std::nullopt, session_.view().lights, std::nullopt};
}

RunOutcome LampRunner::run(Operation operation, bool autoOff) {
    if (const auto answer = tray_.command({operation, autoOff})) return fromTray(*answer);
    return inSession([&](Session::Done done) {
        (void)session_.handOver({operation, autoOff}, std::move(done));
    });
}

RunOutcome LampRunner::runTimed(LampCommand command, std::chrono::milliseconds lasting) {
    if (const auto answer = tray_.timed(command, lasting)) return fromTray(*answer);
    return inSession([&](Session::Done done) {
        (void)session_.setSignal(timedSignal(command, session_.now() + lasting), std::move(done));
    });
}

RunOutcome LampRunner::endTimed() {
    if (const auto answer = tray_.endTimed()) {
        if (!answer->result) {
            // The tray refused it or did not answer; either way it says why.
            return {CommandResult::Done, std::nullopt, std::nullopt, std::nullopt,
                    "the tray program did not end it: " + answer->error};
        }
        return fromTray(*answer);
    }
    return inSession(
        [&](Session::Done done) { (void)session_.endSignal(std::string(kTimedSignal), std::move(done)); });
}

std::optional<RunOutcome> LampRunner::tick() {
    if (!wake_ || session_.now() < *wake_) return std::nullopt;
    return inSession([&](Session::Done done) { (void)session_.tick(std::move(done)); });
}

std::optional<RunOutcome> LampRunner::stop() {
    stopping_ = true;
    if (session_.view().active.empty()) return std::nullopt;
    return inSession([&](Session::Done done) { (void)session_.stop(std::move(done)); });
}

LampRunner::ShownSignals LampRunner::shownSignals() {
    if (auto tray = tray_.status())
        return {tray->active.value_or(std::vector<handover::TraySignal>{}), std::move(tray->notes)};
    return {handover::traySignals(session_.view().active, session_.now()), {}};
}

LampPresence LampRunner::lampPresent() {
    if (session_.probeNow().value_or(false)) return LampPresence::Present;
    return session_.lamp().lamp().deniedLamp() ? LampPresence::NoAccess : LampPresence::Absent;
}

LampPresence LampRunner::lampsChanged() {
    // First the session's own look, which tells a lamp that is back from one
    // that stayed; the look for its presence then finds the same.
    (void)session_.lampsChanged();
    return lampPresent();
}

Lights LampRunner::lights() {
    if (const auto tray = tray_.status(); tray && tray->lights) return *tray->lights;
    return session_.view().lights;
}

}  // namespace tavirel::mqtt
