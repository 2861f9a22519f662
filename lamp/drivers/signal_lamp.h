// Our own signal lamp: three LEDs, flashing in the lamp, 16-byte feature
// reports (lamp/lamp_protocol.h is its protocol).
#pragma once

#include "lamp/drivers/driver.h"
#include "lamp/lamp_protocol.h"
#include "lamp/maker.h"

#include <array>

namespace tavirel {

inline constexpr std::uint16_t kLampVendorId = 0x0FC5;
inline constexpr std::array<std::uint16_t, 2> kLampProductIds{0xB080, 0xA080};
inline constexpr std::uint16_t kLampUsagePage = 0xFF00;  // vendor-defined
inline constexpr std::uint16_t kLampUsage = 0x0000;

}  // namespace tavirel

namespace tavirel::drivers {

inline constexpr Driver kSignalLamp{
    .maker = MAKER_NAME,
    .model = "USB signal lamp",
    .family = Family::SignalLamp,
    .recognition = {kLampVendorId, kLampProductIds, HidCapabilities{kLampUsagePage, kLampUsage}},
    .lights = LightSet::ThreeLeds,
    .blink = BlinkBy::Lamp,
    .keepAlive = {},
    .reports = ReportKind::Feature,
    .reportSize = kReportSize,
};

}  // namespace tavirel::drivers
