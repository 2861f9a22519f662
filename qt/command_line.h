// tavirel's command line: the on-air options, --check-config, --help and
// --version, over the shared parser (options/command_line.h). Anything else
// ends the program with status 2 before a window or a bus name exists.
#pragma once

#include "lamp/lamp_selector.h"
#include "lamp/on_air.h"
#include "options/command_line.h"
#include "qt/signal_setup.h"

#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace tavirel::qt {

inline constexpr std::array<options::ExitStatus, 3> kExitStatuses{{
    {0, "the session ended, Terminate was chosen, or a tray program already runs in this session"},
    {kExitCannotCheck,
     "a restart in place failed, --check-config found no signals part to check with, or --lamp matched no "
     "lamp"},
    {options::kExitUsage, "malformed command line"},
}};

struct CommandLine {
    std::optional<int> exitNow;  // set: end with this status (help, version, a mistake)
    OnAirOptions onAir;
    // --check-config: the file to check, "" for the usual one.
    std::optional<std::string> checkConfig;
    // --lamp, --all: the lamps the tray holds; none: the first found.
    std::vector<LampSelector> lamps;
};

// args: after the program's name.
[[nodiscard]] CommandLine readCommandLine(std::span<const std::string> args, std::ostream& out,
                                          std::ostream& err);

}  // namespace tavirel::qt
