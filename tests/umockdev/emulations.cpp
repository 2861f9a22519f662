#include "tests/umockdev/emulations.h"

#include <iterator>
#include <utility>

namespace tavirel::testbed {

namespace {

// A vendor-defined top-level collection around the given main items.
std::vector<std::uint8_t> vendorCollection(std::uint8_t usage, const std::vector<std::uint8_t>& items) {
    // clang-format off
    const std::uint8_t head[] = {
        0x06, 0x00, 0xFF,                           // Usage Page (vendor-defined 0xFF00)
        0x09, usage,                                // Usage
        0xA1, 0x01,                                 // Collection (Application)
        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};  // Logical 0..255, Report Size (8)
    // clang-format on
    std::vector<std::uint8_t> d(std::begin(head), std::end(head));
    for (const std::uint8_t item : items) d.push_back(item);
    d.push_back(0xC0);  // End Collection
    return d;
}

// The sum of the 62 bytes after the report id, in the last two, high first.
bool busylightChecksumHolds(std::span<const std::uint8_t> report) {
    if (report.size() != 65) return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i <= 62; ++i) sum += report[i];
    return report[63] == ((sum >> 8) & 0xFF) && report[64] == (sum & 0xFF);
}

// Step 0's red, green and blue (bytes 2-4 of the step) not all zero.
bool busylightStepZeroLit(std::span<const std::uint8_t> report) {
    return report[3] != 0 || report[4] != 0 || report[5] != 0;
}

Emulation emulation(std::uint16_t vendorId, std::uint16_t productId, std::string manufacturer,
                    std::string product, std::optional<std::string> serial, std::vector<std::uint8_t> items) {
    Emulation e;
    e.vendorId = vendorId;
    e.productId = productId;
    e.usagePage = 0xFF00;
    e.usage = 0x0001;
    e.manufacturer = std::move(manufacturer);
    e.product = std::move(product);
    e.serial = std::move(serial);
    e.descriptor = vendorCollection(0x01, items);
    return e;
}

}  // namespace

Emulation blink1Emulation() {
    // Report ID 1, Usage 0, Report Count 7, Feature (Data, Var, Abs): the id
    // and seven bytes, as the maker's command table lays out eight.
    return emulation(0x27B8, 0x01ED, "ThingM", "blink(1)", std::nullopt,
                     {0x85, 0x01, 0x09, 0x00, 0x95, 0x07, 0xB1, 0x02});
}

Emulation luxaforFlagEmulation() {
    // No report ids: Usage 0, Report Count 8, Output; the same, Input.
    return emulation(0x04D8, 0xF372, "Microchip Technology Inc.", "LUXAFOR FLAG", "",
                     {0x09, 0x00, 0x95, 0x08, 0x91, 0x02, 0x09, 0x00, 0x95, 0x08, 0x81, 0x02});
}

Emulation luxaforOrbEmulation() {
    Emulation orb = luxaforFlagEmulation();
    orb.product = "LUXAFOR ORB";
    return orb;
}

Emulation busylightOmegaEmulation() {
    // No report ids: Usage 0, Report Count 64, Output; the same, Input.
    Emulation omega = emulation(0x27BB, 0x3BCD, "Kuando", "Busylight Omega", std::nullopt,
                                {0x09, 0x00, 0x95, 0x40, 0x91, 0x02, 0x09, 0x00, 0x95, 0x40, 0x81, 0x02});
    omega.darkAfter = std::chrono::seconds(15);
    omega.valid = busylightChecksumHolds;
    omega.lights = busylightStepZeroLit;
    return omega;
}

Emulation blynclightEmulation() {
    // No report ids: Usage 0, Report Count 8, Output.
    return emulation(0x2C0D, 0x0001, "Embrava", "Blynclight", std::nullopt,
                     {0x09, 0x00, 0x95, 0x08, 0x91, 0x02});
}

Emulation statusIndicatorEmulation() {
    Emulation plantronics = blynclightEmulation();
    plantronics.vendorId = 0x047F;
    plantronics.productId = 0xD005;
    plantronics.manufacturer = "Plantronics";
    plantronics.product = "Status Indicator";
    return plantronics;
}

Emulation blinkStickEmulation(std::string serial) {
    // Each report: Report ID n, Usage 0, Report Count (its bytes after the
    // id: the channel and three per LED for 6-9), Feature (Data, Var, Abs).
    std::vector<std::uint8_t> items;
    const std::pair<std::uint8_t, std::uint8_t> reports[] = {
        {1, 3}, {4, 1}, {5, 5}, {6, 1 + 3 * 8}, {7, 1 + 3 * 16}, {8, 1 + 3 * 32}, {9, 1 + 3 * 64}};
    for (const auto& [id, count] : reports) {
        for (const std::uint8_t item : {std::uint8_t{0x85}, id, std::uint8_t{0x09}, std::uint8_t{0x00},
                                        std::uint8_t{0x95}, count, std::uint8_t{0xB1}, std::uint8_t{0x02}})
            items.push_back(item);
    }
    return emulation(0x20A0, 0x41E5, "Agile Innovative Ltd", "BlinkStick", std::move(serial),
                     std::move(items));
}

}  // namespace tavirel::testbed
