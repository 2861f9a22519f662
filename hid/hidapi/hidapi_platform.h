// The core's HID platform over hidapi: hidraw on Linux, IOHidManager on macOS.
#pragma once

#include "lamp/hid_platform.h"

#include <string>
#include <unordered_map>

namespace tavirel::hidapi {

// Owns hidapi's global state: hid_init on construction, hid_exit on
// destruction. Keep one per process.
class HidapiPlatform final : public HidPlatform {
public:
    HidapiPlatform();
    ~HidapiPlatform() override;
    HidapiPlatform(const HidapiPlatform&) = delete;
    HidapiPlatform& operator=(const HidapiPlatform&) = delete;

    std::unique_ptr<HidInterfaceList> listInterfaces() override;
    HidOpenResult open(const std::string& path) override;

    // What the latest list said of each path, and which plugging-in of its
    // node it saw then.
    struct Listed {
        HidIdentity identity;
        std::string plugging;
    };

private:
    bool initialised_ = false;
    std::unordered_map<std::string, Listed> listed_;
};

}  // namespace tavirel::hidapi
