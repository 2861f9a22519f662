// A HID bus in memory, with simulated lamps and other devices on it, that can
// fail at every platform operation on demand. It serves the core's tests,
// the benchmarks and the test builds of the tray programs.
#pragma once

#include "lamp/hid_platform.h"
#include "lamp/lamp_protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavirel::sim {

struct ReceivedReport {
    Report bytes{};
    std::size_t length = 0;

    [[nodiscard]] LampPacket packet() const { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }
};

// One interface on the bus. With acceptsReports it is a lamp's control
// interface: it keeps the state of each LED and records every write.
class SimDevice {
public:
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // What the bus's list tells of it besides its ids (HidIdentity).
    std::string serial;
    std::string manufacturer;
    std::string product;
    std::string port;
    bool acceptsReports = false;

    // The lamp's wiring, and the info reply it gives (its first two bytes are
    // the layout word).
    LampInfo infoReply{};

    // Faults on demand.
    bool openFails = false;     // e.g. held by another program without sharing
    bool accessDenied = false;  // this user may not open it (no udev rule yet)
    bool attributesFail = false;
    bool capabilitiesFail = false;
    bool infoReadFails = false;
    // Bytes of the info reply a read through the kernel (the umockdev
    // testbed) gets, report id included; fewer than kReportSize is a short
    // reply.
    std::size_t infoReplyBytes = kReportSize;
    bool writesFail = false;
    std::optional<std::size_t> unplugAfterReports;  // pulled out right after the n-th write (of either kind)
    std::optional<std::size_t> failWriteAttempt;    // only the n-th write (from 1) fails, as on a
                                                    // transient bus error; later ones go through
    std::size_t writeAttempts = 0;

    // LED state in the lamp's own bits (see ledMasks of its layout word).
    std::uint8_t litBits = 0;
    std::uint8_t flashingBits = 0;
    std::vector<ReceivedReport> reports;             // feature reports written, in order
    std::vector<std::vector<std::uint8_t>> outputs;  // output reports, report id byte first
    bool present = true;
    // Counts its pluggings-in: replug makes a new one, as a real device
    // pulled out and plugged back in is a new device to the system.
    unsigned plugging = 1;

    [[nodiscard]] std::uint16_t layout() const { return layoutWord(infoReply); }
    [[nodiscard]] bool lit(Colour colour) const { return litBits & ledMasks(layout()).of(colour); }
    [[nodiscard]] bool flashing(Colour colour) const { return flashingBits & ledMasks(layout()).of(colour); }
    [[nodiscard]] std::vector<LampPacket> packets() const;
};

// Handles and lists it hands out must not outlive it.
class SimulatedBus : public HidPlatform {
public:
    SimulatedBus();
    ~SimulatedBus() override;

    // Plugs a lamp (or another device) in at the end of the enumeration order,
    // or at position. The reference stays valid for the bus's lifetime.
    SimDevice& addLamp(std::string path, std::uint16_t layout = 0, std::uint16_t productId = 0xB080);
    SimDevice& addDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId,
                         std::uint16_t usagePage, std::uint16_t usage);
    SimDevice& plug(SimDevice device, std::optional<std::size_t> position = std::nullopt);

    // Pulls a device out: it leaves the enumeration and its open handles fail.
    void unplug(const std::string& path);
    // Plugs a pulled device back in at its old place in the order, as a new
    // plugging-in (HidDevice::plugging), its LEDs as they were.
    void replug(const std::string& path);

    [[nodiscard]] SimDevice* find(const std::string& path);

    // Enumeration faults: the listing itself fails, listing stops at this
    // index, or only the interface at that index cannot be named (as when
    // fetching its device path fails) while later ones can.
    bool listingFails = false;
    std::optional<std::size_t> enumerationFailsAt;
    std::optional<std::size_t> unnamedAt;

    // Handles opened and not yet closed, across all devices.
    [[nodiscard]] int openHandles() const;
    [[nodiscard]] int totalOpens() const;
    [[nodiscard]] int openLists() const;

    // Called for every report a device accepts (after its state changed).
    std::function<void(const SimDevice&, const ReceivedReport&)> onReport;

    std::unique_ptr<HidInterfaceList> listInterfaces() override;
    HidOpenResult open(const std::string& path) override;

    struct Counters;

private:
    std::vector<std::unique_ptr<SimDevice>> devices_;  // in enumeration order
    std::unordered_map<std::string, SimDevice*> byPath_;
    std::unique_ptr<Counters> counters_;
};

}  // namespace tavirel::sim
