// Other makers' lamps as the testbed plugs them in, each written from the
// description of its reports that its driver row cites (lamp/drivers/): ids,
// usage, strings, serial and a report descriptor with its reports' ids and
// lengths. What the kernel puts in HID_NAME ("Manufacturer Product") is made
// from the two strings, as Wine reads it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavirel::testbed {

struct Emulation {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::string manufacturer;
    std::string product;
    // "" for a device without one; nullopt: the testbed's own ("TBn"), for a
    // lamp whose serials no description gives the form of.
    std::optional<std::string> serial;
    std::vector<std::uint8_t> descriptor;
    // A lamp that goes dark by itself: this long after the last valid
    // output report it stops, and the log says so.
    std::optional<std::chrono::milliseconds> darkAfter;
    // Which output reports it takes as valid (the report id byte first);
    // null: every one. What it does not take it ignores.
    bool (*valid)(std::span<const std::uint8_t> report) = nullptr;
    // Whether a valid report lights it (null: every one does).
    bool (*lights)(std::span<const std::uint8_t> report) = nullptr;
};

// ThingM blink(1): feature report 1 of 8 bytes, the id included.
[[nodiscard]] Emulation blink1Emulation();
// Luxafor Flag: an unnumbered output report of 8 bytes (and an input report
// of 8 for its answers), usage page 0xFF00, usage 1, no serial.
[[nodiscard]] Emulation luxaforFlagEmulation();
// Another Luxafor on the Flag's ids (the Orb and Mute's strings are not
// published): the Flag's emulation with the product string "LUXAFOR ORB".
[[nodiscard]] Emulation luxaforOrbEmulation();
// Kuando Busylight Omega: an unnumbered output report of 64 bytes whose last
// two are the sum of the 62 before them, high byte first; dark 15 s after
// the last valid one (darkAfter may be shortened for a test).
[[nodiscard]] Emulation busylightOmegaEmulation();
// Embrava Blynclight: an unnumbered output report of 8 bytes. Its
// description gives no strings and no serial: the maker's and model's names
// stand in for the strings (no row reads them), the testbed's serial for its.
[[nodiscard]] Emulation blynclightEmulation();
// Plantronics Status Indicator: the same lamp on Plantronics' ids.
[[nodiscard]] Emulation statusIndicatorEmulation();
// Agile Innovative BlinkStick: feature reports 1 (red, green, blue), 4 (the
// mode), 5 (one LED by index), and 6-9 (8, 16, 32, 64 LEDs after a channel
// byte); the strings "Agile Innovative Ltd", "BlinkStick" as a user's
// listing on the maker's forum shows them. serial: "BS000563-1.1" the first
// BlinkStick, "BS008173-3.0" a multi-LED one, as their documentation gives
// them.
[[nodiscard]] Emulation blinkStickEmulation(std::string serial);

}  // namespace tavirel::testbed
