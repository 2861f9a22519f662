// with_emulated_lamp [--layout N] [--lamps N] [--no-serial N] [--maker NAME]... [--report-log FILE]
//                    [--transfer-log DIR] [--pull-on-usr1]
//                    [--swap-on-usr2 | --return-on-usr2 | --add-on-usr2] [--stamps]
//                    [--replug-on-hup] [--camera FILE]
//                    [--root-only [--group-on-usr1 GID]] [--linger SECONDS] -- PROGRAM [ARGS...]
// Runs PROGRAM against emulated lamps on the real hidapi, for trying lampctl
// or the tray program by hand and for benchmarks. Exits with PROGRAM's status,
// and prints what each lamp received on stderr when PROGRAM has ended. With
// --report-log, every report a lamp accepts is appended to FILE as it arrives,
// one line: report id, command, low mask, high mask, length. With
// --no-serial N, the N-th of our own lamps (from 1) reports no serial: it is
// known by its port. Each --maker
// plugs in, after the --lamps of our own (which may be 0 then), another
// maker's lamp as tests/umockdev/emulations.h emulates it: blink1, luxafor,
// busylight, blynclight, status-indicator, blinkstick (the first one, serial
// "-1.x") or blinkstick-multi (serial "-3.x"). With --transfer-log, every
// transfer that reaches a lamp is written to DIR/hidrawN.log as
// LampTestbed::logTransfersTo says; with --stamps too, each line ends with
// its CLOCK_MONOTONIC time ("... ok at SECONDS"), and a lamp that goes dark
// by itself says when ("dark at SECONDS"). With --linger, the lamps stay
// plugged in that long after PROGRAM has ended, so that one which goes dark
// by itself can. With
// --pull-on-usr1, SIGUSR1 pulls every lamp out while PROGRAM runs. With
// --swap-on-usr2, SIGUSR2 pulls every lamp out and plugs in another one, of
// the same layout, at a node of its own. With --return-on-usr2, SIGUSR2
// plugs every lamp pulled out back in as a real one comes back: its old node
// and sysfs entry gone, the same lamp (serial, port, layout), dark, at the
// next node. With --add-on-usr2, SIGUSR2 plugs in one more lamp of our own,
// of the same layout, at the next port (serial TBn). With --replug-on-hup,
// SIGHUP pulls every lamp out and plugs it back in at once, under the same node. With
// --camera, PROGRAM also sees a camera at /dev/video0; the real path of its
// node is written to FILE, for a test to hold it open as a camera user would.
// With --root-only every lamp's node opens for root alone (mode 0600), as
// before the udev rule; with --group-on-usr1 too, SIGUSR1 gives each to the
// group GID (mode 0660), as the rule's group line does (instead of a pull).
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hid/sim/report_log.h"
#include "posix/unique_fd.h"
#include "tests/umockdev/emulations.h"
#include "tests/umockdev/lamp_testbed.h"

extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: with_emulated_lamp [--layout N] [--lamps N] [--no-serial N] [--maker NAME]... "
    "[--report-log FILE] [--transfer-log DIR [--stamps]] [--pull-on-usr1] "
    "[--swap-on-usr2 | --return-on-usr2 | --add-on-usr2] [--replug-on-hup] "
    "[--camera FILE] [--root-only [--group-on-usr1 GID]] [--linger SECONDS] -- PROGRAM [ARGS...]\n"
    "  NAME: blink1, luxafor, busylight, blynclight, status-indicator, blinkstick, blinkstick-multi\n";

volatile sig_atomic_t pullRequested = 0;
volatile sig_atomic_t swapRequested = 0;
volatile sig_atomic_t addRequested = 0;
volatile sig_atomic_t returnRequested = 0;
volatile sig_atomic_t replugRequested = 0;
volatile sig_atomic_t groupRequested = 0;

void requestPull(int) {
    pullRequested = 1;
}

void requestSwap(int) {
    swapRequested = 1;
}

void requestAdd(int) {
    addRequested = 1;
}

void requestReturn(int) {
    returnRequested = 1;
}

void requestReplug(int) {
    replugRequested = 1;
}

void requestGroup(int) {
    groupRequested = 1;
}

// The requests are blocked in every thread and taken by main alone, only
// while it waits in ppoll, which changes the lamps in that thread (unplug
// takes a lock, not for a handler). Left open, a request went to whichever
// thread the kernel chose, often one of the testbed's, and waited unseen until
// the next signal woke main.
void onSignal(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The other makers' lamps by the names --maker takes.
std::optional<tavirel::testbed::Emulation> emulationNamed(std::string_view name) {
    if (name == "blink1") return tavirel::testbed::blink1Emulation();
    if (name == "luxafor") return tavirel::testbed::luxaforFlagEmulation();
    if (name == "busylight") return tavirel::testbed::busylightOmegaEmulation();
    if (name == "blynclight") return tavirel::testbed::blynclightEmulation();
    if (name == "status-indicator") return tavirel::testbed::statusIndicatorEmulation();
    if (name == "blinkstick") return tavirel::testbed::blinkStickEmulation("BS000563-1.1");
    if (name == "blinkstick-multi") return tavirel::testbed::blinkStickEmulation("BS008173-3.0");
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    tavirel::testbed::runUnderPreload(argv);
    unsigned long layout = 0;
    unsigned long lamps = 1;
    unsigned long noSerial = 0;  // none
    std::string reportLog;
    std::string transferLog;
    bool stamps = false;
    unsigned long lingerSeconds = 0;
    std::vector<tavirel::testbed::Emulation> makers;
    bool pullOnUsr1 = false;
    bool swapOnUsr2 = false;
    bool addOnUsr2 = false;
    bool returnOnUsr2 = false;
    bool replugOnHup = false;
    bool rootOnly = false;
    long groupOnUsr1 = -1;
    std::string cameraFile;
    int first = 1;
    for (; first < argc && std::string_view(argv[first]) != "--"; ++first) {
        const std::string_view option = argv[first];
        if ((option == "--layout" || option == "--lamps" || option == "--no-serial") && first + 1 < argc) {
            (option == "--layout"  ? layout
             : option == "--lamps" ? lamps
                                   : noSerial) = std::strtoul(argv[++first], nullptr, 0);
        } else if (option == "--report-log" && first + 1 < argc) {
            reportLog = argv[++first];
        } else if (option == "--transfer-log" && first + 1 < argc) {
            transferLog = argv[++first];
        } else if (option == "--stamps") {
            stamps = true;
        } else if (option == "--linger" && first + 1 < argc) {
            lingerSeconds = std::strtoul(argv[++first], nullptr, 0);
        } else if (option == "--maker" && first + 1 < argc && emulationNamed(argv[first + 1])) {
            makers.push_back(*emulationNamed(argv[++first]));
        } else if (option == "--camera" && first + 1 < argc) {
            cameraFile = argv[++first];
        } else if (option == "--pull-on-usr1") {
            pullOnUsr1 = true;
        } else if (option == "--swap-on-usr2") {
            swapOnUsr2 = true;
        } else if (option == "--add-on-usr2") {
            addOnUsr2 = true;
        } else if (option == "--return-on-usr2") {
            returnOnUsr2 = true;
        } else if (option == "--replug-on-hup") {
            replugOnHup = true;
        } else if (option == "--root-only") {
            rootOnly = true;
        } else if (option == "--group-on-usr1" && first + 1 < argc) {
            groupOnUsr1 = std::strtol(argv[++first], nullptr, 10);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (first + 1 >= argc || int{swapOnUsr2} + int{returnOnUsr2} + int{addOnUsr2} > 1 ||
        (groupOnUsr1 >= 0 && (!rootOnly || pullOnUsr1)) || lamps + makers.size() < 1 ||
        lamps + makers.size() > tavirel::testbed::LampTestbed::kMaxDevices) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    sigset_t requests;
    sigemptyset(&requests);
    for (const int signal : {SIGUSR1, SIGUSR2, SIGHUP}) sigaddset(&requests, signal);
    sigset_t open;  // the mask inside ppoll, and PROGRAM's
    pthread_sigmask(SIG_BLOCK, &requests, &open);

    tavirel::testbed::LampTestbed bed;
    if (!transferLog.empty())
        bed.logTransfersTo(transferLog, stamps ? tavirel::testbed::LampTestbed::LogStamps::Monotonic
                                               : tavirel::testbed::LampTestbed::LogStamps::None);
    for (unsigned long i = 0; i < lamps; ++i) {
        tavirel::testbed::LampTestbed::UsbPlace place;
        if (i + 1 == noSerial) place.serial = "";
        bed.addLamp(static_cast<std::uint16_t>(layout), 0xB080, place);
    }
    for (const auto& maker : makers) bed.addEmulation(maker);
    if (rootOnly)
        for (const auto& node : bed.nodes()) bed.openOnlyForRoot(node);
    if (!reportLog.empty()) {
        bed.onReport(tavirel::sim::appendReportsTo(reportLog));
    }
    if (!cameraFile.empty()) std::ofstream(cameraFile) << bed.addCamera() << '\n';

    if (pullOnUsr1) onSignal(SIGUSR1, requestPull);
    if (swapOnUsr2) onSignal(SIGUSR2, requestSwap);
    if (addOnUsr2) onSignal(SIGUSR2, requestAdd);
    if (returnOnUsr2) onSignal(SIGUSR2, requestReturn);
    if (replugOnHup) onSignal(SIGHUP, requestReplug);
    if (groupOnUsr1 >= 0) onSignal(SIGUSR1, requestGroup);

    std::vector<std::string> returned;  // each lamp comes back once
    pid_t pid = -1;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &open);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int error = posix_spawnp(&pid, argv[first + 1], nullptr, &attributes, argv + first + 1, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "with_emulated_lamp: cannot start %s: %s\n", argv[first + 1],
                     std::strerror(error));
        return 127;
    }
    // glibc's pidfd_open has no C linkage in C++ here; the system call has.
    const tavirel::posix::UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (exited.get() < 0) std::perror("with_emulated_lamp: pidfd_open (no requests taken)");
    for (;;) {
        pollfd program{exited.get(), POLLIN, 0};
        if (exited.get() < 0 || ppoll(&program, 1, nullptr, &open) > 0) break;
        if (pullRequested) {
            pullRequested = 0;
            for (const auto& node : bed.nodes()) {
                if (bed.snapshot(node).present) bed.unplug(node);
            }
            std::fputs("with_emulated_lamp: lamps pulled out\n", stderr);
        }
        if (addRequested) {
            addRequested = 0;
            const std::string node = bed.addLamp(static_cast<std::uint16_t>(layout));
            std::fprintf(stderr, "with_emulated_lamp: one more lamp plugged in at %s\n", node.c_str());
        }
        if (swapRequested) {
            swapRequested = 0;
            for (const auto& node : bed.nodes()) bed.unplug(node);
            const std::string node = bed.addLamp(static_cast<std::uint16_t>(layout));
            std::fprintf(stderr, "with_emulated_lamp: lamps swapped for %s\n", node.c_str());
        }
        if (returnRequested) {
            returnRequested = 0;
            for (const auto& node : bed.nodes()) {
                if (bed.snapshot(node).present || std::ranges::find(returned, node) != returned.end())
                    continue;
                returned.push_back(node);
                const std::string anew = bed.plugBackAnew(node);
                std::fprintf(stderr, "with_emulated_lamp: %s plugged back in as %s\n", node.c_str(),
                             anew.c_str());
            }
        }
        if (replugRequested) {
            replugRequested = 0;
            for (const auto& node : bed.nodes()) {
                bed.unplug(node);
                bed.replug(node);
            }
            std::fputs("with_emulated_lamp: lamps pulled out and plugged back in\n", stderr);
        }
        if (groupRequested) {
            groupRequested = 0;
            for (const auto& node : bed.nodes()) bed.openToGroup(node, static_cast<gid_t>(groupOnUsr1));
            std::fprintf(stderr, "with_emulated_lamp: lamps opened to the group %ld\n", groupOnUsr1);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (lingerSeconds > 0) std::this_thread::sleep_for(std::chrono::seconds(lingerSeconds));
    for (const auto& node : bed.nodes()) {
        const auto lamp = bed.snapshot(node);
        std::fprintf(stderr, "with_emulated_lamp: %s received %zu reports; lit 0x%02x, flashing 0x%02x\n",
                     node.c_str(), lamp.reports.size(), lamp.litBits, lamp.flashingBits);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
