// Kuando Busylight Alpha and Omega: one RGB light, driven by a 64-byte output
// report without a report id (the 0 in front), a program of up to seven
// steps the lamp runs by itself, flashing included. It stops the program and
// goes dark when no report came for a while, so a program that keeps it lit
// must send it a report again and again.
//
// From the maker's HID communication protocol document for the Busylight and
// Kuando Box (Busylight API rev. 2.2, 22 May 2015: the ids 27bb:3bca
// Alpha, 27bb:3bcd Omega; seven 8-byte steps then 8 bytes of additional
// data; a step is {command, repeat, red, green, blue, on time, off time,
// ringtone}, the intensities 0-100 % and the times in tenths of a second;
// command 0b00010aaa jumps to step aaa, 0b1000xxxx is a keep-alive with a
// timeout of xxxx seconds; a ringtone byte whose top bit is clear leaves the
// sound alone), and for the last bytes from the description of its report
// in the busylight project's docs/devices/kuando.md: bytes 59-61 0xFF, bytes
// 62-63 the sum of bytes 0-61, high byte first.
#pragma once

#include "lamp/drivers/driver.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavirel::drivers {

inline constexpr std::uint16_t kKuandoVendorId = 0x27BB;
inline constexpr std::array<std::uint16_t, 1> kBusylightAlphaProductIds{0x3BCA};
inline constexpr std::array<std::uint16_t, 1> kBusylightOmegaProductIds{0x3BCD};
inline constexpr std::size_t kKuandoReportSize = 65;  // the report id byte 0 and 64 bytes
inline constexpr std::uint8_t kKuandoJumpToStep = 0x10;
inline constexpr std::uint8_t kKuandoMaxIntensity = 100;
// The longest keep-alive timeout a report can set (four bits of seconds):
// the lamp goes dark about this long after the last report.
inline constexpr std::chrono::seconds kKuandoTimeout{15};

[[nodiscard]] std::vector<OutgoingReport> encodeBusylight(const OneLightState& state);

// Alpha and Omega differ only in their name and product id.
consteval Driver busylightRow(std::string_view model, std::span<const std::uint16_t> productIds) {
    return {
        .maker = "Kuando",
        .model = model,
        .family = Family::OneLight,
        .recognition = {kKuandoVendorId, productIds, std::nullopt},
        .lights = LightSet::OneRgb,
        .blink = BlinkBy::Lamp,
        .keepAlive = kKuandoTimeout,
        .reports = ReportKind::Output,
        .reportSize = kKuandoReportSize,
        .encode = encodeBusylight,
    };
}

inline constexpr Driver kBusylightAlpha = busylightRow("Busylight Alpha", kBusylightAlphaProductIds);
inline constexpr Driver kBusylightOmega = busylightRow("Busylight Omega", kBusylightOmegaProductIds);

}  // namespace tavirel::drivers
