#include "cli/hid_platform_factory.h"
#include "hid/win32/win32_hid_platform.h"

namespace tavirel::cli {

std::unique_ptr<HidPlatform> makeHidPlatform() {
    return std::make_unique<win32::Win32HidPlatform>();
}

}  // namespace tavirel::cli
