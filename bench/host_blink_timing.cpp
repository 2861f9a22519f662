// A host-timed blink on an emulated blink(1): the lamp service's phases, sent
// at the times its HostTiming gives, against the time stamps the emulated
// kernel put on each report as it took it. Prints the phases' lateness
// against the blink's own schedule (the first report's stamp plus 500 ms per
// phase): "PHASES MEDIAN_MS MAX_MS". Usage: host_blink_timing [PHASES] (20).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hid/hidapi/hidapi_platform.h"
#include "lamp/lamp_service.h"
#include "tests/umockdev/lamp_testbed.h"

int main(int argc, char** argv) {
    tavirel::testbed::runUnderPreload(argv);
    const int phases = argc > 1 ? std::atoi(argv[1]) : 20;
    if (phases < 2 || phases > 1000) {
        std::fprintf(stderr, "usage: host_blink_timing [PHASES 2-1000]\n");
        return 2;
    }
    std::string directory = (std::filesystem::temp_directory_path() / "tavirel-blink-XXXXXX").string();
    if (!mkdtemp(directory.data())) return 1;
    double median = 0, worst = 0;
    std::size_t stamped = 0;
    {
        tavirel::testbed::LampTestbed bed;
        bed.logTransfersTo(directory, tavirel::testbed::LampTestbed::LogStamps::Monotonic);
        const std::string node = bed.addEmulation(tavirel::testbed::blink1Emulation());
        tavirel::hidapi::HidapiPlatform platform;
        tavirel::LampService service(platform);
        service.setHostTimed(true);
        if (service.run(tavirel::Operation::GreenBlink, true) != tavirel::CommandResult::Done) return 1;
        for (int i = 1; i < phases; ++i) {
            const auto due = service.timedDue();
            if (!due) return 1;
            std::this_thread::sleep_until(*due);
            if (service.runTimed() != tavirel::CommandResult::Done) return 1;
        }
        std::ifstream log(directory + "/" + std::filesystem::path(node).filename().string() + ".log");
        std::vector<double> stamps;
        for (std::string line; std::getline(log, line);)
            stamps.push_back(std::stod(line.substr(line.rfind(' ') + 1)));
        stamped = stamps.size();
        std::vector<double> late;
        for (std::size_t k = 1; k < stamps.size(); ++k)
            late.push_back((stamps[k] - (stamps[0] + 0.5 * static_cast<double>(k))) * 1000);
        if (late.empty()) return 1;
        std::sort(late.begin(), late.end());
        median = late[late.size() / 2];
        worst = late.back();
    }
    std::filesystem::remove_all(directory);
    std::printf("%zu %.3f %.3f\n", stamped, median, worst);
    return stamped == static_cast<std::size_t>(phases) ? 0 : 1;
}
