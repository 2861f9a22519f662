// lampctl: the lamp from scripts (CI build lights, on-air and busy lights).
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/lampctl.h"
#include "hid/platform_factory.h"

int main(int argc, char** argv) {
    using namespace tavirel::cli;
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    if (!parsed.invocation) {
        std::cerr << "lampctl: " << parsed.error << '\n';
        return kExitUsage;
    }
    // Only a well-formed command line gets as far as the HID platform.
    const auto platform = tavirel::makeHidPlatform();
    return runInvocation(*parsed.invocation, *platform, std::cout, std::cerr);
}
