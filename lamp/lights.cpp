#include "lamp/lights.h"

namespace tavirel {

namespace {

std::size_t indexOf(Colour colour) {
    return static_cast<std::size_t>(colour);
}

}  // namespace

std::optional<LightState> lightStateFromName(std::string_view name) {
    for (const LightStateInfo& info : kLightStates) {
        if (info.name == name) return info.state;
    }
    return std::nullopt;
}

LightState Lights::of(Colour colour) const {
    const Led& led = leds_[indexOf(colour)];
    // A dark LED is off whether or not its flashing was stopped.
    if (led.lit == false) return LightState::Off;
    if (led.lit == true && led.flashing.has_value())
        return *led.flashing ? LightState::Blink : LightState::On;
    return LightState::Unknown;
}

void Lights::accepted(const LampPacket& packet, const LedMasks& masks) {
    if (packet.command != CMD_LED_STATE && packet.command != CMD_LED_FLASH) return;
    // Low bits switch on or stop flashing; high bits switch off or start flashing.
    const bool isState = packet.command == CMD_LED_STATE;
    for (Colour colour : kColours) {
        const std::uint8_t bit = masks.of(colour);
        Led& led = leds_[indexOf(colour)];
        std::optional<bool>& field = isState ? led.lit : led.flashing;
        if (packet.lowMask & bit) field = isState;
        if (packet.highMask & bit) field = !isState;
    }
}

void Lights::failed(const LampPacket& packet, const LedMasks& masks) {
    for (Colour colour : kColours) {
        if ((packet.lowMask | packet.highMask) & masks.of(colour)) leds_[indexOf(colour)] = Led{};
    }
}

void Lights::forget() {
    leds_.fill(Led{});
}

void Lights::set(Colour colour, LightState state) {
    Led& led = leds_[indexOf(colour)];
    switch (state) {
        case LightState::Unknown: led = Led{}; break;
        case LightState::Off: led = Led{false, false}; break;
        case LightState::On: led = Led{true, false}; break;
        case LightState::Blink: led = Led{true, true}; break;
    }
}

std::string describeLights(const Lights& lights) {
    std::string text;
    for (Colour colour : kColours) {
        if (!text.empty()) text += ", ";
        text.append(colourName(colour)).append(" ").append(lightStateName(lights.of(colour)));
    }
    return text;
}

}  // namespace tavirel
