#include "cli/command_line.h"

#include <vector>

#include "cli/exit_status.h"
#include "lamp/command_words.h"
#include "lamp/duration.h"
#include "options/command_line.h"
#include "text/outside_text.h"

namespace tavirel::cli {

namespace {

ParseResult fail(std::string message) {
    return {std::nullopt, std::move(message)};
}

ParseResult only(Request request) {
    Invocation invocation;
    invocation.request = request;
    return {invocation, {}};
}

}  // namespace

ParseResult parseCommandLine(std::span<const std::string_view> args) {
    // The usage and the options are helpText()'s; this reads them.
    CLI::App app("", "lampctl");
    options::prepare(app, TAVIREL_VERSION, kExitStatuses);
#ifndef _WIN32
    // Windows has no udev: there the option is unknown, as any other.
    CLI::Option* udevRule = options::flag(app, "--udev-rule", "");
#endif
    CLI::Option* json = options::flag(app, "--json", "");
    CLI::Option* direct = options::flag(app, "--direct", "");
    CLI::Option* device = options::valued(app, "--device", "");
    CLI::Option* lasting = options::valued(app, "--for", "");
    // The command words' own option, handed to their grammar with them.
    CLI::Option* noAutoOff = options::flag(app, std::string(kNoAutoOffWord), "");
    std::vector<std::string> given;
    app.add_option("words", given);

    const options::Reading reading = options::read(app, args);
    switch (reading.outcome) {
        case options::Outcome::Help: return only(Request::Help);
        case options::Outcome::Version: return only(Request::Version);
        case options::Outcome::Refused: return fail(reading.refusal);
        case options::Outcome::Go: break;
    }
#ifndef _WIN32
    if (udevRule->count() > 0) return only(Request::UdevRule);
#endif

    Invocation invocation;
    invocation.json = json->count() > 0;
    invocation.direct = direct->count() > 0;
    if (const auto path = options::lastValue(*device)) {
        if (path->empty()) return fail("option '--device' needs a path");
        invocation.devicePath = *path;
        invocation.direct = true;
    }
    if (const auto text = options::lastValue(*lasting)) {
        if (text->empty()) return fail("option '--for' needs a duration (25m, 2s, 1h30m)");
        const DurationParse duration = parseDuration(*text);
        if (!duration.value) return fail("option '--for': " + duration.error);
        invocation.lasting = duration.value;
    }

    std::vector<std::string_view> words(given.begin(), given.end());
    if (!words.empty() && (words[0] == "status" || words[0] == "list")) {
        invocation.request = words[0] == "status" ? Request::Status : Request::List;
        if (invocation.request == Request::List && invocation.devicePath) {
            return fail("option '--device' does not apply to 'list'");
        }
        if (words.size() > 1) return fail("unexpected argument " + text::quoted(words[1]));
    } else {
        words.insert(words.begin(), noAutoOff->count(), kNoAutoOffWord);
        const ParsedCommand parsed = parseCommandWords(words);
        if (!parsed.command) {
            return fail(parsed.error + (parsed.noCommandWord ? " (try 'lampctl --help')" : ""));
        }
        invocation.request = Request::Operation;
        invocation.operation = parsed.command->operation;
        invocation.autoOff = parsed.command->autoOff;
    }
    if (invocation.lasting && invocation.request != Request::Operation) {
        return fail("option '--for' applies only to a lamp command");
    }
    if (invocation.json && invocation.request != Request::Status && invocation.request != Request::List) {
        return fail("option '--json' applies only to 'status' and 'list'");
    }
    return {invocation, {}};
}

namespace {

// What differs between the systems: the udev rule is Linux's alone, a lamp's
// path is a hidraw node there and a HID interface path on Windows, and a
// stop is a signal there and a console's Ctrl-C or close on Windows, where
// lampctl keeps no record of the lights between runs (cli/lamp_memory.h).
#ifdef _WIN32
constexpr std::string_view kLastUsage = "lampctl --help | --version";
constexpr std::string_view kWithoutTray =
    "                   one, lampctl waits in the foreground, then puts every\n"
    "                   light out: lampctl.exe keeps no record of what was lit\n"
    "                   (Ctrl-C, or the console closed: the same, at once)\n";
constexpr std::string_view kSystemOptions = "";
constexpr std::string_view kDeviceExample =
    "  lampctl --device PATH red on         a lamp by the path list printed\n";
#else
constexpr std::string_view kLastUsage = "lampctl --udev-rule | --help | --version";
constexpr std::string_view kWithoutTray =
    "                   one, lampctl waits in the foreground and puts back what it\n"
    "                   last lit on that lamp (Ctrl-C or SIGTERM: the same, at once)\n";
constexpr std::string_view kSystemOptions =
    "  --udev-rule      print the udev rule that lets logged-in users drive the lamp\n";
constexpr std::string_view kDeviceExample = "  lampctl --device /dev/hidraw3 red on\n";
#endif

}  // namespace

std::string helpText() {
    std::string text =
        R"(Usage: lampctl [--direct] [--device PATH] [--no-auto-off] green|red|yellow on|blink|off
       lampctl [--direct] [--device PATH] [--no-auto-off] green|red|yellow on|blink|off --for DURATION
       lampctl [--direct] [--device PATH] all off
       lampctl [--direct] [--device PATH] [--json] status
       lampctl [--json] list
       )" +
        std::string(kLastUsage) +
        R"(

Switches the LEDs of a USB signal lamp, with the same reports as the tray
program's menu. The lamp is looked up afresh for every command. When the tray
program runs, lampctl hands the command to it, so that its picture follows.

  on, blink, off   light, flash or darken one colour; on and blink first switch
                   every LED off, as the tray does with Auto Off checked
  all off          switch every LED off
                   (one word works too: red-on, yellow-blink, all-off)
  status           whether a tray program runs, what it shows and which lights
                   are lit; the lamp in use: path, vendor and product ids,
                   layout word, raw info reply
  list             the path of every lamp present, in discovery order
  --direct         drive the lamp from here even when the tray program runs
  --device PATH    drive the interface at PATH (it must be a lamp) instead of
                   the first lamp found; implies --direct
  --no-auto-off    leave the other LEDs as they are
  --for DURATION   show the command for that long (25m, 2s, 1h30m, 500ms; at
                   most 7d), then what was lit before: the running tray
                   program keeps the time (a signal named "timed"); without
)" + std::string(kWithoutTray) +
        R"(  --json           status and list as one line of JSON, for scripts
)" + std::string(kSystemOptions) +
        "\n";
    return text + options::exitStatusText(kExitStatuses) + R"(
Examples:
  lampctl green on                     build passed: only green lit
  lampctl red blink                    build broken: only red, flashing
  lampctl --no-auto-off yellow on      add yellow, keep what is lit
  lampctl red blink --for 25m          in a meeting; then back
  lampctl all off
  lampctl list
)" + std::string(kDeviceExample);
}

}  // namespace tavirel::cli
