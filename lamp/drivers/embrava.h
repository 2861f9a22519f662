// Embrava Blynclight, Blynclight Mini and Blynclight Plus, and the Plantronics
// Status Indicator (a Blynclight Plus of another vendor id): one RGB light
// (five LEDs together), driven by an output report without a report id (the
// 0 in front), 8 bytes after it: red, blue, green (in that order), a light
// control byte, two sound bytes and two closing bytes. The lamp flashes by
// itself.
//
// The ids and the byte order are from the busylight project's description
// of the lamp (docs/devices/embrava.md: 2c0d:0001 Blynclight, 2c0d:000a
// Mini, 2c0d:000c Plus, 0e53:2517 Blynclight, 047f:d005 Plantronics; a
// 9-byte write, byte 0 zero, then red, blue, green). That description gives
// the light control bits two ways (its C bit fields put "off" in bit 0, its
// bit numbers in bit 7) and the closing bytes as 0xFF22. No description by
// Embrava was found; the bytes follow the one description that numbers
// every bit, the answer on the Blynclight developers' forum
// (blynclight.proboards.com, thread 62 "Full details on command sequence",
// 3 Aug 2018): byte 4 bit 0 set is off, bit 1 dim, bit 2 flash, bits 3-5
// the flash speed (001 slow, 010 medium, 100 fast); bytes 5 and 6 the sound
// (zero: no music, volume 0, not muted); bytes 7 and 8 0xFF. It agrees with
// the order of the other's bit fields.
#pragma once

#include "lamp/drivers/driver.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tavirel::drivers {

inline constexpr std::uint16_t kEmbravaVendorId = 0x2C0D;
inline constexpr std::uint16_t kEmbravaOldVendorId = 0x0E53;
inline constexpr std::uint16_t kPlantronicsVendorId = 0x047F;
inline constexpr std::array<std::uint16_t, 1> kBlynclightProductIds{0x0001};
inline constexpr std::array<std::uint16_t, 1> kBlynclightOldProductIds{0x2517};
inline constexpr std::array<std::uint16_t, 1> kBlynclightMiniProductIds{0x000A};
inline constexpr std::array<std::uint16_t, 1> kBlynclightPlusProductIds{0x000C};
inline constexpr std::array<std::uint16_t, 1> kStatusIndicatorProductIds{0xD005};
inline constexpr std::size_t kBlynclightReportSize = 9;  // the report id byte 0 included

// Byte 4, the light control.
inline constexpr std::uint8_t kBlynclightOff = 0x01;
inline constexpr std::uint8_t kBlynclightFlash = 0x04;
inline constexpr std::uint8_t kBlynclightFlashMedium = 0x02 << 3;
inline constexpr std::uint8_t kBlynclightClosing = 0xFF;  // bytes 7 and 8

[[nodiscard]] std::vector<OutgoingReport> encodeBlynclight(const OneLightState& state);

// The models differ only in their names and ids.
consteval Driver blynclightRow(std::string_view maker, std::string_view model, std::uint16_t vendorId,
                               std::span<const std::uint16_t> productIds) {
    return {
        .maker = maker,
        .model = model,
        .family = Family::OneLight,
        .recognition = {vendorId, productIds, std::nullopt},
        .lights = LightSet::OneRgb,
        .blink = BlinkBy::Lamp,
        .keepAlive = {},
        .reports = ReportKind::Output,
        .reportSize = kBlynclightReportSize,
        .encode = encodeBlynclight,
    };
}

inline constexpr Driver kBlynclight =
    blynclightRow("Embrava", "Blynclight", kEmbravaVendorId, kBlynclightProductIds);
// The description names both the Blynclight and the Mini on these ids.
inline constexpr Driver kBlynclightOld =
    blynclightRow("Embrava", "Blynclight", kEmbravaOldVendorId, kBlynclightOldProductIds);
inline constexpr Driver kBlynclightMini =
    blynclightRow("Embrava", "Blynclight Mini", kEmbravaVendorId, kBlynclightMiniProductIds);
inline constexpr Driver kBlynclightPlus =
    blynclightRow("Embrava", "Blynclight Plus", kEmbravaVendorId, kBlynclightPlusProductIds);
inline constexpr Driver kStatusIndicator =
    blynclightRow("Plantronics", "Status Indicator", kPlantronicsVendorId, kStatusIndicatorProductIds);

}  // namespace tavirel::drivers
