// For a program that stays up (the Linux tray, tavireld): a descriptor that
// turns readable when lamps may have come or gone, so that a lamp plugged back
// in is shown again (Session::lampsChanged). Defined by the hidapi platform
// (inotify on /dev: a hidraw node made, removed or given its owner) and by
// the simulated one (nothing ever changes there). Linux only: the Windows
// tray hears of devices through its window.
#pragma once

#include <memory>

namespace tavirel {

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
