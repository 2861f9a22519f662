// What the node at a path is, looked at before the path reaches hidapi:
//   - whether it is a hidraw character device whose HID ids the kernel shows.
//     hidapi 0.13's hid_open_path takes any file: on one that is not a hidraw
//     node its first ioctl fails and it then reads memory it has already
//     freed;
//   - which plugging-in of its device it stands for now.
#pragma once

#include <string>

namespace tavirel::hidapi {

enum class NodeKind {
    Hidraw,   // a character device in the hidraw class with a well-formed HID_ID
    Missing,  // nothing at that path
    Other,    // a file, a directory, or another kind of device
};

struct NodeLook {
    NodeKind kind = NodeKind::Other;
    std::string plugging;  // nodePlugging's text; empty unless kind is Hidraw
};

// Linux: whether the sysfs entry of the character device at path is in the
// hidraw class and its HID device's uevent has a well-formed HID_ID, and its
// plugging. Elsewhere always Hidraw, with no plugging.
[[nodiscard]] NodeLook lookAtNode(const std::string& path);

// Linux: the device number and inode of the node at path (followed as open
// follows it) and the sysfs entry that number stands for, as
//   "241:0 1187 ../../devices/.../0003:0FC5:B080.0007/hidraw/hidraw0".
// A device pulled out and plugged back in comes back under a new name, the
// kernel numbering every HID device it adds afresh (".0007"), and as a new
// node, which devtmpfs gives a new inode: so the text changes even when the
// path and the device number are the same again. Empty when the path names no
// character device with a sysfs entry, and always elsewhere.
[[nodiscard]] std::string nodePlugging(const std::string& path);

// Linux: where the USB device behind the hidraw node at path is plugged in,
// as sysfs names it: its bus number and devpath ("3-1.4": bus 3, port 4 of
// the hub on port 1), the name udev gives the device and lsusb -t shows.
// Empty for a device on another bus (Bluetooth, I2C, uhid), when the path
// names no hidraw node, and always elsewhere.
[[nodiscard]] std::string usbPort(const std::string& path);

}  // namespace tavirel::hidapi
