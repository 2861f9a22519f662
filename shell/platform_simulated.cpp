// The test build: one simulated lamp (layout word 4) is attached, and every
// report it accepts is appended as "report-id command low high length" to
// the file named by TAVIREL_REPORT_LOG, so a test driving the real menu can
// see what the lamp received.
#include "hid/sim/report_log.h"
#include "hid/sim/simulated_bus.h"
#include "shell/hid_platform_factory.h"

#include <cstdlib>

std::unique_ptr<tavirel::HidPlatform> makeHidPlatform() {
    auto bus = std::make_unique<tavirel::sim::SimulatedBus>();
    bus->addLamp("\\\\?\\hid#simulated_lamp#1", tavirel::LAYOUT_RED_HIGH);
    if (const char* logPath = std::getenv("TAVIREL_REPORT_LOG")) {
        bus->onReport = tavirel::sim::appendReportsTo(logPath);
    }
    return bus;
}
