#include "cli/udev_rule.h"

#include <cstdio>

#include "lamp/lamp_device.h"

namespace tavirel::cli {

std::string udevRule() {
    std::string rule =
        "# Lets the user logged in at the seat drive the signal lamp without root.\n"
        "# Written by lampctl --udev-rule. Apply without replugging:\n"
        "#   udevadm control --reload && udevadm trigger\n";
    for (std::uint16_t product : kLampProductIds) {
        char line[160];
        // ATTRS matches the USB device above the hidraw node; uaccess grants
        // the seat's user an ACL instead of opening the node to everyone.
        std::snprintf(line, sizeof line,
                      "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
                      "TAG+=\"uaccess\"\n",
                      kLampVendorId, product);
        rule += line;
    }
    return rule;
}

}  // namespace tavirel::cli
