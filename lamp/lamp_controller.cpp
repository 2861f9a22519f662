#include "lamp/lamp_controller.h"

namespace tavirel {

bool LampController::openLamp() {
    if (lamp_.findLamp() != 0) {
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
    for (const LampPacket& packet : packets(operation, lamp_.layout(), autoOff_)) {
        if (!lamp_.sendPacket(packet)) {
            result = CommandResult::WriteFailed;
            break;
        }
    }
    host_.setIndicator(result == CommandResult::Done ? describe(operation).pictureAfter
                                                     : IndicatorState::NoLamp);
    lamp_.closeLamp();
    return result;
}

bool LampController::onCommand(CommandId id) {
    if (const OperationInfo* lampOperation = operationForCommand(id)) {
        runLampCommand(lampOperation->operation);
        return true;
    }
    switch (id) {
        case ID_AUTO_OFF: toggleAutoOff(); return true;
        case ID_TERMINATE: terminate(); return true;
        default: return false;
    }
}

void LampController::probeLamp() {
    autoOff_ = true;
    openLamp();
    lamp_.closeLamp();
}

void LampController::terminate() {
    runLampCommand(Operation::RedOff);
    host_.setIndicator(IndicatorState::Off);
    host_.destroyMainWindow();
}

}  // namespace tavirel
