// The lamps attached, one record each: what a user picks a lamp by (its
// index, serial, port or path) and the id a program names it by in its
// topics, object paths and configuration.
//
// Records come from one listing of the bus and open nothing: the interface a
// record names is still checked to be a lamp when a command opens it
// (LampDevice), so a record is where to look, not a promise that a lamp is
// there.
#pragma once

#include "lamp/drivers/driver.h"
#include "lamp/hid_platform.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavirel {

// Which fact a record's id is.
enum class LampIdKind { Serial, Port, Path };

struct LampRecord {
    // Place among the lamps attached, in enumeration order, from 0;
    // kUnlisted for a path given by hand that the bus did not list (a udev
    // symlink, say).
    static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);
    std::size_t index = kUnlisted;
    // The row that recognised it, and its maker's and model's names; null
    // and empty for an unlisted path.
    const drivers::Driver* driver = nullptr;
    std::string maker;
    std::string model;
    std::string serial;  // empty when the device has none
    std::string port;    // empty when the platform names no place
    std::string path;
    // The serial where the lamp has one that no other lamp attached shares,
    // else its port where that is unique, else its path: the same lamp
    // keeps it across a re-plug (a path may not, which is why it comes last).
    std::string id;
    LampIdKind idKind = LampIdKind::Path;
    // What the list said of the interface (empty strings, zero ids for an
    // unlisted path).
    HidIdentity identity;

    [[nodiscard]] bool listed() const { return index != kUnlisted; }
};

// The selector that names exactly this record among those attached:
// "serial:S", "port:P" or the path, as its id is.
[[nodiscard]] std::string selectorOf(const LampRecord& record);

// How a person tells this lamp from the others: its maker and model, then its
// serial, else its port, else its path, as its id is ("Varnor Signal Lamp
// TB1", "Varnor Signal Lamp at port 1-3"); the device's strings made safe to
// show.
[[nodiscard]] std::string readableName(const LampRecord& record);

// The lamps the list names (those a row of the driver table recognises), in
// its order, each with its id. An interface the list gives no ids for is
// opened to read them, as a search would; one that cannot be opened then is
// left out. Opens nothing else.
[[nodiscard]] std::vector<LampRecord> lampRecords(HidPlatform& platform);
[[nodiscard]] std::vector<LampRecord> lampRecords(HidPlatform& platform, HidInterfaceList& interfaces);

// A record for a path the list did not name, to be tried by opening it.
[[nodiscard]] LampRecord unlistedRecord(std::string path);

// Gives every record its id, by the rule above, among these records.
void assignIds(std::vector<LampRecord>& records);

}  // namespace tavirel
