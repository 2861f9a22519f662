#include "lamp/lamp_service.h"

#include "lamp/target.h"

namespace tavirel {

bool LampService::open() {
    if (!lamp_.findLamp()) {
        lights_.forget();
        lastPath_.clear();
        lastDriver_ = nullptr;
        lastPlugging_.reset();
        pluggingAdopted_ = false;
        return false;
    }
    // Another lamp, or the same one pulled out and plugged back in between
    // two commands: it may show anything now, unless another process knew.
    const bool sameLamp =
        lamp_.path() == lastPath_ && (pluggingAdopted_ || lamp_.plugging() == lastPlugging_);
    if (!sameLamp) {
        const std::optional<Lights> known = recall_ ? recall_(lamp_.path(), lamp_.plugging()) : std::nullopt;
        if (known) {
            lights_ = *known;
            wanted_ = *known;
        } else {
            lights_.forget();
        }
    }
    lastPath_ = lamp_.path();
    lastDriver_ = lamp_.driver();
    lastPlugging_ = lamp_.plugging();
    pluggingAdopted_ = false;
    // A failed info read is not fatal: layout word 0 selects the default bits.
    lamp_.readLampInfo();
    return true;
}

CommandResult LampService::run(Operation operation, bool autoOff, const Outcome& beforeClose) {
    // Every packet's effect on the lights, as the lamp would take it; any
    // layout gives each colour its own bits.
    const auto want = [&](std::uint16_t layout) {
        const LedMasks masks = ledMasks(layout);
        for (const LampPacket& packet : packets(operation, layout, autoOff)) wanted_.accepted(packet, masks);
    };
    // Whatever was timed for the last command ends with this one.
    timing_.stop();
    if (!open()) {
        want(0);
        const CommandResult absent = lamp_.deniedLamp() ? CommandResult::NoAccess : CommandResult::NoLamp;
        if (beforeClose) beforeClose(absent);
        lamp_.closeLamp();
        return absent;
    }
    if (lamp_.driver()->family == drivers::Family::OneLight) {
        const CommandResult result = runOneLight(operation);
        // What it asked for: its one light as the lamp took it or, where the
        // lamp did not, the command's own lights.
        if (result == CommandResult::Done) {
            wanted_ = lights_;
        } else {
            want(0);
        }
        if (beforeClose) beforeClose(result);
        lamp_.closeLamp();
        return result;
    }
    want(lamp_.layout());
    const LedMasks masks = ledMasks(lamp_.layout());
    CommandResult result = CommandResult::Done;
    for (const LampPacket& packet : packets(operation, lamp_.layout(), autoOff)) {
        if (!lamp_.sendPacket(packet)) {
            lights_.failed(packet, masks);
            result = CommandResult::WriteFailed;
            break;
        }
        lights_.accepted(packet, masks);
    }
    if (beforeClose) beforeClose(result);
    lamp_.closeLamp();
    return result;
}

CommandResult LampService::runOneLight(Operation operation) {
    const drivers::Driver& driver = *lamp_.driver();
    // Unless a program times it, a light the lamp cannot flash itself is shown steady.
    const drivers::OneLightState next =
        nextOneLight(lights_, operation, hostTimed_ || driver.blink == drivers::BlinkBy::Lamp);
    if (!sendState(next)) return CommandResult::WriteFailed;
    lights_ = lightsShowing(next);
    timing_.shown(driver, next, timingClock_ ? timingClock_() : HostTiming::Clock::now());
    return CommandResult::Done;
}

bool LampService::sendState(const drivers::OneLightState& state) {
    for (const drivers::OutgoingReport& report : lamp_.driver()->encode(state)) {
        if (!lamp_.send(report)) {
            // Its one light may show the old state or the new one.
            lights_.forget();
            timing_.stop();
            return false;
        }
    }
    return true;
}

CommandResult LampService::runTimed() {
    if (!timing_.nextDue()) return CommandResult::Done;
    const std::string timedPath = lastPath_;
    // Only the lamp it was started on: another one answering stops it.
    if (!open() || lamp_.path() != timedPath || lamp_.driver()->family != drivers::Family::OneLight) {
        timing_.stop();
        const bool found = lamp_.isOpen();
        lamp_.closeLamp();
        return found ? CommandResult::Done : CommandResult::NoLamp;
    }
    // The lights stay what the command made them: a blink's phases, or the
    // same state again.
    const CommandResult result = sendState(timing_.take()) ? CommandResult::Done : CommandResult::WriteFailed;
    lamp_.closeLamp();
    return result;
}

bool LampService::probe() {
    const bool found = open();
    lamp_.closeLamp();
    return found;
}

}  // namespace tavirel
