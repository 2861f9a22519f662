// The HID platform the tray program drives. Chosen at link time by one small
// source file: the hidapi adapter in the installed program, a simulated bus in
// the test build, so the shell itself never knows which it got.
#pragma once

#include <memory>

#include "lamp/hid_platform.h"

namespace tavirel::qt {

[[nodiscard]] std::unique_ptr<HidPlatform> createLampPlatform();

}  // namespace tavirel::qt
