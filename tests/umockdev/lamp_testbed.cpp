#include "tests/umockdev/lamp_testbed.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <thread>

namespace tavirel::testbed {

namespace {

constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";
constexpr const char* kReexecMarker = "TAVIREL_TESTBED_REEXEC";

// hidapi learns a device's number from fstat on the opened node and looks it
// up in sysfs. umockdev does not intercept fstat, so each fake node is a
// symlink to a real character device that is harmless to open read-write, and
// its sysfs dev is that device's number.
struct RealCharDevice {
    const char* path;
    const char* number;
};
constexpr std::array<RealCharDevice, 5> kRealCharDevices{{
    {"/dev/null", "1:3"},
    {"/dev/zero", "1:5"},
    {"/dev/full", "1:7"},
    {"/dev/random", "1:8"},
    {"/dev/urandom", "1:9"},
}};

std::uint8_t lowByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t highByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

// One top-level collection with the lamp's three feature reports of 15 data
// bytes each; only its usage page and usage vary.
std::vector<std::uint8_t> reportDescriptor(std::uint16_t usagePage, std::uint16_t usage) {
    // clang-format off
    std::vector<std::uint8_t> d{
        0x06, lowByte(usagePage), highByte(usagePage),  // Usage Page
        0x0A, lowByte(usage), highByte(usage),          // Usage
        0xA1, 0x01};                                    // Collection (Application)
    for (std::uint8_t id : {kReportAllOff, kReportCommand, kReportInfo}) {
        d.insert(d.end(), {
            0x85, id,                                          // Report ID
            0x09, 0x00,                                        // Usage (0)
            0x15, 0x00,                                        // Logical Minimum (0)
            0x26, 0xFF, 0x00,                                  // Logical Maximum (255)
            0x75, 0x08,                                        // Report Size (8)
            0x95, static_cast<std::uint8_t>(kReportSize - 1),  // Report Count (15)
            0xB1, 0x02});                                      // Feature (Data, Var, Abs)
    }
    // clang-format on
    d.push_back(0xC0);  // End Collection
    return d;
}

std::string hex(std::uint16_t value, const char* format) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};
using OwnedGString = std::unique_ptr<gchar, GFree>;

// A pseudo-terminal whose other end nobody writes: reads on the returned
// node block, as on an idle hidraw node. master receives the fd to keep open.
std::string openIdlePty(int& master) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    return ptsname(master);
}

[[noreturn]] void skip(const char* why) {
    std::fprintf(stderr, "skipped: %s\n", why);
    std::exit(kSkipExitCode);
}

}  // namespace

struct LampTestbed::Node {
    LampTestbed* owner = nullptr;
    std::string devnode;       // /dev/hidrawN, also its SimDevice's path
    std::string rootNodePath;  // the node's file inside the testbed's root
    std::string realDevice;    // what the node opens while plugged in
    std::string rootDir;       // the testbed's root, where its own device nodes are made
    unsigned pluggings = 0;    // pluggings-in so far, each with a device node of its own
    bool ownNode = false;      // realDevice is such a node (not the real device itself)
    std::string classLink;     // sys/class/hidraw/hidrawN inside the root, which enumeration scans
    std::string classTarget;
    std::string sysPath;  // the hidraw device in the testbed's sysfs, for uevents
    std::string usbPath;  // the USB device it hangs below, which a plug-back anew removes
    std::vector<std::uint8_t> descriptor;
    int ptyMaster = -1;  // kept open so the node's end stays idle, not hung up

    Node() = default;
    ~Node() {
        if (ptyMaster >= 0) close(ptyMaster);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    int opens = 0;
    UMockdevIoctlBase* handler = nullptr;
    // An emulated lamp that goes dark by itself (Emulation::darkAfter).
    std::optional<Emulation> emulation;
    std::optional<std::chrono::steady_clock::time_point> darkAt;  // while lit
};

namespace {

// A device node of its own for each plugging-in, as devtmpfs makes one for
// each: a new inode with the real device's number and the last one's mode and
// owner, so a program that tells pluggings apart by inode sees a re-plug. It is
// made before the last one goes, so the two cannot share an inode. Where the
// testbed's folder allows no device nodes (nodev), the real device stands in
// and a re-plug keeps its inode.
void freshNode(LampTestbed::Node& node, const char* realDevice) {
    struct stat real {};
    if (stat(node.ownNode ? node.realDevice.c_str() : realDevice, &real) != 0)
        throw std::runtime_error(std::string("cannot stat ") + realDevice);
    const mode_t mode = node.ownNode ? (real.st_mode & 07777) : 0666;
    const std::string name = std::filesystem::path(node.devnode).filename().string();
    const std::string made = node.rootDir + "/plugging-" + std::to_string(++node.pluggings) + "-" + name;
    std::filesystem::remove(made);
    bool usable = mknod(made.c_str(), S_IFCHR | 0600, real.st_rdev) == 0 &&
                  chown(made.c_str(), real.st_uid, real.st_gid) == 0 && chmod(made.c_str(), mode) == 0;
    if (usable) {
        const int fd = open(made.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        usable = fd >= 0;
        if (fd >= 0) close(fd);
    }
    if (!usable) {
        std::filesystem::remove(made);
        if (!node.ownNode) node.realDevice = realDevice;
        return;
    }
    if (node.ownNode) std::filesystem::remove(node.realDevice);
    node.realDevice = made;
    node.ownNode = true;
}

}  // namespace

struct LampTestbed::Impl {
    NodeBacking backing = NodeBacking::CharDevice;
    std::string logDirectory;
    LampTestbed::LogStamps stamps = LampTestbed::LogStamps::None;
    UMockdevTestbed* testbed = nullptr;
    sim::SimulatedBus bus;
    std::vector<std::unique_ptr<Node>> nodes;
    // Puts out the lamps that go dark by themselves, each at its time; it
    // waits on the testbed's mutex, so it is stopped before anything goes.
    std::condition_variable_any darkChanged;
    unsigned long darkChanges = 0;  // counted, so the watch wakes for each
    std::jthread darkWatch;
};

struct Reply {
    long result;
    int error;
};

// The kernel side of hidraw, as far as hidapi uses it.
struct IoctlAnswers {
    // Runs on umockdev's worker thread. Every path completes the client: a
    // client left waiting would hang the program under test.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData) {
        auto& node = *static_cast<LampTestbed::Node*>(userData);
        Reply reply{-1, ENOTTY};
        {
            std::lock_guard lock(node.owner->mutex_);
            const std::string transfer = describeTransfer(node, client);
            reply = answer(node, client);
            logTransfer(node, transfer, reply);
        }
        umockdev_ioctl_client_complete(client, reply.result, reply.error);
        return TRUE;
    }

    static Reply answer(LampTestbed::Node& node, UMockdevIoctlClient* client) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        if (request == HIDIOCGRDESCSIZE) {
            ++node.opens;  // hidapi asks on every open, and only then
            const int size = static_cast<int>(node.descriptor.size());
            return withCallerBuffer(client, sizeof size, [&](std::span<std::uint8_t> out) {
                std::memcpy(out.data(), &size, sizeof size);
                return Reply{0, 0};
            });
        }
        if (request == HIDIOCGRDESC) {
            return withCallerBuffer(
                client, sizeof(hidraw_report_descriptor), [&](std::span<std::uint8_t> out) {
                    hidraw_report_descriptor descriptor{};
                    descriptor.size = static_cast<std::uint32_t>(node.descriptor.size());
                    std::copy(node.descriptor.begin(), node.descriptor.end(), descriptor.value);
                    std::memcpy(out.data(), &descriptor, sizeof descriptor);
                    return Reply{0, 0};
                });
        }
        if (_IOC_TYPE(request) != 'H') return {-1, ENOTTY};
        const std::size_t length = _IOC_SIZE(request);
        const bool isGet = request == HIDIOCGFEATURE(length);
        const bool isSet = request == HIDIOCSFEATURE(length);
        if (!isGet && !isSet) return {-1, ENOTTY};

        // A pulled device cannot be opened, which the kernel reports as ENODEV;
        // a lamp that refuses a report stalls it (EPIPE).
        auto handle = node.owner->impl_->bus.open(node.devnode).device;
        if (!handle) return {-1, ENODEV};
        return withCallerBuffer(client, length, [&](std::span<std::uint8_t> buffer) {
            Report report{};
            const std::size_t used = std::min(buffer.size(), report.size());
            std::copy_n(buffer.begin(), used, report.begin());
            if (isGet) {
                if (!handle->getFeature(report)) return Reply{-1, EPIPE};
                const std::size_t answered = std::min(used, node.owner->device(node.devnode).infoReplyBytes);
                std::copy_n(report.begin(), answered, buffer.begin());
                return Reply{static_cast<long>(answered), 0};
            }
            if (!handle->setFeature(report)) return Reply{-1, EPIPE};
            // The simulated lamp always takes a whole report; what it keeps
            // must show the length the program really wrote.
            if (auto& kept = node.owner->device(node.devnode).reports; !kept.empty())
                kept.back().length = length;
            return Reply{static_cast<long>(length), 0};
        });
    }

    // A feature transfer as the program asked for it, taken before the
    // lamp's answer replaces a read's buffer: its length and every byte of a
    // write, or the report id of a read. Empty for any other request.
    static std::string describeTransfer(LampTestbed::Node& node, UMockdevIoctlClient* client) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        if (node.owner->impl_->logDirectory.empty() || _IOC_TYPE(request) != 'H') return {};
        const std::size_t length = _IOC_SIZE(request);
        const bool isGet = request == HIDIOCGFEATURE(length);
        if (!isGet && request != HIDIOCSFEATURE(length)) return {};
        std::string line = std::string(isGet ? "get " : "set ") + std::to_string(length) + ":";
        withCallerBuffer(client, length, [&](std::span<std::uint8_t> buffer) {
            const std::size_t shown = isGet ? std::min<std::size_t>(1, buffer.size()) : buffer.size();
            for (std::size_t i = 0; i < shown; ++i) line += " " + std::to_string(buffer[i]);
            return Reply{0, 0};
        });
        return line;
    }

    // outcome: what the line ends with; by default "ok" or "refused" as the
    // reply says.
    static void logTransfer(const LampTestbed::Node& node, const std::string& transfer, const Reply& reply,
                            const char* outcome = nullptr) {
        if (transfer.empty()) return;
        const std::string name = node.devnode.substr(node.devnode.rfind('/') + 1);
        std::string line = transfer + " " + (outcome ? outcome : reply.result < 0 ? "refused" : "ok");
        if (node.owner->impl_->stamps == LampTestbed::LogStamps::Monotonic) line += " at " + monotonicNow();
        // Opened per line so each is on disk before the program goes on.
        std::ofstream(node.owner->impl_->logDirectory + "/" + name + ".log", std::ios::app) << line << "\n";
    }

    // Lamps whose time ran out go dark, and their logs say when: "dark at
    // SECONDS", always stamped. Called with the testbed locked.
    static void putOutExpired(LampTestbed& bed) {
        const auto now = std::chrono::steady_clock::now();
        for (auto& node : bed.impl_->nodes) {
            if (!node->darkAt || *node->darkAt > now) continue;
            node->darkAt.reset();
            if (bed.impl_->logDirectory.empty()) continue;
            const std::string name = node->devnode.substr(node->devnode.rfind('/') + 1);
            std::ofstream(bed.impl_->logDirectory + "/" + name + ".log", std::ios::app)
                << "dark at " << monotonicNow() << "\n";
        }
    }

    static void watchForDark(std::stop_token stop, LampTestbed& bed) {
        std::unique_lock lock(bed.mutex_);
        while (!stop.stop_requested()) {
            std::optional<std::chrono::steady_clock::time_point> next;
            for (const auto& node : bed.impl_->nodes) {
                if (node->darkAt && (!next || *node->darkAt < *next)) next = node->darkAt;
            }
            const unsigned long seen = bed.impl_->darkChanges;
            const auto changed = [&bed, seen] { return bed.impl_->darkChanges != seen; };
            if (next) {
                bed.impl_->darkChanged.wait_until(lock, stop, *next, changed);
            } else {
                bed.impl_->darkChanged.wait(lock, stop, changed);
            }
            putOutExpired(bed);
        }
    }

    // CLOCK_MONOTONIC, which every process on the machine shares, in seconds
    // with microseconds: "12345.678901".
    static std::string monotonicNow() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char text[32];
        std::snprintf(text, sizeof text, "%lld.%06ld", static_cast<long long>(now.tv_sec),
                      now.tv_nsec / 1000);
        return text;
    }

    // A write() on the node: an output report, its report id byte first as
    // hidraw takes it. The kernel answers with the count it was given.
    static gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer userData) {
        auto& node = *static_cast<LampTestbed::Node*>(userData);
        Reply reply{-1, ENODEV};
        {
            std::lock_guard lock(node.owner->mutex_);
            UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
            const std::span<const std::uint8_t> bytes(data->data, static_cast<std::size_t>(data->data_len));
            // A pulled device: ENODEV; one that refuses the report: EPIPE.
            // A lamp that checks its reports ignores one that fails the
            // check, as the transfer itself went through.
            const bool valid = !node.emulation || !node.emulation->valid || node.emulation->valid(bytes);
            if (auto handle = node.owner->impl_->bus.open(node.devnode).device) {
                if (!valid) {
                    reply = Reply{static_cast<long>(bytes.size()), 0};
                } else {
                    reply = handle->writeOutput(bytes) ? Reply{static_cast<long>(bytes.size()), 0}
                                                       : Reply{-1, EPIPE};
                }
            }
            if (valid && reply.result >= 0 && node.emulation && node.emulation->darkAfter) {
                const bool lit = !node.emulation->lights || node.emulation->lights(bytes);
                node.darkAt.reset();
                if (lit) node.darkAt = std::chrono::steady_clock::now() + *node.emulation->darkAfter;
                ++node.owner->impl_->darkChanges;
                node.owner->impl_->darkChanged.notify_all();
            }
            if (!node.owner->impl_->logDirectory.empty()) {
                std::string line = "out " + std::to_string(bytes.size()) + ":";
                for (const std::uint8_t byte : bytes) line += " " + std::to_string(byte);
                logTransfer(node, line, reply, valid ? nullptr : "ignored");
            }
        }
        umockdev_ioctl_client_complete(client, reply.result, reply.error);
        return TRUE;
    }

    template <class Fn>
    static Reply withCallerBuffer(UMockdevIoctlClient* client, std::size_t length, Fn&& fn) {
        GError* error = nullptr;
        UMockdevIoctlData* data =
            umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, &error);
        if (!data) {
            g_clear_error(&error);
            return {-1, EFAULT};
        }
        const Reply reply = fn(std::span<std::uint8_t>(data->data, static_cast<std::size_t>(data->data_len)));
        g_object_unref(data);
        return reply;
    }
};

void runUnderPreload(char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload")) return;
    // A second pass without the preload means the loader dropped it; the
    // testbed's own check then skips.
    if (std::getenv(kReexecMarker)) return;
    std::string value = kPreloadLibrary;
    if (preload && *preload) value += std::string(":") + preload;
    setenv("LD_PRELOAD", value.c_str(), 1);
    setenv(kReexecMarker, "1", 1);
    execv("/proc/self/exe", argv);
    skip("cannot re-execute under umockdev's preload library");
}

LampTestbed::LampTestbed(NodeBacking backing) : impl_(std::make_unique<Impl>()) {
    impl_->backing = backing;
    // umockdev_testbed_new starts the thread that answers ioctls, then sets
    // UMOCKDEV_DIR. Added then, the variable would grow the environment, whose
    // array glibc moves and frees while that thread's GLib may read it
    // (getenv). Present beforehand, it is replaced in place. What a test adds
    // to the environment must be added before the testbed is made, too.
    if (!std::getenv("UMOCKDEV_DIR")) setenv("UMOCKDEV_DIR", "", 0);
    impl_->testbed = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) skip("not running under umockdev's preload library");
}

LampTestbed::~LampTestbed() {
    if (impl_->darkWatch.joinable()) {
        impl_->darkWatch.request_stop();
        impl_->darkWatch.join();
    }
    for (auto& node : impl_->nodes) {
        umockdev_testbed_detach_ioctl(impl_->testbed, node->devnode.c_str(), nullptr);
        g_object_unref(node->handler);
    }
    g_object_unref(impl_->testbed);
}

std::string LampTestbed::addLamp(std::uint16_t layout, std::uint16_t productId, UsbPlace place) {
    std::lock_guard lock(mutex_);
    const std::string node = "/dev/hidraw" + std::to_string(impl_->nodes.size());
    return plug(impl_->bus.addLamp(node, layout, productId), std::move(place));
}

std::string LampTestbed::addDevice(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t usagePage,
                                   std::uint16_t usage, UsbPlace place) {
    std::lock_guard lock(mutex_);
    const std::string node = "/dev/hidraw" + std::to_string(impl_->nodes.size());
    sim::SimDevice& device = impl_->bus.addDevice(node, vendorId, productId, usagePage, usage);
    // Lamp interfaces that are not the lamp's control interface still answer
    // feature requests like the lamp does, so a misdirected write is recorded.
    device.acceptsReports = vendorId == kLampVendorId;
    return plug(device, std::move(place));
}

std::string LampTestbed::addEmulation(const Emulation& emulation, UsbPlace place) {
    std::lock_guard lock(mutex_);
    const std::string node = "/dev/hidraw" + std::to_string(impl_->nodes.size());
    sim::SimDevice& device = impl_->bus.addDevice(node, emulation.vendorId, emulation.productId,
                                                  emulation.usagePage, emulation.usage);
    device.acceptsReports = true;
    if (!place.serial && emulation.serial) place.serial = emulation.serial;
    const std::string plugged = plug(device, std::move(place), &emulation);
    entry(plugged).emulation = emulation;
    if (emulation.darkAfter && !impl_->darkWatch.joinable())
        impl_->darkWatch =
            std::jthread([this](std::stop_token stop) { IoctlAnswers::watchForDark(stop, *this); });
    return plugged;
}

std::string LampTestbed::plug(sim::SimDevice& device, UsbPlace place, const Emulation* emulation) {
    const std::size_t index = impl_->nodes.size();
    if (index >= kMaxDevices) throw std::length_error("the testbed holds at most eight devices");
    UMockdevTestbed* tb = impl_->testbed;
    const std::string n = std::to_string(index + 1);
    const std::string vid = hex(device.vendorId, "%04x");
    const std::string pid = hex(device.productId, "%04x");
    const std::string serial = place.serial.value_or("TB" + n);
    const std::string port = place.port.empty() ? "1-" + n : place.port;
    const std::size_t dash = port.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == port.size())
        throw std::invalid_argument("a USB port is BUS-DEVPATH, not " + port);
    const std::string busnum = port.substr(0, dash);
    const std::string devpath = port.substr(dash + 1);
    // What the list tells of it, as the kernel's sysfs will.
    device.serial = serial;
    device.port = port;
    device.manufacturer = emulation ? emulation->manufacturer : "Tavirel testbed";
    device.product = emulation ? emulation->product : "Emulated HID device";
    // The kernel's name for it: "Manufacturer Product".
    const std::string hidNameText =
        emulation ? emulation->manufacturer + " " + emulation->product : "Tavirel testbed device";

    // The node and the answers to its ioctls come first, as the kernel has
    // the node before it tells of the device: a program that opens the lamp
    // on the add event (Wine's HID bus) finds it there.
    auto added = std::make_unique<Node>();
    added->owner = this;
    added->devnode = device.path;
    OwnedGString root(umockdev_testbed_get_root_dir(tb));
    added->rootDir = root.get();
    std::string number;
    if (impl_->backing == NodeBacking::CharDevice && index < kRealCharDevices.size()) {
        number = kRealCharDevices[index].number;
        freshNode(*added, kRealCharDevices[index].path);
    } else {
        // Past the harmless real devices (and for Wine), a pseudo-terminal's
        // idle end: a device number of its own that is just as harmless.
        added->realDevice = openIdlePty(added->ptyMaster);
        struct stat info {};
        if (stat(added->realDevice.c_str(), &info) != 0) throw std::runtime_error("cannot stat a pty");
        number = std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    }
    added->descriptor = emulation ? emulation->descriptor : reportDescriptor(device.usagePage, device.usage);
    // Always a node of our own: without one, open() would reach the host's /dev.
    added->rootNodePath = std::string(root.get()) + device.path;
    pointNode(*added);
    added->handler = umockdev_ioctl_base_new();
    g_signal_connect(added->handler, "handle-ioctl", G_CALLBACK(IoctlAnswers::onIoctl), added.get());
    g_signal_connect(added->handler, "handle-write", G_CALLBACK(IoctlAnswers::onWrite), added.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(tb, device.path.c_str(), added->handler, &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        g_object_unref(added->handler);
        throw std::runtime_error("cannot attach the ioctl handler to " + device.path + ": " + message);
    }
    Node& entry = *added;
    impl_->nodes.push_back(std::move(added));

    OwnedGString usb(umockdev_testbed_add_device(
        tb, "usb", port.c_str(), nullptr,
        // attributes
        "idVendor", vid.c_str(), "idProduct", pid.c_str(), "bcdDevice", "0100", "manufacturer",
        device.manufacturer.c_str(), "product", device.product.c_str(), "busnum", busnum.c_str(), "devpath",
        devpath.c_str(), "devnum", n.c_str(), nullptr,
        // properties
        "DEVTYPE", "usb_device", nullptr));
    // A device without a serial has no serial attribute at all.
    if (!serial.empty()) umockdev_testbed_set_attribute(tb, usb.get(), "serial", serial.c_str());
    OwnedGString interface(umockdev_testbed_add_device(tb, "usb", (port + ":1.0").c_str(), usb.get(),
                                                       "bInterfaceNumber", "00", "bInterfaceClass", "03",
                                                       nullptr, "DEVTYPE", "usb_interface", nullptr));
    // hidapi drops a hid device without all three of HID_ID, HID_NAME,
    // HID_UNIQ; HID_UNIQ is the USB serial, empty without one.
    const std::string hidId = "0003:" + hex(device.vendorId, "%08X") + ":" + hex(device.productId, "%08X");
    const std::string hidName =
        "0003:" + hex(device.vendorId, "%04X") + ":" + hex(device.productId, "%04X") + ".000" + n;
    // Wine takes the interface number of its device path from the "/inputN"
    // end of HID_PHYS.
    const std::string hidPhys = "usb-testbed-" + port + "/input0";
    OwnedGString hid(umockdev_testbed_add_device(
        tb, "hid", hidName.c_str(), interface.get(), nullptr, "HID_ID", hidId.c_str(), "HID_NAME",
        hidNameText.c_str(), "HID_UNIQ", serial.c_str(), "HID_PHYS", hidPhys.c_str(), nullptr));
    umockdev_testbed_set_attribute_binary(tb, hid.get(), "report_descriptor", entry.descriptor.data(),
                                          static_cast<gint>(entry.descriptor.size()));

    const std::string majorText = number.substr(0, number.find(':'));
    const std::string minorText = number.substr(number.find(':') + 1);
    OwnedGString hidraw(umockdev_testbed_add_device(
        tb, "hidraw", ("hidraw" + std::to_string(index)).c_str(), hid.get(), "dev", number.c_str(), nullptr,
        "DEVNAME", device.path.c_str(), "MAJOR", majorText.c_str(), "MINOR", minorText.c_str(), nullptr));
    // hidapi reads device/report_descriptor and device/uevent from the hidraw node.
    umockdev_testbed_set_attribute_link(tb, hidraw.get(), "device", "..");
    entry.sysPath = hidraw.get();
    entry.usbPath = usb.get();
    entry.classLink = std::string(root.get()) + "/sys/class/hidraw/hidraw" + std::to_string(index);
    entry.classTarget = std::filesystem::read_symlink(entry.classLink).string();
    // Programs that watch udev learn of it as of a real plug.
    umockdev_testbed_uevent(tb, entry.sysPath.c_str(), "add");
    return device.path;
}

std::string LampTestbed::addCamera() {
    std::lock_guard lock(mutex_);
    constexpr const char* kCameraNode = "/dev/video0";
    OwnedGString camera(umockdev_testbed_add_device(
        impl_->testbed, "video4linux", "video0", nullptr, "dev", "81:0", "name", "Tavirel testbed camera",
        nullptr, "DEVNAME", kCameraNode, "MAJOR", "81", "MINOR", "0", nullptr));
    OwnedGString root(umockdev_testbed_get_root_dir(impl_->testbed));
    const std::string file = std::string(root.get()) + kCameraNode;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::filesystem::remove(file);
    std::ofstream{file};
    return file;
}

void LampTestbed::pointNode(Node& node) {
    const sim::SimDevice& emulated = device(node.devnode);
    // Opening a directory read-write fails (EISDIR) before any ioctl, so
    // hidapi's open fails cleanly; failing its first ioctl instead would hit
    // a use-after-free in hidapi 0.13.1.
    const bool opens = emulated.present && !emulated.openFails;
    std::filesystem::create_directories(std::filesystem::path(node.rootNodePath).parent_path());
    std::filesystem::remove(node.rootNodePath);
    std::filesystem::create_symlink(opens ? node.realDevice : "/", node.rootNodePath);
}

void LampTestbed::refuseOpens(const std::string& node) {
    std::lock_guard lock(mutex_);
    device(node).openFails = true;
    pointNode(entry(node));
}

void LampTestbed::openOnlyForRoot(const std::string& node) {
    std::lock_guard lock(mutex_);
    Node& restricted = entry(node);
    OwnedGString root(umockdev_testbed_get_root_dir(impl_->testbed));
    if (chmod(root.get(), 0755) != 0) throw std::runtime_error("cannot open the testbed's root to others");
    // The preload talks to this process through a socket per node before
    // the open itself, whoever runs the program.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root.get())) {
        if (item.is_directory()) std::filesystem::permissions(item.path(), std::filesystem::perms(0755));
        if (item.is_socket()) std::filesystem::permissions(item.path(), std::filesystem::perms(0777));
    }
    // The node of this plugging-in changes its mode, as udev changes a
    // node's: it stays the same node.
    if (restricted.ownNode) {
        if (chown(restricted.realDevice.c_str(), 0, 0) != 0 ||
            chmod(restricted.realDevice.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make " + restricted.realDevice + " root-only");
        return;
    }
    struct stat real {};
    if (stat(restricted.realDevice.c_str(), &real) != 0)
        throw std::runtime_error("cannot stat " + restricted.realDevice);
    // Same device number, so hidapi still finds its sysfs entry; only the mode differs.
    const std::string rootOnly =
        std::string(root.get()) + "/root-only-" + std::filesystem::path(node).filename().string();
    std::filesystem::remove(rootOnly);
    if (mknod(rootOnly.c_str(), S_IFCHR | 0600, real.st_rdev) != 0 || chown(rootOnly.c_str(), 0, 0) != 0) {
        throw std::runtime_error("cannot make a root-only node at " + rootOnly);
    }
    restricted.realDevice = rootOnly;
    pointNode(restricted);
}

void LampTestbed::openToGroup(const std::string& node, gid_t gid) {
    std::lock_guard lock(mutex_);
    Node& opened = entry(node);
    if (chown(opened.realDevice.c_str(), 0, gid) != 0 || chmod(opened.realDevice.c_str(), 0660) != 0)
        throw std::runtime_error("cannot give " + opened.realDevice + " to the group " + std::to_string(gid));
    pointNode(opened);
    umockdev_testbed_uevent(impl_->testbed, opened.sysPath.c_str(), "change");
}

void LampTestbed::unplug(const std::string& node) {
    std::lock_guard lock(mutex_);
    impl_->bus.unplug(node);
    Node& unplugged = entry(node);
    pointNode(unplugged);
    std::filesystem::remove(unplugged.classLink);
    umockdev_testbed_uevent(impl_->testbed, unplugged.sysPath.c_str(), "remove");
}

void LampTestbed::replug(const std::string& node) {
    std::lock_guard lock(mutex_);
    impl_->bus.replug(node);
    Node& replugged = entry(node);
    if (replugged.ownNode) freshNode(replugged, replugged.realDevice.c_str());
    pointNode(replugged);
    std::filesystem::remove(replugged.classLink);
    std::filesystem::create_symlink(replugged.classTarget, replugged.classLink);
    umockdev_testbed_uevent(impl_->testbed, replugged.sysPath.c_str(), "add");
}

std::string LampTestbed::plugBackAnew(const std::string& node) {
    std::lock_guard lock(mutex_);
    const sim::SimDevice& old = device(node);
    if (old.present) throw std::logic_error(node + " is still plugged in");
    const std::uint16_t layout = old.layout();
    const std::uint16_t productId = old.productId;
    const UsbPlace place{old.serial, old.port};
    Node& gone = entry(node);
    umockdev_testbed_remove_device(impl_->testbed, gone.usbPath.c_str());
    // umockdev leaves the bus's links to the device and its interface.
    const std::filesystem::path usbBus = gone.rootDir + "/sys/bus/usb/devices";
    std::filesystem::remove(usbBus / place.port);
    std::filesystem::remove(usbBus / (place.port + ":1.0"));
    std::filesystem::remove_all(gone.rootNodePath);
    const std::string next = "/dev/hidraw" + std::to_string(impl_->nodes.size());
    return plug(impl_->bus.addLamp(next, layout, productId), place);
}

void LampTestbed::logTransfersTo(std::string directory, LogStamps stamps) {
    std::lock_guard lock(mutex_);
    impl_->logDirectory = std::move(directory);
    impl_->stamps = stamps;
}

LampTestbed::Node& LampTestbed::entry(const std::string& node) {
    for (auto& candidate : impl_->nodes) {
        if (candidate->devnode == node) return *candidate;
    }
    throw std::invalid_argument("no emulated device at " + node);
}

sim::SimDevice& LampTestbed::device(const std::string& node) {
    sim::SimDevice* found = impl_->bus.find(node);
    if (!found) throw std::invalid_argument("no emulated device at " + node);
    return *found;
}

void LampTestbed::onReport(std::function<void(const sim::SimDevice&, const sim::ReceivedReport&)> hook) {
    std::lock_guard lock(mutex_);
    impl_->bus.onReport = std::move(hook);
}

sim::SimDevice LampTestbed::snapshot(const std::string& node) {
    std::lock_guard lock(mutex_);
    return device(node);
}

int LampTestbed::opens(const std::string& node) {
    std::lock_guard lock(mutex_);
    return entry(node).opens;
}

std::vector<std::string> LampTestbed::nodes() const {
    std::vector<std::string> out;
    for (const auto& entry : impl_->nodes) out.push_back(entry->devnode);
    return out;
}

}  // namespace tavirel::testbed
