#include "hid/hidapi/hidraw_node.h"

#if defined(__linux__)
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>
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

// The first line of a small sysfs attribute, without its newline; empty
// when there is none.
std::string attribute(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::array<char, 256> buffer;
    const ssize_t length = read(fd, buffer.data(), buffer.size());
    close(fd);
    if (length <= 0) return {};
    std::string_view text(buffer.data(), static_cast<std::size_t>(length));
    return std::string(text.substr(0, text.find('\n')));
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

// "0003:0FC5:B080.0007": a HID device's name in sysfs, bus first.
bool isHidDeviceName(std::string_view name) {
    if (name.size() < 16 || name[4] != ':' || name[9] != ':' || name[14] != '.') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == 4 || i == 9 || i == 14) continue;
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string usbPort(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
    // "../../devices/.../3-1.4/3-1.4:1.0/0003:0FC5:B080.0007/hidraw/hidraw0",
    // relative to the link's folder: the USB device is two up from the HID
    // device, when that is on bus 0003 (USB).
    const std::string target = linkTarget("/sys/dev/char/" + numberText(info));
    if (target.empty()) return {};
    std::vector<std::string_view> folders;
    if (target.front() != '/') folders = {"sys", "dev", "char"};
    std::string_view rest(target);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part == "..") {
            if (folders.empty()) return {};
            folders.pop_back();
        } else if (!part.empty() && part != ".") {
            folders.push_back(part);
        }
    }
    auto hid = std::find_if(folders.rbegin(), folders.rend(), isHidDeviceName);
    if (hid == folders.rend() || !hid->starts_with("0003:")) return {};
    const auto hidAt = static_cast<std::size_t>(folders.rend() - hid) - 1;
    if (hidAt < 2) return {};
    const std::size_t usbDevice = hidAt - 2;
    std::string device;
    for (std::size_t i = 0; i <= usbDevice; ++i) {
        device += '/';
        device += folders[i];
    }
    const std::string bus = attribute(device + "/busnum");
    const std::string devpath = attribute(device + "/devpath");
    if (bus.empty() || devpath.empty()) return {};
    return bus + "-" + devpath;
}

#else

NodeLook lookAtNode(const std::string&) {
    return {NodeKind::Hidraw, {}};
}

std::string nodePlugging(const std::string&) {
    return {};
}

std::string usbPort(const std::string&) {
    return {};
}

#endif

}  // namespace tavirel::hidapi
