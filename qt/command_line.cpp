#include "qt/command_line.h"

#include "options/lamp_selection.h"
#include "options/on_air.h"

#include <CLI/CLI.hpp>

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
    const options::LampFlags lamps = options::addLampOptions(app);
    lamps.lamp
        ->description(
            "hold this lamp: N (as lampctl list numbers them), serial:S,\n"
            "port:P or a device path; each is found by its serial (else its\n"
            "port, else its path) wherever it is plugged in. Again, or\n"
            "comma-separated, for several: the menu then chooses among them")
        ->option_text("SELECTOR");
    lamps.all->description("the same as --lamp all: every lamp attached at the start");
    CommandLine line;
    line.exitNow = options::parse(app, args, out, err);
    if (line.exitNow) return line;
    line.checkConfig = options::lastValue(*checkConfig);
    SelectorParse selectors = options::lampSelectors(lamps);
    if (!selectors.error.empty()) {
        err << "tavirel: " << selectors.error << '\n';
        line.exitNow = options::kExitUsage;
        return line;
    }
    line.lamps = std::move(selectors.selectors);
    // The words and their rules are the core's, shared with the Windows tray.
    line.onAir = options::onAirOptions(onAir);
    if (!line.onAir.error.empty()) {
        err << "tavirel: " << line.onAir.error << '\n';
        line.exitNow = options::kExitUsage;
    }
    return line;
}

}  // namespace tavirel::qt
