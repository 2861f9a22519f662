// lampctl's command line: what the user asked for, or why it makes no sense.
// Parsing touches no device, so a malformed line opens nothing.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lamp/operations.h"

namespace tavirel::cli {

enum class Request { Operation, Status, List, Help, Version, UdevRule };

struct Invocation {
    Request request = Request::Help;
    Operation operation = Operation::AllOff;  // for Request::Operation
    bool autoOff = true;                      // as the tray starts
    bool json = false;                        // status and list as JSON (cli/json_output.h)
    std::optional<std::string> devicePath;
    // Drive the lamp here even when a tray program runs (--direct, or
    // --device: the tray cannot be told which lamp to use).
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
