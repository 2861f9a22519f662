#include "lamp/drivers/driver_table.h"

#include <algorithm>

namespace tavirel::drivers {

bool hasIds(const Driver& driver, const HidAttributes& attributes) {
    const Recognition& r = driver.recognition;
    return attributes.vendorId == r.vendorId &&
           std::find(r.productIds.begin(), r.productIds.end(), attributes.productId) != r.productIds.end();
}

namespace {

bool hasUsage(const Driver& driver, const HidCapabilities& caps) {
    const auto& usage = driver.recognition.usage;
    return !usage || (caps.usagePage == usage->usagePage && caps.usage == usage->usage);
}

bool hasStrings(const Driver& driver, const DeviceStrings& strings) {
    return (!driver.productMatches || (!strings.product.empty() && driver.productMatches(strings.product))) &&
           (!driver.serialMatches || (!strings.serial.empty() && driver.serialMatches(strings.serial)));
}

}  // namespace

const Driver* recognise(const HidIdentity& identity) {
    const DeviceStrings strings{identity.product, identity.serial};
    for (const Driver* driver : kDrivers) {
        if (hasIds(*driver, identity.attributes) && hasUsage(*driver, identity.capabilities) &&
            hasStrings(*driver, strings))
            return driver;
    }
    return nullptr;
}

const Driver* recognise(HidDevice& device, const StringsOf& strings) {
    const auto attributes = device.attributes();
    if (!attributes) return nullptr;
    std::optional<HidCapabilities> caps;
    std::optional<DeviceStrings> read;
    for (const Driver* driver : kDrivers) {
        if (!hasIds(*driver, *attributes)) continue;
        if (driver->productMatches || driver->serialMatches) {
            if (!read) read = strings ? strings() : DeviceStrings{};
            if (!hasStrings(*driver, *read)) continue;
        }
        if (driver->recognition.usage && !caps) {
            caps = device.capabilities();
            if (!caps) return nullptr;
        }
        if (!caps || hasUsage(*driver, *caps)) return driver;
    }
    return nullptr;
}

}  // namespace tavirel::drivers
