// The test build: one simulated lamp (layout word 4) is attached, and every
// report it accepts is appended as "report-id command low high length" to
// the file named by TAVIREL_REPORT_LOG, so a test driving the real menu can
// see what the lamp received.
//
// TAVIREL_HOLD_FILE names a file: while it exists, each report the lamp takes
// waits there (up to 20 s) and lets messages sent by other programs in, as a
// command does that waits on another thread (Shell_NotifyIcon). A test uses
// it to deliver a WM_COPYDATA in the middle of a command.
#include "hid/sim/report_log.h"
#include "hid/sim/simulated_bus.h"
#include "shell/hid_platform_factory.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void holdWhile(const std::string& path) {
    const ULONGLONG deadline = ::GetTickCount64() + 20000;
    while (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && ::GetTickCount64() < deadline) {
        // Only sent messages are let in, as in a cross-thread SendMessage;
        // posted ones (menu choices) wait for the main loop.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
        MSG message;
        ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

std::unique_ptr<tavirel::HidPlatform> makeHidPlatform() {
    auto bus = std::make_unique<tavirel::sim::SimulatedBus>();
    bus->addLamp("\\\\?\\hid#simulated_lamp#1", tavirel::LAYOUT_RED_HIGH);
    std::function<void(const tavirel::sim::SimDevice&, const tavirel::sim::ReceivedReport&)> log;
    if (const char* logPath = std::getenv("TAVIREL_REPORT_LOG")) log = tavirel::sim::appendReportsTo(logPath);
    const char* holdPath = std::getenv("TAVIREL_HOLD_FILE");
    if (log || holdPath) {
        bus->onReport = [log, hold = std::string(holdPath ? holdPath : "")](
                            const tavirel::sim::SimDevice& device,
                            const tavirel::sim::ReceivedReport& report) {
            if (log) log(device, report);
            if (!hold.empty()) holdWhile(hold);
        };
    }
    return bus;
}
