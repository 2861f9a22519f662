#include "cli/option_table.h"

#include <CLI/CLI.hpp>
#include <vector>

#include "cli/exit_status.h"
#include "lamp/command_words.h"
#include "lamp/duration.h"
#include "options/command_line.h"
#include "options/lamp_selection.h"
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

// What differs between the systems: the udev rule is Linux's alone, and a
// stop is a signal there and a console's Ctrl-C or close on Windows, where
// lampctl keeps no record of the lights between runs (cli/lamp_memory.h).
#ifdef _WIN32
constexpr const char* kLastUsage = "lampctl --help | --version";
constexpr const char* kWithoutTray =
    "one, lampctl waits in the foreground, then puts every\n"
    "light out: lampctl.exe keeps no record of what was lit\n"
    "(Ctrl-C, or the console closed: the same, at once)";
#else
constexpr const char* kLastUsage = "lampctl --udev-rule | --help | --version";
constexpr const char* kWithoutTray =
    "one, lampctl waits in the foreground and puts back what it\n"
    "last lit on that lamp (Ctrl-C or SIGTERM: the same, at once)";
#endif

// lampctl's one option table: the parser reads it and --help is made from it.
struct Table {
    CLI::App app{R"(Switches the LEDs of a USB signal lamp, with the same reports as the tray
program's menu. The lamp is looked up afresh for every command. When the tray
program runs, lampctl hands the command to it, so that its picture follows.

Commands:
  on, blink, off   light, flash or darken one colour; on and blink first switch
                   every LED off, as the tray does with Auto Off checked
  all off          switch every LED off
                   (one word works too: red-on, yellow-blink, all-off)
  status           whether a tray program runs, what it shows and which lights
                   are lit; the lamp in use: path, vendor and product ids,
                   layout word, raw info reply
  list             every lamp present, in discovery order: its index, maker,
                   model, serial, USB port and path)",
                 "lampctl"};
    CLI::Option* direct = nullptr;
    options::LampFlags lamps;
    CLI::Option* noAutoOff = nullptr;
    CLI::Option* lasting = nullptr;
    CLI::Option* json = nullptr;
    CLI::Option* udevRule = nullptr;
    std::vector<std::string> words;

    Table() {
        options::prepare(app, TAVIREL_VERSION, kExitStatuses,
                         {{"lampctl [--direct] [LAMPS] [--no-auto-off] green|red|yellow on|blink|off",
                           "lampctl [--direct] [LAMPS] [--no-auto-off] green|red|yellow on|blink|off "
                           "--for DURATION",
                           "lampctl [--direct] [LAMPS] all off", "lampctl [--direct] [LAMPS] [--json] status",
                           "lampctl [--json] list", kLastUsage,
                           "LAMPS: --lamp LAMP[,LAMP...] (again for more) | --all | --device PATH"},
                          R"(Examples:
  lampctl green on                     build passed: only green lit
  lampctl red blink                    build broken: only red, flashing
  lampctl --no-auto-off yellow on      add yellow, keep what is lit
  lampctl red blink --for 25m          in a meeting; then back
  lampctl all off
  lampctl list
  lampctl --lamp serial:A1B2 red on     a particular lamp
  lampctl --all all off                every lamp
)"});
        direct = options::flag(app, "--direct", "drive the lamp from here even when the tray program runs");
        // A lamp chosen goes to the tray only when it holds that lamp.
        lamps = options::addLampOptions(app, options::DeviceOption::With);
        for (CLI::Option* option : {lamps.lamp, lamps.all, lamps.device})
            option->description(option->get_description() +
                                "; a lamp the running tray holds (tavirel --lamp) goes to it");
        // The command words' own option, handed to their grammar with them.
        noAutoOff = options::flag(app, std::string(kNoAutoOffWord), "leave the other LEDs as they are");
        lasting = options::valued(app, "--for",
                                  "show the command for that long (25m, 2s, 1h30m, 500ms; at\n"
                                  "most 7d), then what was lit before: the running tray\n"
                                  "program keeps the time (a signal named \"timed\"); without\n" +
                                      std::string(kWithoutTray))
                      ->option_text("DURATION");
        json =
            options::flag(app, "--json", "status and list as one line of JSON, for scripts; not with --for");
        // A time for a lamp command, JSON for status and list: never both.
        lasting->excludes(json);
#ifndef _WIN32
        // Windows has no udev: there the option is unknown, as any other.
        udevRule =
            options::flag(app, "--udev-rule", "print the udev rule (the seat's user, the group tavirel)");
#endif
        // The command words, in the usage lines and the commands above.
        app.add_option("words", words)->group("");
    }
};

}  // namespace

ParseResult parseOptionLine(std::span<const std::string_view> args) {
    Table table;
    CLI::App& app = table.app;
    CLI::Option* udevRule = table.udevRule;
    CLI::Option* json = table.json;
    CLI::Option* direct = table.direct;
    CLI::Option* lasting = table.lasting;
    CLI::Option* noAutoOff = table.noAutoOff;
    const std::vector<std::string>& given = table.words;

    const options::Reading reading = options::read(app, args);
    switch (reading.outcome) {
        case options::Outcome::Help: return only(Request::Help);
        case options::Outcome::Version: return only(Request::Version);
        case options::Outcome::Refused: return fail(reading.refusal);
        case options::Outcome::Go: break;
    }
    if (udevRule != nullptr && udevRule->count() > 0) return only(Request::UdevRule);

    Invocation invocation;
    invocation.json = json->count() > 0;
    invocation.direct = direct->count() > 0;
    SelectorParse chosen = options::lampSelectors(table.lamps);
    if (!chosen.error.empty()) return fail(chosen.error);
    invocation.lamps = std::move(chosen.selectors);
    invocation.showRecords = table.lamps.lamp->count() > 0 || table.lamps.all->count() > 0;
    if (const auto text = options::lastValue(*lasting)) {
        if (text->empty()) return fail("option '--for' needs a duration (25m, 2s, 1h30m)");
        const DurationParse duration = parseDuration(*text);
        if (!duration.value) return fail("option '--for': " + duration.error);
        invocation.lasting = duration.value;
    }

    std::vector<std::string_view> words(given.begin(), given.end());
    if (!words.empty() && (words[0] == "status" || words[0] == "list")) {
        invocation.request = words[0] == "status" ? Request::Status : Request::List;
        if (invocation.request == Request::List) {
            // list shows every lamp; a selector would choose among them.
            for (const CLI::Option* option : {table.lamps.device, table.lamps.lamp, table.lamps.all}) {
                if (option->count() > 0)
                    return fail("option '--" + option->get_single_name() + "' does not apply to 'list'");
            }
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

std::string helpText() {
    return Table().app.help();
}

}  // namespace tavirel::cli
