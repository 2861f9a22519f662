// lampctl: the lamp from scripts (CI build lights, on-air and busy lights).
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/lampctl.h"
#include "cli/standard_streams.h"
#include "hid/platform_factory.h"

int main(int argc, char** argv) {
    using namespace tavirel::cli;
    // Made on first use: a command that succeeds prints nothing.
    LazyStream out(standardOutput);
    LazyStream err(standardError);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    if (!parsed.invocation) {
        err << "lampctl: " << parsed.error << '\n';
        return kExitUsage;
    }
    // A running tray program owns the lamp: it carries the command out, so
    // its picture follows, and this process never enumerates HID devices.
    if (const auto status = runThroughTray(*parsed.invocation, err)) return *status;
    // Only a well-formed command line gets as far as the HID platform.
    const auto platform = tavirel::makeHidPlatform();
    return runInvocation(*parsed.invocation, *platform, out, err);
}
