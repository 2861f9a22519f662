// The tray commands by identifier: which lamp operation each runs, whether it
// takes the auto-off prefix, what the tray picture shows afterwards, and the
// popup menu every shell presents. Shells and tests read these tables; none
// of them repeats the mapping.
#pragma once

#include "lamp/lamp_protocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavirel {

// What the tray picture shows: a record of the last command, not a reading of
// the lamp.
enum class IndicatorState { Off, Green, Red, Yellow, NoLamp };

// Stable lower-case name of a state ("off", "green", "red", "yellow",
// "nolamp"), used for icon file names and output.
[[nodiscard]] std::string_view indicatorName(IndicatorState state);

using CommandId = std::uint16_t;

inline constexpr CommandId ID_RED_OFF = 32773;
inline constexpr CommandId ID_RED_BLINK = 32774;
inline constexpr CommandId ID_RED_ON = 32775;
inline constexpr CommandId ID_TERMINATE = 32776;
inline constexpr CommandId ID_CANCEL = 32777;
inline constexpr CommandId ID_ABOUT = 32778;
inline constexpr CommandId ID_GREEN_ON = 32779;
inline constexpr CommandId ID_GREEN_BLINK = 32780;
inline constexpr CommandId ID_YELLOW_BLINK = 32783;
inline constexpr CommandId ID_YELLOW_OFF = 32784;
inline constexpr CommandId ID_YELLOW_ON = 32787;
inline constexpr CommandId ID_GREEN_OFF = 32788;
inline constexpr CommandId ID_ALL_OFF = 32790;
inline constexpr CommandId ID_AUTO_OFF = 32791;
inline constexpr CommandId ID_SETUP = 32792;

struct LampCommand {
    CommandId id;
    Operation operation;
    IndicatorState indicatorAfter;
};

inline constexpr std::array<LampCommand, 10> kLampCommands{{
    {ID_GREEN_ON, Operation::GreenOn, IndicatorState::Green},
    {ID_GREEN_BLINK, Operation::GreenBlink, IndicatorState::Green},
    {ID_GREEN_OFF, Operation::GreenOff, IndicatorState::Off},
    {ID_RED_ON, Operation::RedOn, IndicatorState::Red},
    {ID_RED_BLINK, Operation::RedBlink, IndicatorState::Red},
    {ID_RED_OFF, Operation::RedOff, IndicatorState::Off},
    {ID_YELLOW_ON, Operation::YellowOn, IndicatorState::Yellow},
    {ID_YELLOW_BLINK, Operation::YellowBlink, IndicatorState::Yellow},
    {ID_YELLOW_OFF, Operation::YellowOff, IndicatorState::Off},
    {ID_ALL_OFF, Operation::AllOff, IndicatorState::Off},
}};

[[nodiscard]] const LampCommand* findLampCommand(CommandId id);
[[nodiscard]] const LampCommand& lampCommandFor(Operation operation);

// One entry of the tray's popup menu; id 0 is a separator.
struct TrayMenuItem {
    CommandId id;
    std::string_view text;
    std::string_view symbol;
};

inline constexpr std::array<TrayMenuItem, 19> kTrayMenu{{
    {ID_GREEN_ON, "Green On", "ID_GREEN_ON"},
    {ID_GREEN_BLINK, "Green Blink", "ID_GREEN_BLINK"},
    {ID_GREEN_OFF, "Green Off", "ID_GREEN_OFF"},
    {0, {}, {}},
    {ID_RED_ON, "Red On", "ID_RED_ON"},
    {ID_RED_BLINK, "Red Blink", "ID_RED_BLINK"},
    {ID_RED_OFF, "Red Off", "ID_RED_OFF"},
    {0, {}, {}},
    {ID_YELLOW_ON, "Yelow On", "ID_YELLOW_ON"},  // one l: the text users know
    {ID_YELLOW_BLINK, "Yellow Blink", "ID_YELLOW_BLINK"},
    {ID_YELLOW_OFF, "Yellow Off", "ID_YELLOW_OFF"},
    {0, {}, {}},
    {ID_ALL_OFF, "ALL OFF", "ID_ALL_OFF"},
    {ID_AUTO_OFF, "Auto Off", "ID_AUTO_OFF"},
    {0, {}, {}},
    {ID_ABOUT, "About", "ID_ABOUT"},
    {ID_SETUP, "Setup", "ID_SETUP"},
    {ID_TERMINATE, "Terminate", "ID_TERMINATE"},
    {ID_CANCEL, "Cancel", "ID_CANCEL"},
}};

inline constexpr std::string_view kTrayTip = "Varnor Lamp Ctrl";

}  // namespace tavirel
