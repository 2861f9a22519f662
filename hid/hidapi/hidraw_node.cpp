#include "hid/hidapi/hidraw_node.h"

#if defined(__linux__)
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#endif

namespace tavirel::hidapi {

#if defined(__linux__)

namespace {

// System calls, not streams: this runs before every open of a lamp, and a
// stream's set-up costs more than the reads themselves.
std::string linkTarget(const std::string& link) {
    std::array<char, PATH_MAX> buffer;
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// "HID_ID=0003:00000FC5:0000B080": bus, vendor and product in hex.
bool hasHidId(const std::string& uevent) {
    const int fd = open(uevent.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    // A HID device's uevent is a few hundred bytes, given whole in one read.
    std::array<char, 4096> buffer;
    const ssize_t length = read(fd, buffer.data(), buffer.size());
    close(fd);
    if (length <= 0) return false;
    std::string_view rest(buffer.data(), static_cast<std::size_t>(length));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.starts_with("HID_ID=")) continue;
        unsigned bus = 0, vendor = 0, product = 0;
        char after = 0;
        const std::string value(line.substr(7));
        return std::sscanf(value.c_str(), "%x:%x:%x%c", &bus, &vendor, &product, &after) == 3;
    }
    return false;
}

std::string numberText(const struct stat& info) {
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

std::string pluggingOf(const struct stat& info, const std::string& number) {
    const std::string entry = linkTarget("/sys/dev/char/" + number);
    if (entry.empty()) return {};
    return number + " " + std::to_string(info.st_ino) + " " + entry;
}

}  // namespace

NodeLook lookAtNode(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? NodeKind::Missing : NodeKind::Other, {}};
    if (!S_ISCHR(info.st_mode)) return {};
    const std::string number = numberText(info);
    const std::string entry = "/sys/dev/char/" + number;
    const std::string subsystem = linkTarget(entry + "/subsystem");
    if (subsystem != "hidraw" && !subsystem.ends_with("/hidraw")) return {};
    if (!hasHidId(entry + "/device/uevent")) return {};
    return {NodeKind::Hidraw, pluggingOf(info, number)};
}

std::string nodePlugging(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
    return pluggingOf(info, numberText(info));
}

#else

NodeLook lookAtNode(const std::string&) {
    return {NodeKind::Hidraw, {}};
}

std::string nodePlugging(const std::string&) {
    return {};
}

#endif

}  // namespace tavirel::hidapi
