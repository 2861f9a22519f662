#include "lamp/lamp_service.h"

namespace tavirel {

bool LampService::open() {
    if (lamp_.findLamp() != 0) {
        lights_.forget();
        lastPath_.clear();
        return false;
    }
    if (lamp_.path() != lastPath_) {
        lastPath_ = lamp_.path();
        const std::optional<Lights> known = recall_ ? recall_(lastPath_) : std::nullopt;
        if (known) {
            lights_ = *known;
        } else {
            lights_.forget();
        }
    }
    // A failed info read is not fatal: layout word 0 selects the default bits.
    lamp_.readLampInfo();
    return true;
}

CommandResult LampService::run(Operation operation, bool autoOff, const Outcome& beforeClose) {
    if (!open()) {
        const CommandResult absent = lamp_.deniedLamp() ? CommandResult::NoAccess : CommandResult::NoLamp;
        if (beforeClose) beforeClose(absent);
        lamp_.closeLamp();
        return absent;
    }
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

bool LampService::probe() {
    const bool found = open();
    lamp_.closeLamp();
    return found;
}

}  // namespace tavirel
