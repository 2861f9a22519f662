#include "lamp/lamp_device.h"

#include <algorithm>

namespace tavirel {

bool isLamp(HidDevice& device) {
    const auto attributes = device.attributes();
    const auto caps = device.capabilities();
    if (!attributes || !caps) return false;
    return attributes->vendorId == kLampVendorId &&
           std::find(kLampProductIds.begin(), kLampProductIds.end(), attributes->productId) !=
               kLampProductIds.end() &&
           caps->usagePage == kLampUsagePage && caps->usage == kLampUsage;
}

int LampDevice::findLamp() {
    closeLamp();
    auto interfaces = platform_.listInterfaces();
    if (!interfaces) return 1;
    // Any failure to name the next interface ends the search, even one that
    // comes before the true end of the list.
    for (std::size_t index = 0;; ++index) {
        const auto candidate = interfaces->path(index);
        if (!candidate) return 1;
        if (openLampAt(*candidate)) return 0;
    }
}

bool LampDevice::openLampAt(const std::string& path) {
    closeLamp();
    auto device = platform_.open(path);
    if (!device || !isLamp(*device)) return false;
    handle_ = std::move(device);
    path_ = path;
    return true;
}

bool LampDevice::readLampInfo() {
    info_[0] = 0;
    info_[1] = 0;
    if (!handle_) return false;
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

std::optional<HidAttributes> LampDevice::attributes() {
    if (!handle_) return std::nullopt;
    return handle_->attributes();
}

void LampDevice::closeLamp() {
    handle_.reset();
    path_.clear();
}

std::vector<std::string> listLamps(HidPlatform& platform) {
    std::vector<std::string> lamps;
    auto interfaces = platform.listInterfaces();
    if (!interfaces) return lamps;
    for (std::size_t index = 0;; ++index) {
        const auto candidate = interfaces->path(index);
        if (!candidate) break;
        if (auto device = platform.open(*candidate); device && isLamp(*device)) lamps.push_back(*candidate);
    }
    return lamps;
}

}  // namespace tavirel
