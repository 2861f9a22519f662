#include "hid/hidapi/hidapi_platform.h"

#include <hidapi.h>

#include "hid/hidapi/hidraw_node.h"

#include <cerrno>
#include <vector>

namespace tavirel::hidapi {

namespace {

struct DeviceCloser {
    void operator()(hid_device* device) const { hid_close(device); }
};
using DeviceHandle = std::unique_ptr<hid_device, DeviceCloser>;

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(DeviceHandle handle) : handle_(std::move(handle)) {}

    std::optional<HidAttributes> attributes() override {
        const hid_device_info* info = identity();
        if (!info) return std::nullopt;
        return HidAttributes{info->vendor_id, info->product_id};
    }

    std::optional<HidCapabilities> capabilities() override {
        const hid_device_info* info = identity();
        if (!info) return std::nullopt;
        return HidCapabilities{info->usage_page, info->usage};
    }

    // The count includes the report id. A shorter reply leaves the end of
    // the buffer as it was, which must not pass for what the lamp said.
    bool getFeature(std::span<std::uint8_t, kReportSize> report) override {
        return hid_get_feature_report(handle_.get(), report.data(), report.size()) ==
               static_cast<int>(report.size());
    }

    bool setFeature(std::span<const std::uint8_t, kReportSize> report) override {
        return hid_send_feature_report(handle_.get(), report.data(), report.size()) >= 0;
    }

private:
    // Read from the opened handle rather than from the enumeration, so that
    // the identity checked is that of the interface about to be written to.
    // hidapi caches it and frees it with the handle. It reports the usage of
    // the first top-level collection only, which is the one the lamp has.
    const hid_device_info* identity() { return hid_get_device_info(handle_.get()); }

    DeviceHandle handle_;
};

class HidapiInterfaceList final : public HidInterfaceList {
public:
    explicit HidapiInterfaceList(hid_device_info* list) : list_(list) {
        // hidapi lists an interface once per top-level collection; the core
        // wants each interface once, in the order hidapi found them.
        for (const hid_device_info* info = list; info; info = info->next) {
            if (info->path && (paths_.empty() || paths_.back() != info->path)) {
                paths_.emplace_back(info->path);
                identities_.push_back({{info->vendor_id, info->product_id}, {info->usage_page, info->usage}});
            }
        }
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
    std::optional<HidIdentity> identity(std::size_t index) override {
        if (index >= identities_.size()) return std::nullopt;
        return identities_[index];
    }

private:
    hid_device_info* list_;
    std::vector<std::string> paths_;
    std::vector<HidIdentity> identities_;
};

}  // namespace

HidapiPlatform::HidapiPlatform() : initialised_(hid_init() == 0) {}

HidapiPlatform::~HidapiPlatform() {
    if (initialised_) hid_exit();
}

std::unique_ptr<HidInterfaceList> HidapiPlatform::listInterfaces() {
    if (!initialised_) return nullptr;
    // An empty bus is a null list, not a failure.
    return std::make_unique<HidapiInterfaceList>(hid_enumerate(0, 0));
}

HidOpenResult HidapiPlatform::open(const std::string& path) {
    if (!initialised_) return {nullptr, OpenFailure::Failed};
    switch (hidrawNodeKind(path)) {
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
    return {std::make_unique<HidapiDevice>(std::move(handle)), OpenFailure::None};
}

}  // namespace tavirel::hidapi
