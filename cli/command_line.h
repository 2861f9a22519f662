// lampctl's command line: what the user asked for, or why it makes no sense.
// Parsing touches no device, so a malformed line opens nothing.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lamp/lamp_selector.h"
#include "lamp/operations.h"

namespace tavirel::cli {

enum class Request { Operation, Status, List, Help, Version, UdevRule };

struct Invocation {
    Request request = Request::Help;
    Operation operation = Operation::AllOff;  // for Request::Operation
    bool autoOff = true;                      // as the tray starts
    bool json = false;                        // status and list as JSON (cli/json_output.h)
    // --lamp, --all and --device: which lamps; none given, the first lamp
    // (lamp/lamp_selector.h).
    std::vector<LampSelector> lamps;
    // status shows each lamp's index, serial and port: it was chosen by
    // --lamp or --all (--device keeps the lines it always printed).
    bool showRecords = false;
    // Drive the lamp here even when a tray program runs (--direct).
    bool direct = false;
    // --for: show the command for this long, then what was lit before.
    std::optional<std::chrono::milliseconds> lasting;
};

struct ParseResult {
    std::optional<Invocation> invocation;
    std::string error;  // one line naming the problem when invocation is empty
};

// args excludes the program name.
[[nodiscard]] ParseResult parseCommandLine(std::span<const std::string_view> args);

[[nodiscard]] std::string helpText();

}  // namespace tavirel::cli
