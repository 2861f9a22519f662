// Whether a tray program runs in this session, known without the bus: the
// tray holds a lock on $XDG_RUNTIME_DIR/tavirel/tray.lock for its whole life,
// and a client only tests it. The kernel drops the lock when the process ends,
// however it ends, so a crashed tray never leaves a false "running" behind; the
// file itself says nothing. Linux only (the Windows clients find the tray's
// window instead).
#pragma once

#include <optional>
#include <string>

#include "posix/unique_fd.h"

namespace tavirel::handover {

// The lock's file; nullopt without XDG_RUNTIME_DIR (then there is no rendezvous).
[[nodiscard]] std::optional<std::string> trayLockPath();

enum class TrayPresence {
    Running,  // a live process holds the lock: ask it on the bus
    Absent,   // nobody holds it (or the file is not there): no tray runs
    Unknown,  // no XDG_RUNTIME_DIR, or the lock could not be tested: ask the bus
};

// A few system calls, no bus: open, test, close.
[[nodiscard]] TrayPresence trayPresence();

// The tray's side: the lock, held until this object is destroyed.
class TrayLock {
public:
    // nullopt when the lock cannot be placed. error says why when the caller
    // should tell: empty without XDG_RUNTIME_DIR (the clients then ask the
    // bus) and when another live process holds it (the bus name then says
    // which program is the session's tray).
    [[nodiscard]] static std::optional<TrayLock> take(std::string& error);

private:
    explicit TrayLock(int fd) : fd_(fd) {}
    posix::UniqueFd fd_;
};

}  // namespace tavirel::handover
