// The HID platform a program drives, chosen when it is linked: every program
// (the Windows tray, the Linux tray, lampctl and their test builds) calls this
// one function, and links exactly one of its definitions:
//   hid/win32/platform_factory.cpp    the lamps of a Windows machine
//   hid/hidapi/platform_factory.cpp   the lamps hidapi finds (hidraw on Linux)
//   hid/sim/simulated_setup.cpp       the test builds' one simulated lamp
// Each is an object library of its own (tavirel_platform_*), so linking two
// is an error rather than a silent choice.
#pragma once

#include "lamp/hid_platform.h"

#include <memory>

namespace tavirel {

[[nodiscard]] std::unique_ptr<HidPlatform> makeHidPlatform();

// For a program that stays up and runs command after command (the Linux
// tray): it may keep what it learnt of the bus between commands, as long as
// every search still ends at the interfaces attached now
// (hid/hidapi/kept_list_platform.h). Defined by the hidapi and simulated
// platforms; the Windows tray searches afresh every time.
[[nodiscard]] std::unique_ptr<HidPlatform> makeLongLivedHidPlatform();

}  // namespace tavirel
