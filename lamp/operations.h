// The lamp operations, each written once: its token (as scripts, logs and the
// hand-over to a running tray spell it), the light it acts on, what it does,
// the tray command that runs it and the picture shown afterwards. The report
// encoding (lamp/lamp_protocol.h), the controller, lampctl's words and the
// tests' names all read this table.
#pragma once

#include "lamp/command_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavirel {

enum class Colour { Green, Red, Yellow };
inline constexpr std::array kColours{Colour::Green, Colour::Red, Colour::Yellow};

// What an operation does to its light.
enum class Action { On, Blink, Off };

enum class Operation {
    GreenOn,
    GreenBlink,
    GreenOff,
    RedOn,
    RedBlink,
    RedOff,
    YellowOn,
    YellowBlink,
    YellowOff,
    AllOff,
};

// What the tray picture shows: a record of the last command, not a reading of
// the lamp.
enum class IndicatorState { Off, Green, Red, Yellow, NoLamp };

struct PictureInfo {
    IndicatorState state;
    std::string_view name;  // "no-lamp"; the icon files are lamp_<name>-<size>.png
};

// In the order of IndicatorState.
inline constexpr std::array<PictureInfo, 5> kPictures{{
    {IndicatorState::Off, "off"},
    {IndicatorState::Green, "green"},
    {IndicatorState::Red, "red"},
    {IndicatorState::Yellow, "yellow"},
    {IndicatorState::NoLamp, "no-lamp"},
}};

struct OperationInfo {
    Operation operation;
    std::string_view token;       // "red-on"; lampctl's words are its two halves
    std::optional<Colour> light;  // the one light it acts on; none: all three
    Action action;
    CommandId command;            // the tray menu's item
    IndicatorState pictureAfter;  // once every report was taken
};

// In the order of Operation.
// clang-format off
inline constexpr std::array<OperationInfo, 10> kOperations{{
    {Operation::GreenOn,     "green-on",     Colour::Green,  Action::On,    ID_GREEN_ON,     IndicatorState::Green},
    {Operation::GreenBlink,  "green-blink",  Colour::Green,  Action::Blink, ID_GREEN_BLINK,  IndicatorState::Green},
    {Operation::GreenOff,    "green-off",    Colour::Green,  Action::Off,   ID_GREEN_OFF,    IndicatorState::Off},
    {Operation::RedOn,       "red-on",       Colour::Red,    Action::On,    ID_RED_ON,       IndicatorState::Red},
    {Operation::RedBlink,    "red-blink",    Colour::Red,    Action::Blink, ID_RED_BLINK,    IndicatorState::Red},
    {Operation::RedOff,      "red-off",      Colour::Red,    Action::Off,   ID_RED_OFF,      IndicatorState::Off},
    {Operation::YellowOn,    "yellow-on",    Colour::Yellow, Action::On,    ID_YELLOW_ON,    IndicatorState::Yellow},
    {Operation::YellowBlink, "yellow-blink", Colour::Yellow, Action::Blink, ID_YELLOW_BLINK, IndicatorState::Yellow},
    {Operation::YellowOff,   "yellow-off",   Colour::Yellow, Action::Off,   ID_YELLOW_OFF,   IndicatorState::Off},
    {Operation::AllOff,      "all-off",      std::nullopt,   Action::Off,   ID_ALL_OFF,      IndicatorState::Off},
}};
// clang-format on

// True when row i of table has key i. Tables keyed by an enum are indexed by
// it, so a lookup cannot miss; this check keeps every row in its place.
template <typename Table, typename Key>
consteval bool inEnumOrder(const Table& table, Key Table::value_type::*key) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].*key) != i) return false;
    }
    return true;
}
static_assert(inEnumOrder(kOperations, &OperationInfo::operation));
static_assert(kOperations.size() == static_cast<std::size_t>(Operation::AllOff) + 1);
static_assert(inEnumOrder(kPictures, &PictureInfo::state));
static_assert(kPictures.size() == static_cast<std::size_t>(IndicatorState::NoLamp) + 1);

[[nodiscard]] constexpr const OperationInfo& describe(Operation operation) {
    return kOperations[static_cast<std::size_t>(operation)];
}

[[nodiscard]] constexpr std::string_view pictureName(IndicatorState state) {
    return kPictures[static_cast<std::size_t>(state)].name;
}

// The two words of an operation's token: "red" and "blink" of "red-blink".
struct OperationWords {
    std::string_view colour;  // "all" for All Off
    std::string_view action;
};
[[nodiscard]] constexpr OperationWords wordsOf(const OperationInfo& info) {
    const std::string_view token = info.token;
    const auto dash = token.find('-');
    return {token.substr(0, dash), token.substr(dash + 1)};
}

// "green", "red", "yellow": the colour word of the light's operations.
[[nodiscard]] constexpr std::string_view colourName(Colour colour) {
    for (const OperationInfo& info : kOperations) {
        if (info.light == colour) return wordsOf(info).colour;
    }
    return {};
}

// The picture called name ("no-lamp"): the inverse of pictureName.
[[nodiscard]] std::optional<IndicatorState> pictureFromName(std::string_view name);

// The operation a tray command runs; nullptr for the commands that run none.
[[nodiscard]] const OperationInfo* operationForCommand(CommandId id);

// The operation with this token ("red-on"); nullptr for any other text.
[[nodiscard]] const OperationInfo* operationForToken(std::string_view token);

}  // namespace tavirel
