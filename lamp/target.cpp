#include "lamp/target.h"

namespace tavirel {

drivers::OneLightState nextOneLight(const Lights& now, Operation operation, bool canBlink) {
    const OperationInfo& info = describe(operation);
    if (!info.light) return {};
    switch (info.action) {
        case Action::On: return {info.light, false};
        case Action::Blink: return {info.light, canBlink};
        case Action::Off: break;
    }
    // The colour it is known to show, if another one.
    for (Colour colour : kColours) {
        const LightState state = now.of(colour);
        if (colour == *info.light || (state != LightState::On && state != LightState::Blink)) continue;
        return {colour, state == LightState::Blink};
    }
    return {};
}

Lights lightsShowing(const drivers::OneLightState& state) {
    Lights lights;
    for (Colour colour : kColours) {
        LightState shown = LightState::Off;
        if (state.colour == colour) shown = state.blink ? LightState::Blink : LightState::On;
        lights.set(colour, shown);
    }
    return lights;
}

}  // namespace tavirel
