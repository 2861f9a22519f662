#include "hid/sim/simulated_bus.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tavirel::sim {

struct SimulatedBus::Counters {
    int openHandles = 0;
    int totalOpens = 0;
    int openLists = 0;
};

namespace {

// The lamp's answer to one write: report ids 101 and 102 carry the same
// commands; a bit in neither mask keeps its state.
void applyCommand(SimDevice& device, const Report& report) {
    const std::uint8_t low = report[2];
    const std::uint8_t high = report[3];
    if (report[1] == CMD_LED_STATE) {
        device.litBits = static_cast<std::uint8_t>((device.litBits | low) & ~high);
    } else if (report[1] == CMD_LED_FLASH) {
        device.flashingBits = static_cast<std::uint8_t>((device.flashingBits & ~low) | high);
    }
}

class SimHandle final : public HidDevice {
public:
    SimHandle(SimDevice& device, SimulatedBus& bus, SimulatedBus::Counters& counters)
        : device_(device), bus_(bus), counters_(counters), plugging_(device.plugging) {
        ++counters_.openHandles;
        ++counters_.totalOpens;
    }
    ~SimHandle() override { --counters_.openHandles; }
    SimHandle(const SimHandle&) = delete;
    SimHandle& operator=(const SimHandle&) = delete;

    std::optional<HidAttributes> attributes() override {
        if (!device_.present || device_.attributesFail) return std::nullopt;
        return HidAttributes{device_.vendorId, device_.productId};
    }

    std::optional<HidCapabilities> capabilities() override {
        if (!device_.present || device_.capabilitiesFail) return std::nullopt;
        return HidCapabilities{device_.usagePage, device_.usage};
    }

    bool getFeature(std::span<std::uint8_t> report) override {
        if (!device_.present || !device_.acceptsReports || device_.infoReadFails) return false;
        if (report.empty() || report[0] != kReportInfo) return false;
        std::copy_n(device_.infoReply.begin(), std::min(report.size(), device_.infoReply.size()),
                    report.begin());
        return true;
    }

    bool setFeature(std::span<const std::uint8_t> report) override {
        if (!accepts()) return false;
        ReceivedReport received;
        std::copy_n(report.begin(), std::min(report.size(), received.bytes.size()), received.bytes.begin());
        received.length = report.size();
        applyCommand(device_, received.bytes);
        device_.reports.push_back(received);
        if (bus_.onReport) bus_.onReport(device_, received);
        unplugWhenDue();
        return true;
    }

    bool writeOutput(std::span<const std::uint8_t> report) override {
        if (!accepts()) return false;
        device_.outputs.emplace_back(report.begin(), report.end());
        unplugWhenDue();
        return true;
    }

    // A handle belongs to the plugging-in it was opened on.
    std::optional<std::string> plugging() const override { return std::to_string(plugging_); }

private:
    // Every write counts as an attempt, feature or output alike.
    bool accepts() {
        ++device_.writeAttempts;
        if (!device_.present || !device_.acceptsReports || device_.writesFail) return false;
        return device_.failWriteAttempt != device_.writeAttempts;
    }

    void unplugWhenDue() {
        if (device_.unplugAfterReports &&
            device_.reports.size() + device_.outputs.size() >= *device_.unplugAfterReports) {
            device_.unplugAfterReports.reset();  // one pull; a replug brings it back for good
            bus_.unplug(device_.path);
        }
    }

    SimDevice& device_;
    SimulatedBus& bus_;
    SimulatedBus::Counters& counters_;
    unsigned plugging_;
};

class SimInterfaceList final : public HidInterfaceList {
public:
    SimInterfaceList(std::vector<const SimDevice*> listed, std::optional<std::size_t> failsAt,
                     std::optional<std::size_t> unnamedAt, SimulatedBus::Counters& counters)
        : listed_(std::move(listed)), failsAt_(failsAt), unnamedAt_(unnamedAt), counters_(counters) {
        ++counters_.openLists;
    }
    ~SimInterfaceList() override { --counters_.openLists; }
    SimInterfaceList(const SimInterfaceList&) = delete;
    SimInterfaceList& operator=(const SimInterfaceList&) = delete;

    std::optional<std::string> path(std::size_t index) override {
        if (index >= listed_.size() || (failsAt_ && index >= *failsAt_)) return std::nullopt;
        if (unnamedAt_ == index) return std::string();
        return listed_[index]->path;
    }

    // As sysfs lists them, faults of the opened handle aside.
    std::optional<HidIdentity> identity(std::size_t index) override {
        if (index >= listed_.size()) return std::nullopt;
        const SimDevice& device = *listed_[index];
        return HidIdentity{{device.vendorId, device.productId},
                           {device.usagePage, device.usage},
                           device.serial,
                           device.manufacturer,
                           device.product,
                           device.port};
    }

private:
    // The devices present when the list was made. A device is never taken
    // off the bus (a pull only marks it), so the pointers stay good; holding
    // them rather than copies of their paths spares a copy of every path per
    // search, which is most of a search's cost behind many interfaces.
    std::vector<const SimDevice*> listed_;
    std::optional<std::size_t> failsAt_;
    std::optional<std::size_t> unnamedAt_;
    SimulatedBus::Counters& counters_;
};

}  // namespace

std::vector<LampPacket> SimDevice::packets() const {
    std::vector<LampPacket> out;
    out.reserve(reports.size());
    for (const auto& report : reports) out.push_back(report.packet());
    return out;
}

SimulatedBus::SimulatedBus() : counters_(std::make_unique<Counters>()) {}
SimulatedBus::~SimulatedBus() = default;

SimDevice& SimulatedBus::addLamp(std::string path, std::uint16_t layout, std::uint16_t productId) {
    SimDevice lamp;
    lamp.path = std::move(path);
    lamp.vendorId = 0x0FC5;
    lamp.productId = productId;
    lamp.usagePage = 0xFF00;
    lamp.usage = 0;
    lamp.acceptsReports = true;
    lamp.infoReply[0] = static_cast<std::uint8_t>(layout & 0xFF);
    lamp.infoReply[1] = static_cast<std::uint8_t>(layout >> 8);
    return plug(std::move(lamp));
}

SimDevice& SimulatedBus::addDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId,
                                   std::uint16_t usagePage, std::uint16_t usage) {
    SimDevice device;
    device.path = std::move(path);
    device.vendorId = vendorId;
    device.productId = productId;
    device.usagePage = usagePage;
    device.usage = usage;
    return plug(std::move(device));
}

SimDevice& SimulatedBus::plug(SimDevice device, std::optional<std::size_t> position) {
    if (find(device.path)) throw std::invalid_argument("path already on the bus: " + device.path);
    device.present = true;
    const auto at = position
                        ? devices_.begin() + static_cast<std::ptrdiff_t>(std::min(*position, devices_.size()))
                        : devices_.end();
    SimDevice& plugged = **devices_.insert(at, std::make_unique<SimDevice>(std::move(device)));
    byPath_.emplace(plugged.path, &plugged);
    return plugged;
}

void SimulatedBus::unplug(const std::string& path) {
    if (SimDevice* device = find(path)) device->present = false;
}

void SimulatedBus::replug(const std::string& path) {
    SimDevice* device = find(path);
    if (!device || device->present) return;
    device->present = true;
    ++device->plugging;
}

SimDevice* SimulatedBus::find(const std::string& path) {
    auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : it->second;
}

int SimulatedBus::openHandles() const {
    return counters_->openHandles;
}
int SimulatedBus::totalOpens() const {
    return counters_->totalOpens;
}
int SimulatedBus::openLists() const {
    return counters_->openLists;
}

std::unique_ptr<HidInterfaceList> SimulatedBus::listInterfaces() {
    if (listingFails) return nullptr;
    std::vector<const SimDevice*> listed;
    listed.reserve(devices_.size());
    for (const auto& device : devices_) {
        if (device->present) listed.push_back(device.get());
    }
    return std::make_unique<SimInterfaceList>(std::move(listed), enumerationFailsAt, unnamedAt, *counters_);
}

HidOpenResult SimulatedBus::open(const std::string& path) {
    SimDevice* device = find(path);
    if (!device || !device->present) return {nullptr, OpenFailure::Missing};
    if (device->accessDenied) return {nullptr, OpenFailure::NoAccess};
    if (device->openFails) return {nullptr, OpenFailure::Failed};
    return {std::make_unique<SimHandle>(*device, *this, *counters_), OpenFailure::None};
}

}  // namespace tavirel::sim
