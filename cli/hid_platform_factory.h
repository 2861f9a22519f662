// The HID platform of the system lampctl was built for; one implementation
// file per platform is compiled in.
#pragma once

#include <memory>

#include "lamp/hid_platform.h"

namespace tavirel::cli {

[[nodiscard]] std::unique_ptr<HidPlatform> makeHidPlatform();

}  // namespace tavirel::cli
