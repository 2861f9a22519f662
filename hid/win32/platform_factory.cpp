// The Windows programs drive the lamps attached to the machine.
#include "hid/platform_factory.h"
#include "hid/win32/win32_hid_platform.h"

namespace tavirel {

std::unique_ptr<HidPlatform> makeHidPlatform() {
    return std::make_unique<win32::Win32HidPlatform>();
}

}  // namespace tavirel
