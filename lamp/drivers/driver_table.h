// Every lamp the programs drive, one row per model, our own lamp first. A
// search walks the HID interfaces and takes each that some row recognises;
// the udev rule and the documentation are written from the same rows.
#pragma once

#include "lamp/drivers/agile.h"
#include "lamp/drivers/driver.h"
#include "lamp/drivers/embrava.h"
#include "lamp/drivers/kuando.h"
#include "lamp/drivers/luxafor.h"
#include "lamp/drivers/signal_lamp.h"
#include "lamp/drivers/thingm.h"

#include <array>
#include <functional>
#include <string>

namespace tavirel::drivers {

inline constexpr std::array<const Driver*, 13> kDrivers{
    &kSignalLamp,      &kBlink1,     &kLuxaforFlag,       &kLuxaforOther,   &kBusylightAlpha,
    &kBusylightOmega,  &kBlynclight, &kBlynclightOld,     &kBlynclightMini, &kBlynclightPlus,
    &kStatusIndicator, &kBlinkStick, &kBlinkStickMultiLed};

// The row of the lamp these ids and usage belong to; nullptr for any other
// interface. Checked in order: vendor id, product id, usage page and usage
// where the row fixes them, the product string where the row needs it (an
// empty one matches no such row).
[[nodiscard]] const Driver* recognise(const HidIdentity& identity);

// The same on an opened interface, reading only what the check needs: its
// capabilities only once its ids belong to a row (most interfaces are no
// lamp's, and on Windows their capabilities cost a parse of the report
// descriptor each). The product and serial strings come from strings, asked
// only when a row whose ids match needs them (the platform's list may read
// them on request). nullptr when what it needs cannot be read.
using StringsOf = std::function<DeviceStrings()>;
[[nodiscard]] const Driver* recognise(HidDevice& device, const StringsOf& strings = {});

}  // namespace tavirel::drivers
