// Every lamp the programs drive, one row per model, our own lamp first. A
// search walks the HID interfaces and takes each that some row recognises;
// the udev rule and the documentation are written from the same rows.
#pragma once

#include "lamp/drivers/driver.h"
#include "lamp/drivers/signal_lamp.h"

#include <array>

namespace tavirel::drivers {

inline constexpr std::array<const Driver*, 1> kDrivers{&kSignalLamp};

// The row of the lamp these ids and usage belong to; nullptr for any other
// interface. Checked in order: vendor id, product id, then usage page and
// usage where the row fixes them.
[[nodiscard]] const Driver* recognise(const HidIdentity& identity);

// The same on an opened interface, reading only what the check needs: its
// capabilities only once its ids belong to a row (most interfaces are no
// lamp's, and on Windows their capabilities cost a parse of the report
// descriptor each). nullptr when what it needs cannot be read.
[[nodiscard]] const Driver* recognise(HidDevice& device);

}  // namespace tavirel::drivers
