// An emulated HID bus for running the real hidapi, and real programs built on
// it, without hardware: umockdev fakes sysfs and the hidraw device nodes, and
// the ioctls on those nodes are answered by the simulated devices of the core's
// SimulatedBus, which keep the LED state and record every report written.
//
// The process that holds a LampTestbed must run under umockdev's preload
// library (call runUnderPreload first thing in main). Child processes inherit
// the preload and the testbed, and their ioctls are answered by this process,
// so a real program can be run as a child and checked afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "hid/sim/simulated_bus.h"
#include "lamp/lamp_device.h"
#include "tests/umockdev/child_process.h"
#include "tests/umockdev/emulations.h"

namespace tavirel::testbed {

// CTest's skip code (SKIP_RETURN_CODE): umockdev cannot run here.
inline constexpr int kSkipExitCode = 77;

// Re-executes the program under umockdev's preload library unless it already
// runs under it. Returns only in the preloaded process.
void runUnderPreload(char** argv);

// What a device node opens while its device is plugged in. hidapi finds a
// device's sysfs entry from the number of the opened node, so for it each node
// is a distinct harmless character device. Wine's HID bus instead polls every
// open node for input reports, which an always-readable device would make spin:
// for it each node is the idle end of a pseudo-terminal.
enum class NodeBacking { CharDevice, IdlePty };

class LampTestbed {
public:
    // Exits the process with kSkipExitCode when umockdev's preload is not
    // active, since nothing can be emulated then.
    explicit LampTestbed(NodeBacking backing = NodeBacking::CharDevice);
    ~LampTestbed();
    LampTestbed(const LampTestbed&) = delete;
    LampTestbed& operator=(const LampTestbed&) = delete;

    // Where a device is plugged in and the serial it reports. By default the
    // n-th device plugged (from 1) is "1-n" on bus 1 with serial "TBn".
    struct UsbPlace {
        std::optional<std::string> serial;  // "" for a device without one
        std::string port;                   // "BUS-DEVPATH", as "3-1.4"
    };

    // Plug a device in; enumeration order is that of the ports as sysfs
    // sorts them, so the order of plugging on the default ports. Each
    // returns the device node ("/dev/hidraw0", ...), which is also the path of
    // its SimDevice. At most kMaxDevices: each fake node needs a distinct
    // character device, because umockdev does not intercept fstat.
    static constexpr std::size_t kMaxDevices = 8;
    std::string addLamp(std::uint16_t layout = 0, std::uint16_t productId = 0xB080, UsbPlace place = {});
    std::string addDevice(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t usagePage,
                          std::uint16_t usage, UsbPlace place = {});
    // Another maker's lamp (tests/umockdev/emulations.h): its strings,
    // serial and report descriptor; it takes every report written to it,
    // output reports included, and keeps them in order.
    std::string addEmulation(const Emulation& emulation, UsbPlace place = {});

    // A camera at /dev/video0, for the tray's on-air watch, which only looks
    // at who holds a camera's node open: a video4linux device whose node is
    // an empty file. Returns where that file really is, so that a test can
    // hold it open as a program using the camera would, without the preload.
    std::string addCamera();

    // Every open of the node fails from now on (held by another program).
    void refuseOpens(const std::string& node);

    // The node opens for root only, as a hidraw node does before the udev
    // rule: the same device behind a mode 0600 node owned by root. The
    // testbed's sysfs is made readable to every user, so a program run as
    // another user (setpriv) still finds the lamp and is denied its node.
    void openOnlyForRoot(const std::string& node);
    // Then the node opens for the group gid too (root's, mode 0660), as the
    // udev rule's group line makes it: the node is made again and a "change"
    // uevent said, so a program that watches hears of it.
    void openToGroup(const std::string& node, gid_t gid);

    // Pulls the device out: it leaves the enumeration, its node cannot be
    // opened, transfers on handles still open fail, and a "remove" uevent
    // tells programs that watch udev. replug puts it back at its old place in
    // the order, with its state kept, and sends "add".
    void unplug(const std::string& node);
    void replug(const std::string& node);
    // A lamp unplugged before comes back as a real one does after a knocked
    // cable: its old device leaves sysfs and its node goes, and the same lamp
    // (its serial, its port, its layout), dark, is plugged in at the next
    // node. Returns that node.
    std::string plugBackAnew(const std::string& node);

    // Runs f on the SimDevice behind node (to set faults or read what it
    // received) while the ioctl handler cannot touch it.
    template <class F>
    auto withDevice(const std::string& node, F&& f) {
        std::lock_guard lock(mutex_);
        return f(device(node));
    }

    // Called for every report a device accepts, on umockdev's worker thread
    // with the devices locked: lets a test outside the process follow the
    // lamp as it goes.
    void onReport(std::function<void(const sim::SimDevice&, const sim::ReceivedReport&)> hook);

    // Appends every report transfer that reaches a node, as the program sent
    // it, to DIRECTORY/hidrawN.log, one line each, in the order they came:
    //   set LENGTH: B0 B1 ... (every byte of a feature report, decimal) ok|refused
    //   get LENGTH: ID ok|refused
    //   out LENGTH: B0 B1 ... (an output report written to the node, report id byte first) ok|refused|ignored
    //   dark at SECONDS (an emulated lamp that went dark by itself, Emulation::darkAfter)
    // A program's true wire length shows here even when it is not 16. With
    // LogStamps::Monotonic each line ends " at SECONDS.MICROSECONDS" of
    // CLOCK_MONOTONIC, taken as the device answered.
    enum class LogStamps { None, Monotonic };
    void logTransfersTo(std::string directory, LogStamps stamps = LogStamps::None);

    // A copy of the device's state, safe to inspect at leisure.
    [[nodiscard]] sim::SimDevice snapshot(const std::string& node);
    // Times a program opened the node (hidapi asks the descriptor size on
    // every open).
    [[nodiscard]] int opens(const std::string& node);
    [[nodiscard]] std::vector<std::string> nodes() const;

    struct Node;

private:
    friend struct IoctlAnswers;
    sim::SimDevice& device(const std::string& node);
    Node& entry(const std::string& node);
    void pointNode(Node& entry);
    std::string plug(sim::SimDevice& device, UsbPlace place, const Emulation* emulation = nullptr);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::mutex mutex_;  // between the tests and umockdev's worker thread
};

}  // namespace tavirel::testbed
