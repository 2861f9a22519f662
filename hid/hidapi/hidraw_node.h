// Whether a path names a hidraw character device whose HID ids the kernel
// shows, checked before the path reaches hidapi. hidapi 0.13's hid_open_path
// takes any file: on one that is not a hidraw node its first ioctl fails and
// it then reads memory it has already freed.
#pragma once

#include <string>

namespace tavirel::hidapi {

enum class NodeKind {
    Hidraw,   // a character device in the hidraw class with a well-formed HID_ID
    Missing,  // nothing at that path
    Other,    // a file, a directory, or another kind of device
};

// Linux: whether the sysfs entry of the character device at path is in the
// hidraw class and its HID device's uevent has a well-formed HID_ID.
// Elsewhere always Hidraw.
[[nodiscard]] NodeKind hidrawNodeKind(const std::string& path);

}  // namespace tavirel::hidapi
