#include "qt/command_line.h"

#include "options/on_air.h"

namespace tavirel::qt {

CommandLine readCommandLine(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    CLI::App app("Switches the lights of a USB signal lamp from a tray icon menu.", "tavirel");
    options::prepare(app, TAVIREL_VERSION, kExitStatuses);
    const options::OnAirFlags onAir = options::addOnAirOptions(app);
    CLI::Option* checkConfig =
        options::valued(
            app, "--check-config",
            "check the signals configuration (PATH, or the usual file), then exit; starts nothing")
            ->option_text("[PATH]");
    CommandLine line;
    line.exitNow = options::parse(app, args, out, err);
    if (line.exitNow) return line;
    line.checkConfig = options::lastValue(*checkConfig);
    // The words and their rules are the core's, shared with the Windows tray.
    line.onAir = options::onAirOptions(onAir);
    if (!line.onAir.error.empty()) {
        err << "tavirel: " << line.onAir.error << '\n';
        line.exitNow = options::kExitUsage;
    }
    return line;
}

}  // namespace tavirel::qt
