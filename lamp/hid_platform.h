// The HID operations lamp discovery and access need, and nothing more.
//
// Every platform (Win32 SetupAPI/HID, hidapi, the simulated bus of the tests)
// provides one adapter behind this interface. No platform type crosses it, and
// no lamp knowledge lives behind it: adapters move bytes, the core decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tavirel {

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend bool operator==(const HidAttributes&, const HidAttributes&) = default;
};

// Usage page and usage of the top-level collection.
struct HidCapabilities {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    friend bool operator==(const HidCapabilities&, const HidCapabilities&) = default;
};

// One opened HID interface. Destroying it closes the platform handle.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    [[nodiscard]] virtual std::optional<HidAttributes> attributes() = 0;
    [[nodiscard]] virtual std::optional<HidCapabilities> capabilities() = 0;

    // Report transfers, each of its report's own length. report[0] is the
    // report id, on entry for a read too; a device whose reports are not
    // numbered takes 0 there, and only the bytes after it go on the wire.
    // Return false when the platform reports a failure, or when a read
    // brings fewer bytes than the report holds.
    [[nodiscard]] virtual bool getFeature(std::span<std::uint8_t> report) = 0;
    [[nodiscard]] virtual bool setFeature(std::span<const std::uint8_t> report) = 0;
    // An output report: on the interrupt OUT endpoint, or as a SET_REPORT
    // request where the interface has none (the platform chooses).
    [[nodiscard]] virtual bool writeOutput(std::span<const std::uint8_t> report) = 0;

    // Tells this plugging-in of the interface from any other: it differs once
    // the interface was pulled out and plugged back in, or another took its
    // path, and stays the same while it stays in. The lamp cannot be asked
    // what it shows, so this is how a program learns that what it last sent
    // may no longer be lit. Its text means nothing outside the platform;
    // nullopt when the platform cannot tell.
    [[nodiscard]] virtual std::optional<std::string> plugging() const { return std::nullopt; }
};

// Why an interface did not open. Only the reasons a user can act on are told
// apart; a platform that cannot tell says Failed.
enum class OpenFailure {
    None,      // it opened
    Missing,   // nothing at that path (gone, or never there)
    NoAccess,  // there, but this user may not open it (EACCES, EPERM)
    NotHid,    // something at that path, but no HID interface
    Failed,    // any other reason (held exclusively by another program, ...)
};

struct HidOpenResult {
    std::unique_ptr<HidDevice> device;  // null unless failure is None
    OpenFailure failure = OpenFailure::Failed;
};

// What the platform's list says an interface is, read without opening it
// for writing (sysfs on Linux): lets a search recognise a lamp it may not
// open, and tells two lamps of the same kind apart. Every text is UTF-8 and
// empty when the platform gives none.
struct HidIdentity {
    HidAttributes attributes;
    HidCapabilities capabilities;
    // The device's own strings. A serial is what the device reports; two
    // devices may report the same one (or a platform may make one up), so
    // it names a device only where it is unique (lamp/lamp_record.h).
    std::string serial;
    std::string manufacturer;
    std::string product;
    // Where it is plugged in, as the platform names the place: the USB
    // device's name in sysfs on Linux ("3-1.4": bus 3, port 4 of the hub on
    // port 1), SetupAPI's location on Windows. Stays the same across a
    // re-plug into the same socket.
    std::string port;
    friend bool operator==(const HidIdentity&, const HidIdentity&) = default;
};

// A snapshot of the HID interfaces present when it was taken. Destroying it
// releases the platform's list.
class HidInterfaceList {
public:
    virtual ~HidInterfaceList() = default;

    // Device path of the interface at index; nullopt past the last one or
    // when the platform cannot go on listing (both end a search). An empty
    // path is an interface the platform listed but could not name: a search
    // skips it and goes on with the next index.
    [[nodiscard]] virtual std::optional<std::string> path(std::size_t index) = 0;

    // The ids the list holds for the interface at index; nullopt when the
    // platform lists none (then only opening it tells).
    [[nodiscard]] virtual std::optional<HidIdentity> identity(std::size_t /*index*/) { return std::nullopt; }
};

class HidPlatform {
public:
    virtual ~HidPlatform() = default;

    // nullptr when the platform cannot list interfaces at all.
    [[nodiscard]] virtual std::unique_ptr<HidInterfaceList> listInterfaces() = 0;

    // Opens for reading and writing, shared with other readers and writers;
    // when the interface cannot be opened, says why.
    [[nodiscard]] virtual HidOpenResult open(const std::string& path) = 0;
};

}  // namespace tavirel
