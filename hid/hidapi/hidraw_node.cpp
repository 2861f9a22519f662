#include "hid/hidapi/hidraw_node.h"

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#endif

namespace tavirel::hidapi {

#if defined(__linux__)

namespace {

// "HID_ID=0003:00000FC5:0000B080": bus, vendor and product in hex.
bool hasHidId(const std::string& uevent) {
    std::ifstream file(uevent);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with("HID_ID=")) continue;
        unsigned bus = 0, vendor = 0, product = 0;
        char end = 0;
        return std::sscanf(line.c_str() + 7, "%x:%x:%x%c", &bus, &vendor, &product, &end) == 3;
    }
    return false;
}

}  // namespace

NodeKind hidrawNodeKind(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NodeKind::Missing : NodeKind::Other;
    if (!S_ISCHR(info.st_mode)) return NodeKind::Other;
    const std::string entry =
        "/sys/dev/char/" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    std::error_code error;
    const auto subsystem = std::filesystem::read_symlink(entry + "/subsystem", error);
    if (error || subsystem.filename() != "hidraw") return NodeKind::Other;
    return hasHidId(entry + "/device/uevent") ? NodeKind::Hidraw : NodeKind::Other;
}

#else

NodeKind hidrawNodeKind(const std::string&) {
    return NodeKind::Hidraw;
}

#endif

}  // namespace tavirel::hidapi
