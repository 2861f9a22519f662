// ThingM blink(1): one RGB light (two LEDs on mk2 and later, addressed
// together here), driven by 8-byte feature reports with report id 1.
//
// From the maker's description of the reports, "blink(1) HID commands"
// (github.com/todbot/blink1, docs/blink1-hid-commands.md): byte 0 the report
// id 1, byte 1 the command letter, then its arguments; unused arguments are
// zero. "Set RGB color now" is {1, 'n', r, g, b, 0, 0, n} with n = 0 for
// every LED. The ids are the ones its udev rule names (27b8:01ed). Its own
// patterns could flash it, but how a looped pattern ends is not described,
// so a blink is timed by the host.
#pragma once

#include "lamp/drivers/driver.h"

#include <array>
#include <cstdint>

namespace tavirel::drivers {

inline constexpr std::uint16_t kThingmVendorId = 0x27B8;
inline constexpr std::array<std::uint16_t, 1> kBlink1ProductIds{0x01ED};
inline constexpr std::uint8_t kBlink1ReportId = 1;
inline constexpr std::uint8_t kBlink1SetRgbNow = 'n';
inline constexpr std::size_t kBlink1ReportSize = 8;  // the report id included

[[nodiscard]] std::vector<OutgoingReport> encodeBlink1(const OneLightState& state);

inline constexpr Driver kBlink1{
    .maker = "ThingM",
    .model = "blink(1)",
    .family = Family::OneLight,
    .recognition = {kThingmVendorId, kBlink1ProductIds, std::nullopt},
    .lights = LightSet::OneRgb,
    .blink = BlinkBy::Host,
    .keepAlive = {},
    .reports = ReportKind::Feature,
    .reportSize = kBlink1ReportSize,
    .encode = encodeBlink1,
};

}  // namespace tavirel::drivers
