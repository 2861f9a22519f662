#include "lamp/lamp_protocol.h"

namespace tavirel {

namespace {

constexpr LampPacket stopFlashing(std::uint8_t mask, std::uint8_t reportId = kReportCommand) {
    return {reportId, CMD_LED_FLASH, mask, 0};
}
constexpr LampPacket startFlashing(std::uint8_t mask) {
    return {kReportCommand, CMD_LED_FLASH, 0, mask};
}
constexpr LampPacket switchOn(std::uint8_t mask) {
    return {kReportCommand, CMD_LED_STATE, mask, 0};
}
constexpr LampPacket switchOff(std::uint8_t mask) {
    return {kReportCommand, CMD_LED_STATE, 0, mask};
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

std::uint16_t layoutWord(const LampInfo& info) {
    return static_cast<std::uint16_t>(info[0] | (info[1] << 8));
}

LedMasks ledMasks(std::uint16_t layoutWord) {
    if (layoutWord == kLayoutRedHigh) return {0x01, 0x04, 0x02};
    return {0x01, 0x02, 0x04};
}

bool takesAutoOffPrefix(Operation operation) {
    const OperationInfo& info = describe(operation);
    return info.light.has_value() && info.action != Action::Off;
}

std::vector<LampPacket> packets(Operation operation, std::uint16_t layoutWord, bool autoOff) {
    const OperationInfo& info = describe(operation);
    // All Off's first packet carries report id 101; the lamp takes it the same.
    const LampPacket allOff[2] = {stopFlashing(ALL_LEDS, kReportAllOff), switchOff(ALL_LEDS)};
    if (!info.light) return {allOff[0], allOff[1]};

    std::vector<LampPacket> out;
    out.reserve(4);
    if (autoOff && takesAutoOffPrefix(operation)) out.assign(std::begin(allOff), std::end(allOff));

    const std::uint8_t c = ledMasks(layoutWord).of(*info.light);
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
