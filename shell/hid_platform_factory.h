// The one thing that differs between the program and its test build: the HID
// platform the main window's lamp talks through. Each build links exactly one
// definition (platform_win32.cpp or platform_simulated.cpp).
#pragma once

#include "lamp/hid_platform.h"

#include <memory>

[[nodiscard]] std::unique_ptr<tavirel::HidPlatform> makeHidPlatform();
