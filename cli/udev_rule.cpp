#include "cli/udev_rule.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "lamp/drivers/driver_table.h"

namespace tavirel::cli {

namespace {

// Each id pair of the driver table once (models that share ids share a line).
std::vector<std::pair<std::uint16_t, std::uint16_t>> lampIds() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ids;
    for (const drivers::Driver* driver : drivers::kDrivers) {
        const drivers::Recognition& recognition = driver->recognition;
        for (std::uint16_t product : recognition.productIds) {
            const std::pair pair{recognition.vendorId, product};
            if (std::find(ids.begin(), ids.end(), pair) == ids.end()) ids.push_back(pair);
        }
    }
    return ids;
}

// One line per lamp: ATTRS matches the USB device above the hidraw node.
void addLines(std::string& rule, std::string_view grant) {
    for (const auto& [vendor, product] : lampIds()) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", %.*s\n",
                      vendor, product, static_cast<int>(grant.size()), grant.data());
        rule += line;
    }
}

}  // namespace

std::string udevRule() {
    std::string rule =
        "# Lets the user logged in at the seat drive the signal lamps without root.\n"
        "# Written by lampctl --udev-rule. Apply without replugging:\n"
        "#   udevadm control --reload && udevadm trigger\n";
    // uaccess grants the seat's user an ACL instead of opening the node to
    // everyone.
    addLines(rule, "TAG+=\"uaccess\"");
    const std::string group(kLampGroup);
    rule +=
        "# With nobody logged in (a service, a lingering user unit): the members of\n"
        "# the system group " +
        group +
        ", which the lampctl package makes (by hand:\n"
        "# addgroup --system " +
        group +
        "). Lines of their own: udev ignores a line whose\n"
        "# group it does not know, and the seat's lines above must stay.\n";
    addLines(rule, "GROUP=\"" + group + "\", MODE=\"0660\"");
    return rule;
}

}  // namespace tavirel::cli
