// Test build: one simulated lamp (default wiring) on an in-memory bus. When
// TAVIREL_REPORT_LOG names a file, every report the lamp accepts is appended
// to it as one line, so a test outside the process can see what the lamp got.
#include "hid/sim/report_log.h"
#include "hid/sim/simulated_bus.h"
#include "qt/lamp_platform.h"

#include <cstdlib>

namespace tavirel::qt {

std::unique_ptr<HidPlatform> createLampPlatform() {
    auto bus = std::make_unique<sim::SimulatedBus>();
    bus->addLamp("/dev/hidraw-sim0");
    if (const char* logPath = std::getenv("TAVIREL_REPORT_LOG")) {
        bus->onReport = sim::appendReportsTo(logPath);
    }
    return bus;
}

}  // namespace tavirel::qt
