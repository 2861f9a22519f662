// Agile Innovative BlinkStick: RGB LEDs shown here as one light, driven by
// feature reports whose first byte is the report id. It has no flashing of
// its own, so a blink is timed by the host.
//
// From the busylight project's description of its reports
// (docs/devices/agile_innovative.md: ids 20a0:41e5; report 1 {1, red,
// green, blue} sets the first LED; report 6 {6, channel, eight LEDs} sets
// eight at once, each LED green, red, blue in that order, channel 0; all
// zero is dark; no blink command) and NotifierLight's "Device control bytes
// reference" (notifierlight.blogspot.com/p/device-control-byte-reference.html:
// the BlinkStick's {0x01, R, G, B} goes by SetFeature, where the lamps that
// take output reports are marked "Use Write"). Every variant has these ids;
// the serial tells them: "BSnnnnnn-1.x" is the first BlinkStick, one LED
// (the serial's form as the blink_stick gem's documentation gives it,
// "BS000563-1.1"), "BSnnnnnn-3.x" the multi-LED ones (a Nano's,
// "BS008173-3.0", in the documentation of yesnault/blinkstick). Report 6 is
// the one frame the description gives for them; a Nano, with two LEDs, is
// taken to show the first two of its eight. The Pro ("-2.x"), whose LEDs
// depend on what is wired to it, is not recognised.
#pragma once

#include "lamp/drivers/driver.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tavirel::drivers {

inline constexpr std::uint16_t kAgileVendorId = 0x20A0;
inline constexpr std::array<std::uint16_t, 1> kBlinkStickProductIds{0x41E5};
inline constexpr std::uint8_t kBlinkStickOneLedReport = 1;
inline constexpr std::uint8_t kBlinkStickEightLedReport = 6;
inline constexpr std::size_t kBlinkStickEightLeds = 8;
inline constexpr std::size_t kBlinkStickOneLedSize = 4;  // the report id, red, green, blue
// The report id, the channel, then green, red, blue for each LED.
inline constexpr std::size_t kBlinkStickEightLedSize = 2 + 3 * kBlinkStickEightLeds;

[[nodiscard]] std::vector<OutgoingReport> encodeBlinkStickOneLed(const OneLightState& state);
[[nodiscard]] std::vector<OutgoingReport> encodeBlinkStickEightLeds(const OneLightState& state);
// The serial's suffix: "-1.x", "-3.x".
[[nodiscard]] bool isFirstBlinkStick(std::string_view serial);
[[nodiscard]] bool isMultiLedBlinkStick(std::string_view serial);

consteval Driver blinkStickRow(std::string_view model, std::size_t reportSize, EncodeOneLight encode,
                               bool (*serialMatches)(std::string_view)) {
    return {
        .maker = "Agile Innovative",
        .model = model,
        .family = Family::OneLight,
        .recognition = {kAgileVendorId, kBlinkStickProductIds, std::nullopt},
        .lights = LightSet::OneRgb,
        .blink = BlinkBy::Host,
        .keepAlive = {},
        .reports = ReportKind::Feature,
        .reportSize = reportSize,
        .encode = encode,
        .serialMatches = serialMatches,
    };
}

inline constexpr Driver kBlinkStick =
    blinkStickRow("BlinkStick", kBlinkStickOneLedSize, encodeBlinkStickOneLed, isFirstBlinkStick);
inline constexpr Driver kBlinkStickMultiLed = blinkStickRow(
    "BlinkStick Square/Strip/Nano", kBlinkStickEightLedSize, encodeBlinkStickEightLeds, isMultiLedBlinkStick);

}  // namespace tavirel::drivers
