#include "lamp/session/lamp_by_id.h"

#include <optional>

namespace tavirel {

namespace {

// The lamp found, or nothing.
class AtMostOne final : public HidInterfaceList {
public:
    explicit AtMostOne(std::optional<LampRecord> found) : found_(std::move(found)) {}
    std::optional<std::string> path(std::size_t index) override {
        if (index != 0 || !found_) return std::nullopt;
        return found_->path;
    }
    std::optional<HidIdentity> identity(std::size_t index) override {
        if (index != 0 || !found_) return std::nullopt;
        return found_->identity;
    }

private:
    std::optional<LampRecord> found_;
};

bool same(const LampRecord& mine, const LampRecord& now) {
    switch (mine.idKind) {
        case LampIdKind::Serial: return !now.serial.empty() && now.serial == mine.serial;
        case LampIdKind::Port: return !now.port.empty() && now.port == mine.port;
        case LampIdKind::Path: break;
    }
    return now.path == mine.path;
}

}  // namespace

std::unique_ptr<HidInterfaceList> LampByIdPlatform::listInterfaces() {
    std::optional<LampRecord> found;
    for (LampRecord& record : lampRecords(platform_)) {
        if (!same(record_, record)) continue;
        found = std::move(record);
        break;
    }
    path_ = found ? found->path : std::string();
    return std::make_unique<AtMostOne>(std::move(found));
}

HeldLamp chooseHeldLamp(HidPlatform& platform, std::span<const LampSelector> selectors) {
    const auto records = lampRecords(platform);
    LampChoice choice = chooseLamps(records, selectors);
    if (choice.refused()) return {std::nullopt, std::move(choice.refusal)};
    if (choice.lamps.size() > 1) {
        return {std::nullopt,
                "holds one lamp, and the selectors chose " + std::to_string(choice.lamps.size()) +
                    "; attached: " + attachedText(records),
                true};
    }
    return {std::move(choice.lamps.front()), {}};
}

HidOpenResult LampByIdPlatform::open(const std::string& path) {
    // Only the lamp, where the last listing found it, exists in this view.
    if (path_.empty() || path != path_) return {nullptr, OpenFailure::Missing};
    return platform_.open(path);
}

}  // namespace tavirel
