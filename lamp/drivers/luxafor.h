// Luxafor's USB lights: six RGB LEDs shown here as one light, driven by
// output reports without a report id (the 0 in front), 8 bytes after it.
//
// From the descriptions of its reports in the luxafor crate's documentation
// (docs.rs/luxafor, module usb_hid: ids 04d8:f372, byte 0 the report id 0,
// "Solid" = {0, 1, LED, red, green, blue, 0, 0, 0}, LED 0xFF for all six) and
// in pyluxa4's USB page (facelessuser.github.io/pyluxa4/usb: the Flag's
// product string "LUXAFOR FLAG", usage page 0xFF00, usage 1). Its strobe
// runs a given number of times, not until told otherwise, so a blink is
// timed by the host.
//
// The Orb and Mute share the ids and tell themselves apart by the product
// string, which no description found gives. The crate describes its table as
// that of "USB connected lights" on these ids, naming no model, so a second
// row takes any other Luxafor on them and drives it with the same Solid
// report to all LEDs. 04d8 is Microchip's vendor id, which many makers'
// devices carry: besides the ids and the usage, a Luxafor's product string
// must hold "LUXAFOR", as the Flag's does.
#pragma once

#include "lamp/drivers/driver.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tavirel::drivers {

inline constexpr std::uint16_t kLuxaforVendorId = 0x04D8;
inline constexpr std::array<std::uint16_t, 1> kLuxaforProductIds{0xF372};
inline constexpr std::string_view kLuxaforProduct = "LUXAFOR";  // in every Luxafor's product string
inline constexpr std::string_view kLuxaforFlagProduct = "LUXAFOR FLAG";
inline constexpr std::uint8_t kLuxaforSolid = 0x01;
inline constexpr std::uint8_t kLuxaforAllLeds = 0xFF;
inline constexpr std::size_t kLuxaforReportSize = 9;  // the report id byte 0 included

[[nodiscard]] std::vector<OutgoingReport> encodeLuxafor(const OneLightState& state);
[[nodiscard]] bool isLuxaforFlag(std::string_view product);
// A Luxafor's product string that is not the Flag's.
[[nodiscard]] bool isOtherLuxafor(std::string_view product);

consteval Driver luxaforRow(std::string_view model, bool (*productMatches)(std::string_view)) {
    return {
        .maker = "Luxafor",
        .model = model,
        .family = Family::OneLight,
        .recognition = {kLuxaforVendorId, kLuxaforProductIds, HidCapabilities{0xFF00, 0x0001}},
        .lights = LightSet::OneRgb,
        .blink = BlinkBy::Host,
        .keepAlive = {},
        .reports = ReportKind::Output,
        .reportSize = kLuxaforReportSize,
        .encode = encodeLuxafor,
        .productMatches = productMatches,
    };
}

inline constexpr Driver kLuxaforFlag = luxaforRow("Flag", isLuxaforFlag);
// Named for the models known to share the ids; the product string says which.
inline constexpr Driver kLuxaforOther = luxaforRow("Orb or Mute", isOtherLuxafor);

}  // namespace tavirel::drivers
