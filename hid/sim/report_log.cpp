#include "hid/sim/report_log.h"

#include <fstream>

namespace tavirel::sim {

std::function<void(const SimDevice&, const ReceivedReport&)> appendReportsTo(std::string path) {
    return [path = std::move(path)](const SimDevice&, const ReceivedReport& report) {
        // Opened per report so each line is on disk before the next command.
        const LampPacket packet = report.packet();
        std::ofstream(path, std::ios::app)
            << int{packet.reportId} << ' ' << int{packet.command} << ' ' << int{packet.lowMask} << ' '
            << int{packet.highMask} << ' ' << report.length << '\n';
    };
}

}  // namespace tavirel::sim
