// The test build: one simulated lamp (layout word 4) is attached, and every
// report it accepts is appended as "report-id command low high length" to
// the file named by TAVIREL_REPORT_LOG, so a test driving the real menu can
// see what the lamp received.
#include "hid/sim/simulated_bus.h"
#include "shell/hid_platform_factory.h"

#include <cstdlib>
#include <fstream>

std::unique_ptr<tavirel::HidPlatform> makeHidPlatform() {
    auto bus = std::make_unique<tavirel::sim::SimulatedBus>();
    bus->addLamp("\\\\?\\hid#simulated_lamp#1", tavirel::LAYOUT_RED_HIGH);
    if (const char* logPath = std::getenv("TAVIREL_REPORT_LOG")) {
        bus->onReport = [path = std::string(logPath)](const tavirel::sim::SimDevice&,
                                                      const tavirel::sim::ReceivedReport& report) {
            const tavirel::LampPacket packet = report.packet();
            std::ofstream(path, std::ios::app)
                << int{packet.reportId} << ' ' << int{packet.command} << ' ' << int{packet.lowMask} << ' '
                << int{packet.highMask} << ' ' << report.length << '\n';
        };
    }
    return bus;
}
