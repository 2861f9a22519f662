#include "hid/hidapi/hidapi_platform.h"

#include <hidapi.h>

#include "hid/hidapi/hidraw_node.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace tavirel::hidapi {

namespace {

struct DeviceCloser {
    void operator()(hid_device* device) const { hid_close(device); }
};
using DeviceHandle = std::unique_ptr<hid_device, DeviceCloser>;

class HidapiDevice final : public HidDevice {
public:
    // listed: the ids of the list that named this interface, when the node
    // opened is the very plugging-in that list saw.
    HidapiDevice(DeviceHandle handle, std::string plugging, std::optional<HidIdentity> listed)
        : handle_(std::move(handle)), plugging_(std::move(plugging)), listed_(listed) {}

    std::optional<HidAttributes> attributes() override {
        if (listed_) return listed_->attributes;
        const hid_device_info* info = identity();
        if (!info) return std::nullopt;
        return HidAttributes{info->vendor_id, info->product_id};
    }

    std::optional<HidCapabilities> capabilities() override {
        if (listed_) return listed_->capabilities;
        const hid_device_info* info = identity();
        if (!info) return std::nullopt;
        return HidCapabilities{info->usage_page, info->usage};
    }

    // The count includes the report id. A shorter reply leaves the end of
    // the buffer as it was, which must not pass for what the lamp said.
    bool getFeature(std::span<std::uint8_t> report) override {
        return hid_get_feature_report(handle_.get(), report.data(), report.size()) ==
               static_cast<int>(report.size());
    }

    bool setFeature(std::span<const std::uint8_t> report) override {
        return hid_send_feature_report(handle_.get(), report.data(), report.size()) >= 0;
    }

    // hidraw counts the report id byte in front, even the 0 of a device with
    // unnumbered reports that never reaches the wire; hidapi's Windows backend
    // pads a short report to the device's output length and counts that. So
    // a write went through when it counts at least the bytes given.
    bool writeOutput(std::span<const std::uint8_t> report) override {
        return hid_write(handle_.get(), report.data(), report.size()) >= static_cast<int>(report.size());
    }

    std::optional<std::string> plugging() const override {
        if (plugging_.empty()) return std::nullopt;
        return plugging_;
    }

private:
    // Read from the opened handle when the list's ids may not be this
    // node's, so that the identity checked is that of the interface about to
    // be written to. hidapi caches it and frees it with the handle. It
    // reports the usage of the first top-level collection only, which is the
    // one the lamp has.
    const hid_device_info* identity() { return hid_get_device_info(handle_.get()); }

    DeviceHandle handle_;
    std::string plugging_;
    std::optional<HidIdentity> listed_;
};

// hidapi's strings are wchar_t, UTF-32 on Linux; the core's are UTF-8. A
// value that is no character becomes U+FFFD.
std::string utf8(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class HidapiInterfaceList final : public HidInterfaceList {
public:
    explicit HidapiInterfaceList(hid_device_info* list) : list_(list) {
        // hidapi lists an interface once per top-level collection; the core
        // wants each interface once, in the order hidapi found them.
        for (const hid_device_info* info = list; info; info = info->next) {
            if (info->path && (paths_.empty() || paths_.back() != info->path)) {
                paths_.emplace_back(info->path);
                HidIdentity identity;
                identity.attributes = {info->vendor_id, info->product_id};
                identity.capabilities = {info->usage_page, info->usage};
                // hidraw's serial is the HID device's HID_UNIQ, the USB
                // serial string where the device has one, else empty.
                identity.serial = utf8(info->serial_number);
                identity.manufacturer = utf8(info->manufacturer_string);
                identity.product = utf8(info->product_string);
                identities_.push_back(std::move(identity));
            }
        }
        portRead_.resize(paths_.size(), false);
    }
    ~HidapiInterfaceList() override { hid_free_enumeration(list_); }
    HidapiInterfaceList(const HidapiInterfaceList&) = delete;
    HidapiInterfaceList& operator=(const HidapiInterfaceList&) = delete;

    std::optional<std::string> path(std::size_t index) override {
        if (index >= paths_.size()) return std::nullopt;
        return paths_[index];
    }

    // Read from sysfs while listing, so known even for a node this user
    // may not open; the first collection's usage, as the opened handle's.
    // The port is read from sysfs only when asked: a search for a lamp,
    // which needs none, walks past every other interface.
    std::optional<HidIdentity> identity(std::size_t index) override {
        if (index >= identities_.size()) return std::nullopt;
        if (!portRead_[index]) {
            identities_[index].port = usbPort(paths_[index]);
            portRead_[index] = true;
        }
        return identities_[index];
    }

    // The ids the platform checks an opened node against: no port.
    [[nodiscard]] const HidIdentity& ids(std::size_t index) const { return identities_[index]; }

private:
    hid_device_info* list_;
    std::vector<std::string> paths_;
    std::vector<HidIdentity> identities_;
    std::vector<bool> portRead_;
};

}  // namespace

HidapiPlatform::HidapiPlatform() : initialised_(hid_init() == 0) {}

HidapiPlatform::~HidapiPlatform() {
    if (initialised_) hid_exit();
}

std::unique_ptr<HidInterfaceList> HidapiPlatform::listInterfaces() {
    if (!initialised_) return nullptr;
    // An empty bus is a null list, not a failure.
    auto list = std::make_unique<HidapiInterfaceList>(hid_enumerate(0, 0));
    // Seen right after hidapi read sysfs: a device pulled out and plugged
    // back in within that moment would be a device the kernel removed and
    // added in microseconds, where USB takes tens of milliseconds.
    listed_.clear();
    for (std::size_t index = 0;; ++index) {
        const auto path = list->path(index);
        if (!path) break;
        if (auto plugging = nodePlugging(*path); !plugging.empty()) {
            listed_.insert_or_assign(*path, Listed{list->ids(index), std::move(plugging)});
        }
    }
    return list;
}

HidOpenResult HidapiPlatform::open(const std::string& path) {
    if (!initialised_) return {nullptr, OpenFailure::Failed};
    // Looked at before the open: should the node be replaced while it opens,
    // the plugging told is the earlier one, and the next command's differs
    // from it, so the lights are forgotten rather than wrongly kept.
    const NodeLook node = lookAtNode(path);
    switch (node.kind) {
        case NodeKind::Hidraw: break;
        case NodeKind::Missing: return {nullptr, OpenFailure::Missing};
        case NodeKind::Other: return {nullptr, OpenFailure::NotHid};
    }
    // Never hid_open(vendor, product): it ignores the usage and could pick
    // one of the lamp's other interfaces. hidapi keeps open(2)'s errno: it
    // only formats its message and frees its state after the failure.
    errno = 0;
    DeviceHandle handle(hid_open_path(path.c_str()));
    if (!handle) {
        const int error = errno;
        if (error == EACCES || error == EPERM) return {nullptr, OpenFailure::NoAccess};
        if (error == ENOENT || error == ENODEV || error == ENXIO) return {nullptr, OpenFailure::Missing};
        return {nullptr, OpenFailure::Failed};
    }
    // The list's ids are this node's when the list, the look before the open
    // and a look after it all saw one plugging-in: then the handle's own
    // (hidapi reads them from sysfs and the report descriptor again) would
    // say the same. Otherwise they are read from the handle.
    std::optional<HidIdentity> listed;
    if (const auto it = listed_.find(path); it != listed_.end() && !node.plugging.empty() &&
                                            it->second.plugging == node.plugging &&
                                            nodePlugging(path) == node.plugging) {
        listed = it->second.identity;
    }
    return {std::make_unique<HidapiDevice>(std::move(handle), node.plugging, listed), OpenFailure::None};
}

}  // namespace tavirel::hidapi
