#include "cli/hid_platform_factory.h"
#include "hid/hidapi/hidapi_platform.h"

namespace tavirel::cli {

std::unique_ptr<HidPlatform> makeHidPlatform() {
    return std::make_unique<hidapi::HidapiPlatform>();
}

}  // namespace tavirel::cli
