// Luxafor Flag: six RGB LEDs shown here as one light, driven by output
// reports without a report id (the 0 in front), 8 bytes after it.
//
// From the descriptions of its reports in the luxafor crate's documentation
// (docs.rs/luxafor, module usb_hid: ids 04d8:f372, byte 0 the report id 0,
// "Solid" = {0, 1, LED, red, green, blue, 0, 0, 0}, LED 0xFF for all six) and
// in pyluxa4's USB page (facelessuser.github.io/pyluxa4/usb: the product
// string "LUXAFOR FLAG", usage page 0xFF00, usage 1). Its Orb and Mute share
// the ids and tell themselves apart by the product string, which no
// description found gives: only the Flag's string is recognised. Its strobe
// runs a given number of times, not until told otherwise, so a blink is
// timed by the host.
#pragma once

#include "lamp/drivers/driver.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tavirel::drivers {

inline constexpr std::uint16_t kLuxaforVendorId = 0x04D8;
inline constexpr std::array<std::uint16_t, 1> kLuxaforProductIds{0xF372};
inline constexpr std::string_view kLuxaforFlagProduct = "LUXAFOR FLAG";
inline constexpr std::uint8_t kLuxaforSolid = 0x01;
inline constexpr std::uint8_t kLuxaforAllLeds = 0xFF;
inline constexpr std::size_t kLuxaforReportSize = 9;  // the report id byte 0 included

[[nodiscard]] std::vector<OutgoingReport> encodeLuxafor(const OneLightState& state);
[[nodiscard]] bool isLuxaforFlag(std::string_view product);

inline constexpr Driver kLuxaforFlag{
    .maker = "Luxafor",
    .model = "Flag",
    .family = Family::OneLight,
    .recognition = {kLuxaforVendorId, kLuxaforProductIds, HidCapabilities{0xFF00, 0x0001}},
    .lights = LightSet::OneRgb,
    .blink = BlinkBy::Host,
    .keepAlive = {},
    .reports = ReportKind::Output,
    .reportSize = kLuxaforReportSize,
    .encode = encodeLuxafor,
    .productMatches = isLuxaforFlag,
};

}  // namespace tavirel::drivers
