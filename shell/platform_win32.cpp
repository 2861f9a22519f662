// The program proper drives the lamps attached to the machine.
#include "hid/win32/win32_hid_platform.h"
#include "shell/hid_platform_factory.h"

std::unique_ptr<tavirel::HidPlatform> makeHidPlatform() {
    return std::make_unique<tavirel::win32::Win32HidPlatform>();
}
