// The installed program: lamps reached through hidapi (hidraw on Linux).
#include "hid/hidapi/hidapi_platform.h"
#include "qt/lamp_platform.h"

namespace tavirel::qt {

std::unique_ptr<HidPlatform> createLampPlatform() {
    return std::make_unique<hidapi::HidapiPlatform>();
}

}  // namespace tavirel::qt
