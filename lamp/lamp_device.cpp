#include "lamp/lamp_device.h"

namespace tavirel {

namespace {

// The list's product and serial strings for the interface at index, which
// tell models apart that share their ids; asked for only when a row needs them.
drivers::StringsOf listedStrings(HidInterfaceList* list, std::size_t index) {
    return [list, index]() -> drivers::DeviceStrings {
        if (!list) return {};
        const auto listed = list->identity(index);
        return listed ? drivers::DeviceStrings{listed->product, listed->serial} : drivers::DeviceStrings{};
    };
}

}  // namespace

bool LampDevice::findLamp() {
    closeLamp();
    deniedLamp_.reset();
    lastMiss_.reset();
    auto interfaces = platform_.listInterfaces();
    if (!interfaces) return false;
    // A failure to list the next interface ends the search, even one that
    // comes before the true end of the list; one that could not be named is
    // skipped like one that cannot be opened.
    for (std::size_t index = 0;; ++index) {
        const auto candidate = interfaces->path(index);
        if (!candidate) break;
        if (candidate->empty()) continue;
        if (tryLampAt(*candidate, interfaces.get(), index)) return true;
    }
    return false;
}

bool LampDevice::openLampAt(const std::string& path) {
    closeLamp();
    deniedLamp_.reset();
    lastMiss_.reset();
    return tryLampAt(path, nullptr, 0);
}

bool LampDevice::tryLampAt(const std::string& path, HidInterfaceList* list, std::size_t index) {
    auto opened = platform_.open(path);
    const drivers::Driver* driver =
        opened.device ? drivers::recognise(*opened.device, listedStrings(list, index)) : nullptr;
    if (only_ && driver != only_) driver = nullptr;
    if (!driver) {
        lastMiss_ = SearchMiss{path, opened.device ? OpenFailure::None : opened.failure};
        // Without the list's word it is a lamp, any interface this user may
        // not open (a keyboard, say) would pass for one.
        // Asked only then: the list may read more than the ids to tell them.
        if (opened.failure == OpenFailure::NoAccess && list && !deniedLamp_) {
            if (const auto listed = list->identity(index); listed && drivers::recognise(*listed))
                deniedLamp_ = path;
        }
        return false;
    }
    handle_ = std::move(opened.device);
    driver_ = driver;
    path_ = path;
    plugging_ = handle_->plugging();
    return true;
}

bool LampDevice::readLampInfo() {
    info_[0] = 0;
    info_[1] = 0;
    if (!handle_ || driver_->family != drivers::Family::SignalLamp) return false;
    inReport_[0] = kReportInfo;
    if (!handle_->getFeature(inReport_)) return false;
    info_ = inReport_;
    return true;
}

bool LampDevice::sendPacket(const LampPacket& packet) {
    if (!handle_) return false;
    outReport_ = encode(packet);
    return handle_->setFeature(outReport_);
}

bool LampDevice::send(const drivers::OutgoingReport& report) {
    if (!handle_) return false;
    switch (report.kind) {
        case drivers::ReportKind::Feature: return handle_->setFeature(report.bytes);
        case drivers::ReportKind::Output: return handle_->writeOutput(report.bytes);
    }
    return false;
}

std::optional<HidAttributes> LampDevice::attributes() {
    if (!handle_) return std::nullopt;
    return handle_->attributes();
}

void LampDevice::closeLamp() {
    handle_.reset();
    driver_ = nullptr;
    path_.clear();
    plugging_.reset();
}

std::vector<std::string> listLamps(HidPlatform& platform) {
    std::vector<std::string> lamps;
    auto interfaces = platform.listInterfaces();
    if (!interfaces) return lamps;
    for (std::size_t index = 0;; ++index) {
        const auto candidate = interfaces->path(index);
        if (!candidate) break;
        if (candidate->empty()) continue;
        if (auto opened = platform.open(*candidate);
            opened.device && drivers::recognise(*opened.device, listedStrings(interfaces.get(), index))) {
            lamps.push_back(*candidate);
        }
    }
    return lamps;
}

}  // namespace tavirel
