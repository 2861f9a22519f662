#include "lamp/single_interface.h"

namespace tavirel {

namespace {

class OnePath final : public HidInterfaceList {
public:
    explicit OnePath(std::string path) : path_(std::move(path)) {}

    std::optional<std::string> path(std::size_t index) override {
        return index == 0 ? std::optional<std::string>(path_) : std::nullopt;
    }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<HidInterfaceList> SingleInterfacePlatform::listInterfaces() {
    return std::make_unique<OnePath>(path_);
}

std::unique_ptr<HidDevice> SingleInterfacePlatform::open(const std::string& path) {
    // Only the chosen interface exists in this view.
    return path == path_ ? platform_.open(path) : nullptr;
}

}  // namespace tavirel
