// For a program that stays up (the Linux tray, tavireld): a descriptor that
// turns readable when lamps may have come or gone, so that a lamp plugged back
// in is shown again (Session::lampsChanged). Defined by the hidapi platform
// (inotify on /dev: a hidraw node made, removed or given its owner) and by
// the simulated one (nothing ever changes there). Linux only: the Windows
// tray hears of devices through its window.
#pragma once

#include <chrono>
#include <memory>

namespace tavirel {

// A node may come before the kernel's sysfs entry for it, or before udev lets
// this user open it: after each change a program looks for its lamp again
// this often, this many times (a second in all), so the lamp shows again
// within a second of its node appearing.
inline constexpr std::chrono::milliseconds kLookAgainEvery{250};
inline constexpr int kLooksAfterChange = 4;

class LampWatch {
public:
    virtual ~LampWatch() = default;
    // Readable when something changed; -1 when there is nothing to watch.
    [[nodiscard]] virtual int fd() const = 0;
    // Once fd() was readable: whether a lamp's node came or went (the
    // descriptor is drained either way). Never blocks.
    [[nodiscard]] virtual bool changed() = 0;
};

[[nodiscard]] std::unique_ptr<LampWatch> makeLampWatch();

}  // namespace tavirel
