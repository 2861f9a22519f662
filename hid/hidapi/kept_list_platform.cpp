#include "hid/hidapi/kept_list_platform.h"

#include <algorithm>
#include <optional>

namespace tavirel::hidapi {

namespace {

// The kept list, and behind its end what a fresh one names that the kept one
// did not (the same path with the same ids is the same interface, already
// walked past): index i past the kept list's end is that rest's i - offset_.
class KeptList final : public HidInterfaceList {
public:
    KeptList(KeptListPlatform& platform, std::shared_ptr<const KeptListPlatform::Paths> paths, bool fresh)
        : platform_(platform), paths_(std::move(paths)), fresh_(fresh) {}

    std::optional<std::string> path(std::size_t index) override {
        if (index < offset_) return std::nullopt;
        if (index - offset_ < paths_->size()) return (*paths_)[index - offset_].path;
        if (fresh_) return std::nullopt;
        fresh_ = true;
        const auto fresh = platform_.listAfresh();
        if (!fresh) return std::nullopt;
        KeptListPlatform::Paths rest;
        for (const auto& listed : *fresh) {
            if (std::ranges::find(*paths_, listed) == paths_->end()) rest.push_back(listed);
        }
        paths_ = std::make_shared<const KeptListPlatform::Paths>(std::move(rest));
        offset_ = index;
        return paths_->empty() ? std::nullopt : std::optional<std::string>((*paths_)[0].path);
    }

    // Asked after path(index), so the list that named it is the one in hand.
    std::optional<HidIdentity> identity(std::size_t index) override {
        if (index < offset_ || index - offset_ >= paths_->size()) return std::nullopt;
        return (*paths_)[index - offset_].identity;
    }

private:
    KeptListPlatform& platform_;
    std::shared_ptr<const KeptListPlatform::Paths> paths_;
    bool fresh_;
    std::size_t offset_ = 0;
};

}  // namespace

KeptListPlatform::KeptListPlatform(std::unique_ptr<HidPlatform> inner, std::function<bool()> changed)
    : inner_(std::move(inner)), changed_(std::move(changed)) {}

std::shared_ptr<const KeptListPlatform::Paths> KeptListPlatform::listAfresh() {
    kept_.reset();
    const auto list = inner_->listInterfaces();
    if (!list) return nullptr;
    Paths paths;
    for (std::size_t index = 0;; ++index) {
        auto path = list->path(index);
        if (!path) break;
        paths.push_back({std::move(*path), list->identity(index)});
    }
    kept_ = std::make_shared<const Paths>(std::move(paths));
    return kept_;
}

std::unique_ptr<HidInterfaceList> KeptListPlatform::listInterfaces() {
    // Asked every time, so that the events do not pile up while the list is
    // being listed afresh anyway.
    if (changed_()) kept_.reset();
    if (kept_) return std::make_unique<KeptList>(*this, kept_, false);
    auto fresh = listAfresh();
    if (!fresh) return nullptr;
    return std::make_unique<KeptList>(*this, std::move(fresh), true);
}

HidOpenResult KeptListPlatform::open(const std::string& path) {
    auto opened = inner_->open(path);
    if (!opened.device) kept_.reset();
    return opened;
}

}  // namespace tavirel::hidapi
