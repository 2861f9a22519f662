// The floor tavirel-mqtt is measured against: the same commands, read as
// the core's command words from a file (one per line), run back to back
// through the core's lamp service in one process, with no broker in between.
// Usage: controller_loop FILE   prints the commands per second, and the
// processor time (user + system) per command in microseconds.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "hid/platform_factory.h"
#include "lamp/command_words.h"
#include "lamp/lamp_service.h"

int main(int argc, char** argv) {
    using namespace tavirel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: controller_loop FILE\n");
        return 2;
    }
    std::vector<LampCommand> commands;
    std::ifstream file(argv[1]);
    for (std::string line; std::getline(file, line);) {
        const ParsedCommand parsed = parseCommandText(line);
        if (!parsed.command) {
            std::fprintf(stderr, "controller_loop: bad command '%s': %s\n", line.c_str(),
                         parsed.error.c_str());
            return 2;
        }
        commands.push_back(*parsed.command);
    }

    const auto platform = makeHidPlatform();
    LampService service(*platform);
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (const LampCommand& command : commands) {
        if (service.run(command.operation, command.autoOff) != CommandResult::Done) return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const auto n = static_cast<double>(commands.size());
    std::printf("%.1f %.0f\n", n / elapsed.count(), cpu / n * 1e6);
    return 0;
}
