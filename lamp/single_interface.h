// One particular lamp, chosen by its device path (lampctl --device): a view of
// a HID platform that lists only the interface at that path. The controller
// and LampDevice search it as they search the whole platform, so the chosen
// interface is still checked to be a lamp and still opened afresh for every
// command; nothing else on the bus is opened.
#pragma once

#include "lamp/hid_platform.h"

#include <memory>
#include <string>

namespace tavirel {

class SingleInterfacePlatform final : public HidPlatform {
public:
    // platform must outlive this view.
    SingleInterfacePlatform(HidPlatform& platform, std::string path)
        : platform_(platform), path_(std::move(path)) {}

    [[nodiscard]] std::unique_ptr<HidInterfaceList> listInterfaces() override;
    [[nodiscard]] HidOpenResult open(const std::string& path) override;

private:
    HidPlatform& platform_;
    std::string path_;
};

}  // namespace tavirel
