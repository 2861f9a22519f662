// The Linux programs reach the lamps through hidapi (hidraw).
#include "hid/platform_factory.h"
#include "hid/hidapi/hidapi_platform.h"

namespace tavirel {

std::unique_ptr<HidPlatform> makeHidPlatform() {
    return std::make_unique<hidapi::HidapiPlatform>();
}

}  // namespace tavirel
