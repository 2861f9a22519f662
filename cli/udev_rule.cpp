#include "cli/udev_rule.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "lamp/drivers/driver_table.h"

namespace tavirel::cli {

std::string udevRule() {
    std::string rule =
        "# Lets the user logged in at the seat drive the signal lamps without root.\n"
        "# Written by lampctl --udev-rule. Apply without replugging:\n"
        "#   udevadm control --reload && udevadm trigger\n";
    // One line per id pair of the driver table, each pair once (models that
    // share ids share a line).
    std::vector<std::pair<std::uint16_t, std::uint16_t>> written;
    for (const drivers::Driver* driver : drivers::kDrivers) {
        const drivers::Recognition& ids = driver->recognition;
        for (std::uint16_t product : ids.productIds) {
            if (std::find(written.begin(), written.end(), std::pair{ids.vendorId, product}) != written.end())
                continue;
            written.emplace_back(ids.vendorId, product);
            char line[160];
            // ATTRS matches the USB device above the hidraw node; uaccess grants
            // the seat's user an ACL instead of opening the node to everyone.
            std::snprintf(line, sizeof line,
                          "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
                          "TAG+=\"uaccess\"\n",
                          ids.vendorId, product);
            rule += line;
        }
    }
    return rule;
}

}  // namespace tavirel::cli
