#include "tests/umockdev/emulations.h"

#include <iterator>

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

}  // namespace

Emulation blink1Emulation() {
    // Report ID 1, Usage 0, Report Count 7, Feature (Data, Var, Abs): the id
    // and seven bytes, as the maker's command table lays out eight.
    return {0x27B8,       0x01ED,
            0xFF00,       0x0001,
            "ThingM",     "blink(1)",
            std::nullopt, vendorCollection(0x01, {0x85, 0x01, 0x09, 0x00, 0x95, 0x07, 0xB1, 0x02})};
}

Emulation luxaforFlagEmulation() {
    // No report ids: Usage 0, Report Count 8, Output; Usage 0, Report
    // Count 8, Input.
    return {0x04D8,
            0xF372,
            0xFF00,
            0x0001,
            "Microchip Technology Inc.",
            "LUXAFOR FLAG",
            "",
            vendorCollection(0x01, {0x09, 0x00, 0x95, 0x08, 0x91, 0x02, 0x09, 0x00, 0x95, 0x08, 0x81, 0x02})};
}

}  // namespace tavirel::testbed
