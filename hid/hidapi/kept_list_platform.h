// A HID platform for a program that stays up and runs command after command
// (the Linux tray): it keeps the list of interfaces between searches, so that
// a command does not pay for a full enumeration, and still ends every search
// at the interfaces attached now:
//   - when the system says the bus changed, the next search lists afresh;
//   - an interface of the kept list that cannot be opened drops the list;
//   - a search that goes past the end of the kept list (none of them was what
//     the caller looked for, or none opened) goes on through the interfaces
//     of a fresh list that the kept one did not name: a walk over the whole
//     list (a listing of the lamps) names each interface once.
// It moves no bytes and knows nothing of lamps: what the caller looks for is
// the caller's business.
#pragma once

#include "lamp/hid_platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavirel::hidapi {

class KeptListPlatform final : public HidPlatform {
public:
    // changed: true when the bus may have changed since its last call (also
    // when it cannot tell).
    KeptListPlatform(std::unique_ptr<HidPlatform> inner, std::function<bool()> changed);

    std::unique_ptr<HidInterfaceList> listInterfaces() override;
    HidOpenResult open(const std::string& path) override;

    // Each interface's path, and the ids its list gave (for a lamp that
    // cannot be opened).
    struct Listed {
        std::string path;
        std::optional<HidIdentity> identity;
        friend bool operator==(const Listed&, const Listed&) = default;
    };
    using Paths = std::vector<Listed>;
    // A fresh list from the inner platform, kept from now on; nullptr when it
    // cannot list.
    std::shared_ptr<const Paths> listAfresh();

private:
    std::unique_ptr<HidPlatform> inner_;
    std::function<bool()> changed_;
    std::shared_ptr<const Paths> kept_;
};

}  // namespace tavirel::hidapi
