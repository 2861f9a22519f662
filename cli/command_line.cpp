#include "cli/command_line.h"

#include <utility>

#include "cli/option_table.h"
#include "lamp/command_words.h"

namespace tavirel::cli {

namespace {

// A line of command words alone ("red on") has nothing for the option
// parser to read: it would hand every word to the command grammar as given.
// Only a lamp command goes this way; any other line (an option, status, a
// mistake) is read by the parser, whose refusals are the ones users see.
std::optional<Invocation> wordsAlone(std::span<const std::string_view> args) {
    if (args.empty()) return std::nullopt;
    for (const std::string_view arg : args) {
        if (arg.starts_with('-')) return std::nullopt;
    }
    const ParsedCommand parsed = parseCommandWords(args);
    if (!parsed.command) return std::nullopt;
    Invocation invocation;
    invocation.request = Request::Operation;
    invocation.operation = parsed.command->operation;
    invocation.autoOff = parsed.command->autoOff;
    return invocation;
}

}  // namespace

ParseResult parseCommandLine(std::span<const std::string_view> args) {
    if (auto invocation = wordsAlone(args)) return {std::move(invocation), {}};
    return parseOptionLine(args);
}

}  // namespace tavirel::cli
