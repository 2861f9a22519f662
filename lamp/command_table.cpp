#include "lamp/command_table.h"

#include <algorithm>

namespace tavirel {

std::string_view indicatorName(IndicatorState state) {
    switch (state) {
        case IndicatorState::Off: return "off";
        case IndicatorState::Green: return "green";
        case IndicatorState::Red: return "red";
        case IndicatorState::Yellow: return "yellow";
        case IndicatorState::NoLamp: return "nolamp";
    }
    return "off";
}

const LampCommand* findLampCommand(CommandId id) {
    auto it = std::find_if(kLampCommands.begin(), kLampCommands.end(),
                           [id](const LampCommand& command) { return command.id == id; });
    return it == kLampCommands.end() ? nullptr : &*it;
}

const LampCommand& lampCommandFor(Operation operation) {
    return *std::find_if(kLampCommands.begin(), kLampCommands.end(),
                         [operation](const LampCommand& command) { return command.operation == operation; });
}

}  // namespace tavirel
