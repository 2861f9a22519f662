#include "lamp/lamp_protocol.h"

#include <algorithm>

namespace tavirel {

namespace {

constexpr std::array<OperationInfo, 10> kOperations{{
    {Operation::GreenOn, "green-on", Colour::Green, Action::On, false},
    {Operation::GreenBlink, "green-blink", Colour::Green, Action::Blink, false},
    {Operation::GreenOff, "green-off", Colour::Green, Action::Off, false},
    {Operation::RedOn, "red-on", Colour::Red, Action::On, false},
    {Operation::RedBlink, "red-blink", Colour::Red, Action::Blink, false},
    {Operation::RedOff, "red-off", Colour::Red, Action::Off, false},
    {Operation::YellowOn, "yellow-on", Colour::Yellow, Action::On, false},
    {Operation::YellowBlink, "yellow-blink", Colour::Yellow, Action::Blink, false},
    {Operation::YellowOff, "yellow-off", Colour::Yellow, Action::Off, false},
    {Operation::AllOff, "all-off", Colour::Green, Action::Off, true},
}};

constexpr LampPacket stopFlashing(std::uint8_t mask, std::uint8_t reportId = REPORT_COMMAND) {
    return {reportId, CMD_LED_FLASH, mask, 0};
}
constexpr LampPacket startFlashing(std::uint8_t mask) {
    return {REPORT_COMMAND, CMD_LED_FLASH, 0, mask};
}
constexpr LampPacket switchOn(std::uint8_t mask) {
    return {REPORT_COMMAND, CMD_LED_STATE, mask, 0};
}
constexpr LampPacket switchOff(std::uint8_t mask) {
    return {REPORT_COMMAND, CMD_LED_STATE, 0, mask};
}

}  // namespace

std::uint8_t LedMasks::of(Colour colour) const {
    switch (colour) {
        case Colour::Green: return green;
        case Colour::Red: return red;
        case Colour::Yellow: return yellow;
    }
    return 0;
}

const OperationInfo& describe(Operation operation) {
    return *std::find_if(kOperations.begin(), kOperations.end(),
                         [operation](const OperationInfo& info) { return info.operation == operation; });
}

std::uint16_t layoutWord(const LampInfo& info) {
    return static_cast<std::uint16_t>(info[0] | (info[1] << 8));
}

LedMasks ledMasks(std::uint16_t layoutWord) {
    if (layoutWord == LAYOUT_RED_HIGH) return {0x01, 0x04, 0x02};
    return {0x01, 0x02, 0x04};
}

bool takesAutoOffPrefix(Operation operation) {
    const OperationInfo& info = describe(operation);
    return !info.allLeds && info.action != Action::Off;
}

std::vector<LampPacket> packets(Operation operation, std::uint16_t layoutWord, bool autoOff) {
    const OperationInfo& info = describe(operation);
    // All Off's first packet carries report id 101; the lamp takes it the same.
    const LampPacket allOff[2] = {stopFlashing(ALL_LEDS, REPORT_ALL_OFF), switchOff(ALL_LEDS)};
    if (info.allLeds) return {allOff[0], allOff[1]};

    std::vector<LampPacket> out;
    out.reserve(4);
    if (autoOff && takesAutoOffPrefix(operation)) out.assign(std::begin(allOff), std::end(allOff));

    const std::uint8_t c = ledMasks(layoutWord).of(info.colour);
    switch (info.action) {
        case Action::On: out.insert(out.end(), {stopFlashing(c), switchOn(c)}); break;
        case Action::Blink: out.insert(out.end(), {switchOn(c), startFlashing(c)}); break;
        case Action::Off: out.insert(out.end(), {stopFlashing(c), switchOff(c)}); break;
    }
    return out;
}

Report encode(const LampPacket& packet) {
    Report report{};
    report[0] = packet.reportId;
    report[1] = packet.command;
    report[2] = packet.lowMask;
    report[3] = packet.highMask;
    return report;
}

}  // namespace tavirel
