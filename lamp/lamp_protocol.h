// What the lamp understands: the write and info reports, the two LED commands,
// the LED bits of each layout and the packets of every lamp operation.
// Pure computation; no platform calls.
#pragma once

#include "lamp/hid_platform.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavirel {

inline constexpr std::uint8_t REPORT_ALL_OFF = 101;  // first packet of All Off
inline constexpr std::uint8_t REPORT_COMMAND = 102;  // every other packet
inline constexpr std::uint8_t REPORT_INFO = 104;     // the info read

inline constexpr std::uint8_t CMD_LED_STATE = 12;  // low: switch on, high: switch off
inline constexpr std::uint8_t CMD_LED_FLASH = 20;  // low: stop flashing, high: start flashing

inline constexpr std::uint8_t ALL_LEDS = 0x07;

// The one layout word that swaps the red and yellow bits.
inline constexpr std::uint16_t LAYOUT_RED_HIGH = 4;

using Report = std::array<std::uint8_t, kReportSize>;
using LampInfo = Report;

struct LampPacket {
    std::uint8_t reportId = 0;
    std::uint8_t command = 0;
    std::uint8_t lowMask = 0;
    std::uint8_t highMask = 0;

    friend bool operator==(const LampPacket&, const LampPacket&) = default;
};

enum class Colour { Green, Red, Yellow };

struct LedMasks {
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t yellow = 0;

    [[nodiscard]] std::uint8_t of(Colour colour) const;
};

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

inline constexpr std::array kAllOperations{
    Operation::GreenOn,   Operation::GreenBlink, Operation::GreenOff, Operation::RedOn,
    Operation::RedBlink,  Operation::RedOff,     Operation::YellowOn, Operation::YellowBlink,
    Operation::YellowOff, Operation::AllOff,
};

// What an operation does to its LED(s); All Off acts on all three.
enum class Action { On, Blink, Off };

struct OperationInfo {
    Operation operation;
    std::string_view name;  // "red-on", as scripts and logs spell it
    Colour colour;          // unused for All Off
    Action action;
    bool allLeds;
};

[[nodiscard]] const OperationInfo& describe(Operation operation);

// The first two bytes of an info reply, little-endian.
[[nodiscard]] std::uint16_t layoutWord(const LampInfo& info);

[[nodiscard]] LedMasks ledMasks(std::uint16_t layoutWord);

// True for the six On and Blink operations: they take the All Off prefix when
// auto-off is set.
[[nodiscard]] bool takesAutoOffPrefix(Operation operation);

// The packets of one operation, in the order they are sent: two, or four with
// the auto-off prefix.
[[nodiscard]] std::vector<LampPacket> packets(Operation operation, std::uint16_t layoutWord, bool autoOff);

// The 16-byte write report of a packet; bytes 4-15 are zero.
[[nodiscard]] Report encode(const LampPacket& packet);

}  // namespace tavirel
