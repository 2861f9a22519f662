// The exit statuses every program's --help lists, as a table each program
// writes once: apart from the option parser, for code that only returns a
// status.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavirel::options {

// A malformed command line, in every program.
inline constexpr int kExitUsage = 2;

struct ExitStatus {
    int code;
    std::string_view meaning;
};

// "Exit status:" and one line per row: "  2  malformed command line".
[[nodiscard]] std::string exitStatusText(std::span<const ExitStatus> statuses);

}  // namespace tavirel::options
