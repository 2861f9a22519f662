// Whether hidraw nodes came or went since the last look: inotify on /dev,
// where the kernel makes and removes the nodes and udev sets their owners.
// Needs no udev library and no daemon; under umockdev it watches the
// testbed's /dev.
#pragma once

namespace tavirel::hidapi {

class HidrawWatch {
public:
    HidrawWatch();
    ~HidrawWatch();
    HidrawWatch(const HidrawWatch&) = delete;
    HidrawWatch& operator=(const HidrawWatch&) = delete;

    // True when a hidraw node was made, removed or changed since the last
    // call, when events were lost, and always when /dev cannot be watched.
    // Never blocks.
    [[nodiscard]] bool changed();
    // Readable when there is news for changed(); -1 when /dev cannot be watched.
    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace tavirel::hidapi
