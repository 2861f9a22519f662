// What a lamp is, as its maker built it: how to recognise it among the HID
// interfaces, which lights it has, whether it blinks by itself or must be
// blinked by the host, whether it must be told again and again to stay lit,
// and which reports carry it. One row per model, one file per maker family;
// the table of every row is driver_table.h. Data only: a row says nothing
// about a platform.
#pragma once

#include "lamp/hid_platform.h"
#include "lamp/operations.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::drivers {

// The lights a lamp shows the command words on.
enum class LightSet {
    ThreeLeds,  // a green, a red and a yellow LED, each on, off or flashing by itself
    OneRgb,     // one light of any colour: one colour at a time
};

// Who makes a light flash.
enum class BlinkBy {
    Lamp,  // the lamp, told once
    Host,  // the host, by switching it on and off in turn
};

// Which HID reports carry the lamp's commands.
enum class ReportKind { Feature, Output };

// How a row knows its lamp. Vendor and product ids first; where the maker
// gives its interface a usage, that too; where several models share the ids,
// a test on the strings the interface reports.
struct Recognition {
    std::uint16_t vendorId = 0;
    std::span<const std::uint16_t> productIds;
    std::optional<HidCapabilities> usage;  // the top-level collection's, when the maker fixes it
};

enum class Family {
    SignalLamp,  // lamp/lamp_protocol.h: packets per operation, the lamp keeps each LED's state
    OneLight,    // a whole state per report: the driver's encode
};

// What a lamp with one light of any colour is to show: a colour, steady or
// flashing, or nothing.
struct OneLightState {
    std::optional<Colour> colour;  // none: dark
    bool blink = false;

    friend bool operator==(const OneLightState&, const OneLightState&) = default;
};

// One report to send, its report id byte first.
struct OutgoingReport {
    ReportKind kind = ReportKind::Feature;
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const OutgoingReport&, const OutgoingReport&) = default;
};

// The reports that make a one-light lamp show a state, in the order they go.
using EncodeOneLight = std::vector<OutgoingReport> (*)(const OneLightState& state);

struct Driver {
    std::string_view maker;
    std::string_view model;
    Family family;  // which protocol file turns a target into reports
    Recognition recognition;
    LightSet lights;
    BlinkBy blink;
    // How long the lamp stays lit after its last report: a program that
    // keeps it lit sends one again within this time. Zero: it stays lit by
    // itself.
    std::chrono::milliseconds keepAlive{0};
    ReportKind reports;
    std::size_t reportSize;  // the report id byte included
    // Family::OneLight: the driver proper. Null for our own lamp, whose
    // protocol works per operation.
    EncodeOneLight encode = nullptr;
    // Where several models share the ids: true when the product string the
    // interface reports is this row's (any case, anywhere in the string, so
    // that "Maker Product" as Wine reports it matches too). Null: the ids
    // say enough.
    bool (*productMatches)(std::string_view product) = nullptr;
    // The same for models told apart by their serial (BlinkStick's variants:
    // its suffix). Null: the serial says nothing of the model.
    bool (*serialMatches)(std::string_view serial) = nullptr;
};

// The strings a row may need to tell models apart that share their ids.
struct DeviceStrings {
    std::string product;
    std::string serial;
};

// The ids part of a row's test: vendor, then product.
[[nodiscard]] bool hasIds(const Driver& driver, const HidAttributes& attributes);

}  // namespace tavirel::drivers
