// lampctl's command line: what the user asked for, or why it makes no sense.
// Parsing touches no device, so a malformed line opens nothing.
#pragma once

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
    std::optional<std::string> devicePath;
};

struct ParseResult {
    std::optional<Invocation> invocation;
    std::string error;  // one line naming the problem when invocation is empty
};

// args excludes the program name.
[[nodiscard]] ParseResult parseCommandLine(std::span<const std::string_view> args);

[[nodiscard]] std::string helpText();

}  // namespace tavirel::cli
