#include "lamp/lamp_controller.h"

namespace tavirel {

bool LampController::openLamp() {
    const bool found = devicePath ? lamp_.openLampAt(*devicePath) : lamp_.findLamp() == 0;
    if (!found) {
        host_.setIndicator(IndicatorState::NoLamp);
        return false;
    }
    // A failed info read is not fatal: layout word 0 selects the default bits.
    lamp_.readLampInfo();
    return true;
}

CommandResult LampController::runLampCommand(Operation operation) {
    if (!openLamp()) {
        lamp_.closeLamp();
        return CommandResult::NoLamp;
    }
    CommandResult result = CommandResult::Done;
    for (const LampPacket& packet : packets(operation, lamp_.layout(), autoOff != 0)) {
        if (!lamp_.sendPacket(packet)) {
            result = CommandResult::WriteFailed;
            break;
        }
    }
    host_.setIndicator(result == CommandResult::Done ? lampCommandFor(operation).indicatorAfter
                                                     : IndicatorState::NoLamp);
    lamp_.closeLamp();
    return result;
}

bool LampController::onCommand(CommandId id) {
    if (const LampCommand* command = findLampCommand(id)) {
        runLampCommand(command->operation);
        return true;
    }
    switch (id) {
        case ID_AUTO_OFF: toggleAutoOff(); return true;
        case ID_TERMINATE: terminate(); return true;
        default: return false;
    }
}

void LampController::probeLamp() {
    autoOff = 1;
    openLamp();
    lamp_.closeLamp();
}

void LampController::terminate() {
    runLampCommand(Operation::RedOff);
    host_.setIndicator(IndicatorState::Off);
    host_.destroyMainWindow();
}

}  // namespace tavirel
