// The test builds of both tray programs: one simulated lamp on an in-memory
// bus. Its layout word is whatever TAVIREL_SIM_LAYOUT says (decimal, or 0x
// hex; 0 when unset), so a test that depends on the wiring states it. When
// TAVIREL_REPORT_LOG names a file, every report the lamp accepts is appended to
// it as one line, so a test outside the process can see what the lamp got.
#include "hid/platform_factory.h"
#include "hid/sim/report_log.h"
#include "hid/sim/simulated_bus.h"

#include <cstdlib>

namespace tavirel {

std::unique_ptr<HidPlatform> makeHidPlatform() {
    const char* layout = std::getenv("TAVIREL_SIM_LAYOUT");
    auto bus = std::make_unique<sim::SimulatedBus>();
    bus->addLamp("simulated-lamp-1",
                 layout ? static_cast<std::uint16_t>(std::strtoul(layout, nullptr, 0)) : 0);
    if (const char* logPath = std::getenv("TAVIREL_REPORT_LOG")) {
        bus->onReport = sim::appendReportsTo(logPath);
    }
    return bus;
}

}  // namespace tavirel
