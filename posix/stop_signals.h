// The POSIX signals that ask a program to stop (SIGTERM, SIGINT; lampctl's
// wait also SIGHUP), turned into a descriptor that becomes readable when one
// arrives: every Linux program's event loop polls it beside its other work,
// so the program stops through its normal path. One helper for tavireld,
// tavirel-mqtt, the tray and lampctl.
//
// The signals are blocked for the whole process, so make it before any
// thread starts (Qt's, PipeWire's): a thread that has them unblocked would
// take them past the descriptor. They stay blocked when it goes: a program on
// its way out finishes what it does, and a second Ctrl-C must not cut that short.
#pragma once

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>

#include "posix/unique_fd.h"

namespace tavirel::posix {

class StopSignals {
public:
    // Blocks the signals and opens the descriptor; on failure neither is
    // done (the mask is as it was) and the object is false.
    explicit StopSignals(std::initializer_list<int> numbers = {SIGTERM, SIGINT}) {
        sigset_t stops;
        sigemptyset(&stops);
        for (int number : numbers) sigaddset(&stops, number);
        sigset_t previous;
        if (::sigprocmask(SIG_BLOCK, &stops, &previous) != 0) return;
        fd_ = UniqueFd(::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK));
        if (!fd_) ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    }

    [[nodiscard]] explicit operator bool() const { return static_cast<bool>(fd_); }
    // Readable once a stop signal is pending.
    [[nodiscard]] int fd() const { return fd_.get(); }

    // Takes one pending stop signal; its number, or 0 when none is pending.
    int take() {
        signalfd_siginfo info{};
        if (::read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
        return static_cast<int>(info.ssi_signo);
    }

private:
    UniqueFd fd_;
};

}  // namespace tavirel::posix
