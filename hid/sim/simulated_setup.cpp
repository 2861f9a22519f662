// The test builds of both tray programs: one simulated lamp on an in-memory
// bus. Its layout word is whatever TAVIREL_SIM_LAYOUT says (decimal, or 0x
// hex; 0 when unset), so a test that depends on the wiring states it. When
// TAVIREL_REPORT_LOG names a file, every report the lamp accepts is appended to
// it as one line, so a test outside the process can see what the lamp got.
//
// Windows only: TAVIREL_HOLD_FILE names a file; while it exists, each report
// the lamp takes waits there (up to 20 s) and lets messages sent by other
// programs in, as a command does that waits on another thread
// (Shell_NotifyIcon). A test uses it to deliver a WM_COPYDATA in the middle of
// a command.
#include "hid/lamp_watch.h"
#include "hid/platform_factory.h"
#include "hid/sim/report_log.h"
#include "hid/sim/simulated_bus.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <functional>
#include <string>

namespace tavirel {

namespace {

using ReportHook = std::function<void(const sim::SimDevice&, const sim::ReceivedReport&)>;

ReportHook holdWhileExists([[maybe_unused]] const char* path) {
#ifdef _WIN32
    if (!path) return {};
    return [hold = std::string(path)](const sim::SimDevice&, const sim::ReceivedReport&) {
        const ULONGLONG deadline = ::GetTickCount64() + 20000;
        while (::GetFileAttributesA(hold.c_str()) != INVALID_FILE_ATTRIBUTES &&
               ::GetTickCount64() < deadline) {
            // Only sent messages are let in, as in a cross-thread SendMessage;
            // posted ones (menu choices) wait for the main loop.
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
            MSG message;
            ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    };
#else
    return {};
#endif
}

}  // namespace

std::unique_ptr<HidPlatform> makeHidPlatform() {
    const char* layout = std::getenv("TAVIREL_SIM_LAYOUT");
    auto bus = std::make_unique<sim::SimulatedBus>();
    bus->addLamp("simulated-lamp-1",
                 layout ? static_cast<std::uint16_t>(std::strtoul(layout, nullptr, 0)) : 0);
    ReportHook log;
    if (const char* logPath = std::getenv("TAVIREL_REPORT_LOG")) log = sim::appendReportsTo(logPath);
    ReportHook hold = holdWhileExists(std::getenv("TAVIREL_HOLD_FILE"));
    if (log || hold) {
        bus->onReport = [log, hold](const sim::SimDevice& device, const sim::ReceivedReport& report) {
            if (log) log(device, report);
            if (hold) hold(device, report);
        };
    }
    return bus;
}

// The simulated bus answers at once: nothing to keep.
std::unique_ptr<HidPlatform> makeLongLivedHidPlatform() {
    return makeHidPlatform();
}

// Its one lamp never comes or goes.
std::unique_ptr<LampWatch> makeLampWatch() {
    class Still final : public LampWatch {
    public:
        [[nodiscard]] int fd() const override { return -1; }
        [[nodiscard]] bool changed() override { return false; }
    };
    return std::make_unique<Still>();
}

}  // namespace tavirel
