#include "lamp/single_interface.h"

namespace tavirel {

namespace {

class OnePath final : public HidInterfaceList {
public:
    OnePath(std::string path, std::optional<HidIdentity> identity)
        : path_(std::move(path)), identity_(identity) {}

    std::optional<std::string> path(std::size_t index) override {
        return index == 0 ? std::optional<std::string>(path_) : std::nullopt;
    }

    std::optional<HidIdentity> identity(std::size_t index) override {
        return index == 0 ? identity_ : std::nullopt;
    }

private:
    std::string path_;
    std::optional<HidIdentity> identity_;
};

// What the whole platform's list says of path: listing opens nothing.
std::optional<HidIdentity> listedIdentity(HidPlatform& platform, const std::string& path) {
    auto interfaces = platform.listInterfaces();
    if (!interfaces) return std::nullopt;
    for (std::size_t index = 0;; ++index) {
        const auto listed = interfaces->path(index);
        if (!listed) return std::nullopt;
        if (*listed == path) return interfaces->identity(index);
    }
}

}  // namespace

std::unique_ptr<HidInterfaceList> SingleInterfacePlatform::listInterfaces() {
    return std::make_unique<OnePath>(path_, lookUp_ ? listedIdentity(platform_, path_) : identity_);
}

HidOpenResult SingleInterfacePlatform::open(const std::string& path) {
    // Only the chosen interface exists in this view.
    if (path != path_) return {nullptr, OpenFailure::Missing};
    return platform_.open(path);
}

}  // namespace tavirel
