// What every program's command line shares, over one parser (CLI11): --help
// and --version, a refusal as one escaped line with status 2, and the exit
// statuses written once as a table that --help prints.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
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

// --version prints "PROGRAM VERSION"; --help ends with the exit statuses.
void prepare(CLI::App& app, std::string_view version, std::span<const ExitStatus> statuses);

// Parses args (without the program's name). nullopt: go on. Otherwise the
// status to end with: 0 after --help or --version, printed to out;
// kExitUsage after "PROGRAM: WHY" on err, WHY escaped (text/outside_text.h).
[[nodiscard]] std::optional<int> parse(CLI::App& app, std::span<const std::string> args, std::ostream& out,
                                       std::ostream& err);

}  // namespace tavirel::options
