#include "cli/command_line.h"

#include <vector>

namespace tavirel::cli {

namespace {

// The words of an operation are the halves of its token in the core ("red-blink"), so
// the command line offers exactly the tray's operations and no others.
struct OperationWords {
    std::string_view colour;
    std::string_view action;
};

OperationWords wordsOf(const OperationInfo& operation) {
    const std::string_view token = operation.token;
    const auto dash = token.find('-');
    return {token.substr(0, dash), token.substr(dash + 1)};
}

bool isColour(std::string_view word) {
    for (const OperationInfo& operation : kOperations) {
        if (wordsOf(operation).colour == word) return true;
    }
    return false;
}

// "on, blink or off" for a colour, "off" for all.
std::string actionsOf(std::string_view colour) {
    std::vector<std::string_view> actions;
    for (const OperationInfo& operation : kOperations) {
        if (wordsOf(operation).colour == colour) actions.push_back(wordsOf(operation).action);
    }
    std::string text;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (i > 0) text += i + 1 == actions.size() ? " or " : ", ";
        text += actions[i];
    }
    return text;
}

std::optional<Operation> operationFor(std::string_view colour, std::string_view action) {
    for (const OperationInfo& operation : kOperations) {
        const OperationWords words = wordsOf(operation);
        if (words.colour == colour && words.action == action) return operation.operation;
    }
    return std::nullopt;
}

ParseResult fail(std::string message) {
    return {std::nullopt, std::move(message)};
}

ParseResult only(Request request) {
    Invocation invocation;
    invocation.request = request;
    return {invocation, {}};
}

std::string quoted(std::string_view word) {
    return "'" + std::string(word) + "'";
}

}  // namespace

ParseResult parseCommandLine(std::span<const std::string_view> args) {
    Invocation invocation;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") return only(Request::Help);
        if (arg == "--version") return only(Request::Version);
        if (arg == "--udev-rule") return only(Request::UdevRule);
        if (arg == "--no-auto-off") {
            invocation.autoOff = false;
        } else if (arg == "--device") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return fail("option '--device' needs a path");
            invocation.devicePath = std::string(args[++i]);
        } else if (arg.starts_with("--device=")) {
            const std::string_view path = arg.substr(std::string_view("--device=").size());
            if (path.empty()) return fail("option '--device' needs a path");
            invocation.devicePath = std::string(path);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return fail("unknown option " + quoted(arg));
        } else {
            words.push_back(arg);
        }
    }

    if (words.empty()) return fail("missing command (try 'lampctl --help')");
    const std::string_view first = words[0];
    std::size_t used = 1;
    if (first == "status" || first == "list") {
        invocation.request = first == "status" ? Request::Status : Request::List;
        if (invocation.request == Request::List && invocation.devicePath) {
            return fail("option '--device' does not apply to 'list'");
        }
    } else if (isColour(first)) {
        if (words.size() < 2) {
            return fail("missing action after " + quoted(first) + " (" + actionsOf(first) + ")");
        }
        const auto operation = operationFor(first, words[1]);
        if (!operation) {
            return fail("unknown action " + quoted(words[1]) + " for " + std::string(first) + " (" +
                        actionsOf(first) + ")");
        }
        invocation.request = Request::Operation;
        invocation.operation = *operation;
        used = 2;
    } else if (words.size() == 1) {
        return fail("unknown command " + quoted(first) + " (try 'lampctl --help')");
    } else {
        return fail("unknown colour " + quoted(first));
    }
    if (words.size() > used) return fail("unexpected argument " + quoted(words[used]));
    return {invocation, {}};
}

std::string helpText() {
    return R"(Usage: lampctl [--device PATH] [--no-auto-off] green|red|yellow on|blink|off
       lampctl [--device PATH] all off
       lampctl [--device PATH] status
       lampctl list
       lampctl --udev-rule | --help | --version

Switches the LEDs of a USB signal lamp, with the same reports as the tray
program's menu. The lamp is looked up afresh for every command.

  on, blink, off   light, flash or darken one colour; on and blink first switch
                   every LED off, as the tray does with Auto Off checked
  all off          switch every LED off
  status           the lamp in use: path, vendor and product ids, layout word
                   and the raw info reply
  list             the path of every lamp present, in discovery order
  --device PATH    drive the interface at PATH (it must be a lamp) instead of
                   the first lamp found
  --no-auto-off    leave the other LEDs as they are
  --udev-rule      print the udev rule that lets logged-in users drive the lamp

Exit status: 0 done; 1 no lamp found, or a write failed (lamp pulled out);
2 malformed command line.

Examples:
  lampctl green on                     build passed: only green lit
  lampctl red blink                    build broken: only red, flashing
  lampctl --no-auto-off yellow on      add yellow, keep what is lit
  lampctl all off
  lampctl list
  lampctl --device /dev/hidraw3 red on
)";
}

}  // namespace tavirel::cli
