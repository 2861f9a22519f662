// Whether a path names a hidraw character device whose HID ids the kernel
// shows, checked before the path reaches hidapi. hidapi 0.13's hid_open_path
// takes any file: on one that is not a hidraw node its first ioctl fails and
// it then reads memory it has already freed.
#pragma once

#include <string>

namespace tavirel::hidapi {

// Linux: a character device whose sysfs entry is in the hidraw class and
// whose HID device's uevent has a well-formed HID_ID. Elsewhere always true.
[[nodiscard]] bool isHidrawNode(const std::string& path);

}  // namespace tavirel::hidapi
