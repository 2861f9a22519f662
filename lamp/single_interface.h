// One particular lamp, chosen by its device path (lampctl --device): a view of
// a HID platform that lists only the interface at that path. The controller
// and LampDevice search it as they search the whole platform, so the chosen
// interface is still checked to be a lamp and still opened afresh for every
// command; nothing else on the bus is opened.
#pragma once

#include "lamp/hid_platform.h"
#include "lamp/lamp_record.h"

#include <memory>
#include <optional>
#include <string>

namespace tavirel {

class SingleInterfacePlatform final : public HidPlatform {
public:
    // platform must outlive this view. Its list's ids for path are looked up
    // in the platform's own list on every listing.
    SingleInterfacePlatform(HidPlatform& platform, std::string path)
        : platform_(platform), path_(std::move(path)) {}
    // A lamp of the records one listing gave: the view lists it with the
    // ids that listing had for it (none for a path it did not list) and
    // lists nothing afresh.
    SingleInterfacePlatform(HidPlatform& platform, const LampRecord& record)
        : platform_(platform),
          path_(record.path),
          identity_(record.listed() ? std::optional(record.identity) : std::nullopt),
          lookUp_(false) {}

    [[nodiscard]] std::unique_ptr<HidInterfaceList> listInterfaces() override;
    [[nodiscard]] HidOpenResult open(const std::string& path) override;

private:
    HidPlatform& platform_;
    std::string path_;
    std::optional<HidIdentity> identity_;
    bool lookUp_ = true;  // identity_ is to be asked of the platform's list
};

}  // namespace tavirel
