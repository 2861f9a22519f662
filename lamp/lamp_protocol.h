// What the lamp understands: the write and info reports, the two LED commands,
// the LED bits of each layout and the packets of every lamp operation (the
// operations themselves are in lamp/operations.h).
// Pure computation; no platform calls.
#pragma once

#include "lamp/hid_platform.h"
#include "lamp/operations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavirel {

// Size of every feature report the lamp exchanges, report id included.
inline constexpr std::size_t kReportSize = 16;

// Constants are kCamelCase, except the names the lamp's protocol itself gives
// (CMD_LED_STATE, CMD_LED_FLASH, ALL_LEDS), kept as written there.
inline constexpr std::uint8_t kReportAllOff = 101;   // first packet of All Off
inline constexpr std::uint8_t kReportCommand = 102;  // every other packet
inline constexpr std::uint8_t kReportInfo = 104;     // the info read

inline constexpr std::uint8_t CMD_LED_STATE = 12;  // low: switch on, high: switch off
inline constexpr std::uint8_t CMD_LED_FLASH = 20;  // low: stop flashing, high: start flashing

inline constexpr std::uint8_t ALL_LEDS = 0x07;

// The one layout word that swaps the red and yellow bits.
inline constexpr std::uint16_t kLayoutRedHigh = 4;

using Report = std::array<std::uint8_t, kReportSize>;
using LampInfo = Report;

struct LampPacket {
    std::uint8_t reportId = 0;
    std::uint8_t command = 0;
    std::uint8_t lowMask = 0;
    std::uint8_t highMask = 0;

    friend bool operator==(const LampPacket&, const LampPacket&) = default;
};

struct LedMasks {
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t yellow = 0;

    [[nodiscard]] std::uint8_t of(Colour colour) const;
};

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
