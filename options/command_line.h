// What every program's command line shares, over one parser (CLI11): --help
// and --version, a refusal as one escaped line with status 2, and the exit
// statuses written once as a table that --help prints.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options/exit_status.h"

// CLI11's header costs seconds in every file that reads it: the ones that
// build or read an option table include it themselves.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tavirel::options {

// What --help prints around the option table, which CLI11 makes from the
// options' own descriptions and value names: the usage lines ("Usage: " before
// the first, its indent before the others; none: "NAME [OPTIONS]"), then the
// app's description, the options, the exit statuses, and what comes after
// them (examples).
struct Help {
    std::vector<std::string> usage;
    std::string after;
};

// --help and --version for every program: --version prints "PROGRAM VERSION",
// --help the help above.
void prepare(CLI::App& app, std::string_view version, std::span<const ExitStatus> statuses, Help help = {});

// What a program does with arguments that are no option of its own and no
// word it collects: refuse them (the Linux programs), or leave them to whoever
// else reads the line (the Windows tray, as it always has).
enum class Strays { Refused, Ignored };

enum class Outcome { Go, Help, Version, Refused };

struct Reading {
    Outcome outcome = Outcome::Go;
    // Outcome::Refused: why, as one line without the program's name; every
    // word from the command line in it escaped and cut (text/outside_text.h).
    std::string refusal;
};

// Reads args (without the program's name) into app. Options that take a value
// are declared with valued(): a bare "--name" or an empty "--name=" reads as
// "", never as the next word.
[[nodiscard]] Reading read(CLI::App& app, std::span<const std::string_view> args,
                           Strays strays = Strays::Refused);
[[nodiscard]] Reading read(CLI::App& app, std::span<const std::string> args, Strays strays = Strays::Refused);

// Parses args (without the program's name). nullopt: go on. Otherwise the
// status to end with: 0 after --help or --version, printed to out;
// kExitUsage after "PROGRAM: WHY" on err.
[[nodiscard]] std::optional<int> parse(CLI::App& app, std::span<const std::string> args, std::ostream& out,
                                       std::ostream& err);

// What CLI11 is given for an empty value ("--name="), which it would
// otherwise read as none: no argument can hold a NUL (argv and the Windows
// command line end at one). A flag may give it as its bare value too.
inline constexpr std::string_view kNoValue{"\0", 1};

// An option that takes one value ("--name VALUE" or "--name=VALUE"); given
// again, the last one counts.
CLI::Option* valued(CLI::App& app, const std::string& name, const std::string& description);

// A flag ("--name"), which takes no value.
CLI::Option* flag(CLI::App& app, const std::string& name, const std::string& description);

// The last value given to option: nullopt when it was not given, "" when it
// was given without one.
[[nodiscard]] std::optional<std::string> lastValue(const CLI::Option& option);

// Every value given to option, in order ("" for one given without a value).
[[nodiscard]] std::vector<std::string> allValues(const CLI::Option& option);

}  // namespace tavirel::options
