// Finding the lamp among the present HID interfaces, and talking to it.
//
// No lamp stays open between commands: every command searches afresh, so a
// lamp may be plugged in, pulled out or swapped while the program runs.
#pragma once

#include "lamp/drivers/driver_table.h"
#include "lamp/hid_platform.h"
#include "lamp/lamp_protocol.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tavirel {

// An interface a search tried and could not use: failure says why it did not
// open, or is None when it opened but is no lamp.
struct SearchMiss {
    std::string path;
    OpenFailure failure = OpenFailure::None;
};

class LampDevice {
public:
    explicit LampDevice(HidPlatform& platform) : platform_(platform) {}

    // Only lamps of this row count as lamps from now on (a program that must
    // drive its maker's lamp alone); nullptr: every row's.
    void acceptOnly(const drivers::Driver* row) { only_ = row; }

    // True when a lamp was found and is now open, false when there is none. A lamp
    // is an interface a row of the driver table recognises; the first in the
    // platform's enumeration order wins. A lamp that is
    // listed but that this user may not open is remembered (deniedLamp).
    [[nodiscard]] bool findLamp();

    // After a search or openLampAt that found no lamp: the first listed lamp that could not
    // be opened for want of permission, if any.
    [[nodiscard]] const std::optional<std::string>& deniedLamp() const { return deniedLamp_; }
    // After a search that found no lamp: the last interface it tried, if any.
    [[nodiscard]] const std::optional<SearchMiss>& lastMiss() const { return lastMiss_; }

    // Opens the interface at path, but only if it is a lamp. False leaves no
    // lamp open.
    [[nodiscard]] bool openLampAt(const std::string& path);

    // Reads report 104 into info(). The first two bytes are cleared first, so
    // a failed read gives layout word 0 while bytes 2-15 keep the last reply.
    // Only our own lamp is asked; another maker's lamp reads as failed.
    bool readLampInfo();

    // Writes one packet as a 16-byte report. False when no lamp is open or
    // the platform reports a failure.
    [[nodiscard]] bool sendPacket(const LampPacket& packet);
    // Writes one report of another maker's lamp, as its kind says.
    [[nodiscard]] bool send(const drivers::OutgoingReport& report);

    // Closes the lamp if one is open; harmless when none is.
    void closeLamp();

    // Vendor and product of the open lamp; nullopt when none is open.
    [[nodiscard]] std::optional<HidAttributes> attributes();

    [[nodiscard]] bool isOpen() const { return handle_ != nullptr; }
    // The row that recognised the open lamp; nullptr when none is open.
    [[nodiscard]] const drivers::Driver* driver() const { return driver_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Which plugging-in of the open lamp (HidDevice::plugging).
    [[nodiscard]] const std::optional<std::string>& plugging() const { return plugging_; }
    [[nodiscard]] const LampInfo& info() const { return info_; }
    [[nodiscard]] std::uint16_t layout() const { return layoutWord(info_); }

private:
    // One candidate of a search; list (when there is one) holds it at index
    // and tells its ids for deniedLamp.
    bool tryLampAt(const std::string& path, HidInterfaceList* list, std::size_t index);

    HidPlatform& platform_;
    std::unique_ptr<HidDevice> handle_;  // null between commands
    const drivers::Driver* driver_ = nullptr;
    const drivers::Driver* only_ = nullptr;
    std::string path_;  // of the open lamp
    std::optional<std::string> plugging_;
    std::optional<std::string> deniedLamp_;
    std::optional<SearchMiss> lastMiss_;
    Report inReport_{};
    Report outReport_{};
    LampInfo info_{};
};

// Paths of every present interface that is a lamp, in enumeration order.
[[nodiscard]] std::vector<std::string> listLamps(HidPlatform& platform);

}  // namespace tavirel
