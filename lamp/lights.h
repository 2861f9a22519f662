// Which lights are lit, as far as the reports the lamp accepted tell.
//
// Each LED is followed through the packets themselves: CMD_LED_STATE switches
// it on or off, CMD_LED_FLASH starts or stops its flashing. So the All Off
// prefix and All Off put all three out, and each command sets its own light,
// whatever layout the lamp has. A light is unknown until the reports fix it:
// at start (the lamp may be lit from before), after the lamp was pulled or
// swapped, and where a write failed (the lamp may or may not have taken it).
#pragma once

#include "lamp/lamp_protocol.h"
#include "lamp/operations.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavirel {

enum class LightState { Unknown, Off, On, Blink };

struct LightStateInfo {
    LightState state;
    std::string_view name;  // as lampctl, the D-Bus Lights property and the Windows status spell it
};

// In the order of LightState.
inline constexpr std::array<LightStateInfo, 4> kLightStates{{
    {LightState::Unknown, "unknown"},
    {LightState::Off, "off"},
    {LightState::On, "on"},
    {LightState::Blink, "blink"},
}};
static_assert(inEnumOrder(kLightStates, &LightStateInfo::state));

[[nodiscard]] constexpr std::string_view lightStateName(LightState state) {
    return kLightStates[static_cast<std::size_t>(state)].name;
}
[[nodiscard]] std::optional<LightState> lightStateFromName(std::string_view name);

class Lights {
public:
    [[nodiscard]] LightState of(Colour colour) const;

    // A packet the lamp took, on a lamp whose LEDs have these bits.
    void accepted(const LampPacket& packet, const LedMasks& masks);
    // A packet the lamp did not take: what it would have touched is unknown.
    void failed(const LampPacket& packet, const LedMasks& masks);
    // Every light unknown.
    void forget();

    // For a reader that learns the lights from elsewhere (a running tray).
    void set(Colour colour, LightState state);

    friend bool operator==(const Lights&, const Lights&) = default;

private:
    struct Led {
        std::optional<bool> lit;
        std::optional<bool> flashing;
        friend bool operator==(const Led&, const Led&) = default;
    };
    std::array<Led, kColours.size()> leds_{};
};

// "green off, red on, yellow blink"
[[nodiscard]] std::string describeLights(const Lights& lights);

}  // namespace tavirel
