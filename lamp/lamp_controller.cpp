#include "lamp/lamp_controller.h"

namespace tavirel {

CommandResult LampController::runLampCommand(Operation operation, bool autoOff) {
    return service_.run(operation, autoOff, [&](CommandResult result) {
        host_.setIndicator(result == CommandResult::Done ? describe(operation).pictureAfter
                                                         : IndicatorState::NoLamp);
    });
}

bool LampController::owns(CommandId id) {
    return operationForCommand(id) != nullptr || id == ID_AUTO_OFF || id == ID_TERMINATE;
}

bool LampController::onCommand(CommandId id) {
    if (const OperationInfo* lampOperation = operationForCommand(id)) {
        runLampCommand(lampOperation->operation, autoOff_);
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
    if (!service_.probe()) host_.setIndicator(IndicatorState::NoLamp);
}

void LampController::terminate() {
    runLampCommand(Operation::RedOff, autoOff_);
    host_.setIndicator(IndicatorState::Off);
    host_.destroyMainWindow();
}

}  // namespace tavirel
