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

bool hasProduct(const Driver& driver, std::string_view product) {
    return !driver.productMatches || (!product.empty() && driver.productMatches(product));
}

}  // namespace

const Driver* recognise(const HidIdentity& identity) {
    for (const Driver* driver : kDrivers) {
        if (hasIds(*driver, identity.attributes) && hasUsage(*driver, identity.capabilities) &&
            hasProduct(*driver, identity.product))
            return driver;
    }
    return nullptr;
}

const Driver* recognise(HidDevice& device, const ProductString& product) {
    const auto attributes = device.attributes();
    if (!attributes) return nullptr;
    std::optional<HidCapabilities> caps;
    std::optional<std::string> productString;
    for (const Driver* driver : kDrivers) {
        if (!hasIds(*driver, *attributes)) continue;
        if (driver->productMatches) {
            if (!productString) productString = product ? product() : std::string();
            if (!hasProduct(*driver, *productString)) continue;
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
