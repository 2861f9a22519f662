// The floor tavirel-mqtt is measured against: the same commands, read as
// lampctl's words from a file (one per line), run back to back through the
// core's controller in one process, with no broker in between.
// Usage: controller_loop FILE   prints the commands per second, and the
// processor time (user + system) per command in microseconds.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "hid/platform_factory.h"
#include "lamp/lamp_controller.h"

namespace {

class NoPicture final : public tavirel::LampHost {
public:
    void setIndicator(tavirel::IndicatorState) override {}
    void destroyMainWindow() override {}
};

std::vector<std::string_view> words(const std::string& line) {
    std::vector<std::string_view> out;
    std::string_view rest(line);
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = std::min(rest.find(' '), rest.size());
        out.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavirel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: controller_loop FILE\n");
        return 2;
    }
    std::vector<cli::Invocation> commands;
    std::ifstream file(argv[1]);
    for (std::string line; std::getline(file, line);) {
        const cli::ParseResult parsed = cli::parseCommandLine(words(line));
        if (!parsed.invocation || parsed.invocation->request != cli::Request::Operation) {
            std::fprintf(stderr, "controller_loop: bad command '%s'\n", line.c_str());
            return 2;
        }
        commands.push_back(*parsed.invocation);
    }

    const auto platform = makeHidPlatform();
    NoPicture host;
    LampController controller(*platform, host);
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (const cli::Invocation& command : commands) {
        controller.setAutoOff(command.autoOff);
        if (controller.runLampCommand(command.operation) != CommandResult::Done) return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const auto n = static_cast<double>(commands.size());
    std::printf("%.1f %.0f\n", n / elapsed.count(), cpu / n * 1e6);
    return 0;
}
