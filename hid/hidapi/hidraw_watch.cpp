#include "hid/hidapi/hidraw_watch.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>
#endif

namespace tavirel::hidapi {

#if defined(__linux__)

HidrawWatch::HidrawWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // IN_ATTRIB: udev gives a new node its owner and mode after the kernel
    // made it; until then it may not open.
    if (fd_ >= 0 &&
        inotify_add_watch(fd_, "/dev",
                          IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

HidrawWatch::~HidrawWatch() {
    if (fd_ >= 0) close(fd_);
}

bool HidrawWatch::changed() {
    if (fd_ < 0) return true;
    bool changed = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    // Bounded: a /dev that keeps changing cannot hold the caller here.
    for (int reads = 0; reads < 64; ++reads) {
        const ssize_t length = read(fd_, buffer.data(), buffer.size());
        if (length <= 0) return changed;  // EAGAIN: nothing more
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const std::string_view name(buffer.data() + at + sizeof event, event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0 || name.starts_with("hidraw")) changed = true;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return true;
}

#else

HidrawWatch::HidrawWatch() = default;
HidrawWatch::~HidrawWatch() = default;
bool HidrawWatch::changed() {
    return true;
}

#endif

}  // namespace tavirel::hidapi
