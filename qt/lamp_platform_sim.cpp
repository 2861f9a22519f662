// Test build: one simulated lamp (default wiring) on an in-memory bus. When
// TAVIREL_SIM_REPORT_LOG names a file, every report the lamp accepts is
// appended to it as one line of decimal bytes, so a test outside the process
// can see what the lamp got.
#include "hid/sim/simulated_bus.h"
#include "qt/lamp_platform.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace tavirel::qt {

std::unique_ptr<HidPlatform> createLampPlatform() {
    auto bus = std::make_unique<sim::SimulatedBus>();
    bus->addLamp("/dev/hidraw-sim0");
    if (const char* logPath = std::getenv("TAVIREL_SIM_REPORT_LOG")) {
        bus->onReport = [path = std::string(logPath)](const sim::SimDevice&,
                                                      const sim::ReceivedReport& report) {
            std::ofstream log(path, std::ios::app);
            const LampPacket packet = report.packet();
            log << int{packet.reportId} << ' ' << int{packet.command} << ' ' << int{packet.lowMask} << ' '
                << int{packet.highMask} << '\n';
        };
    }
    return bus;
}

}  // namespace tavirel::qt
