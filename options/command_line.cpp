#include "options/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "text/outside_text.h"

namespace tavirel::options {

namespace {

std::string given(std::string value) {
    return value == kNoValue ? std::string() : value;
}

// Options named as they are written, "--off-air=WORDS", without CLI11's
// "{default}" after a flag that takes a value; the usage lines first, then
// what the program does; the exit statuses and what follows them last.
class Formatter : public CLI::Formatter {
public:
    Formatter(std::vector<std::string> usage, std::string footer)
        : usage_(std::move(usage)), footer_(std::move(footer)) {}

    // The usage lines, what the program does, the options (CLI11's table),
    // then the exit statuses and what follows them, a blank line apart.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        std::string text;
        if (usage_.empty()) {
            text = CLI::Formatter::make_usage(app, std::move(name));
        } else {
            for (const std::string& line : usage_)
                text += (text.empty() ? "Usage: " : "       ") + line + "\n";
        }
        if (const std::string& about = app->get_description(); !about.empty()) text += "\n" + about + "\n";
        std::string options = make_positionals(app) + make_groups(app, mode);
        // A hidden group (the command words) last leaves a blank line of its own.
        while (options.ends_with("\n\n")) options.pop_back();
        return text + options + "\n" + footer_;
    }

    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional) return CLI::Formatter::make_option_name(option, positional);
        std::string names;
        for (const std::string& name : option->get_snames()) names += (names.empty() ? "-" : ", -") + name;
        for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ", --") + name;
        return names;
    }
    // The options' relations (needs, excludes) are said in their
    // descriptions, where they read as a sentence, not in the name's column.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_option_text().empty()) {
            return option->get_expected_max() == 0 ? std::string() : CLI::Formatter::make_option_opts(option);
        }
        const std::string& text = option->get_option_text();
        // "=WORDS" sits on the name; "PATH" is a word apart.
        return text.starts_with('=') || text.starts_with("[=") ? text : " " + text;
    }

private:
    std::vector<std::string> usage_;
    std::string footer_;
};

// The first argument left over, as the refusal names it.
std::string strayRefusal(const std::vector<std::string>& remaining) {
    for (const std::string& word : remaining) {
        if (word == "--") continue;  // the end of the options, not a word
        const bool option = word.size() > 1 && word.front() == '-';
        return (option ? "unknown option " : "unexpected argument ") + text::quoted(word);
    }
    return {};
}

// "--json=1": a flag written with a value, which CLI11 would refuse in its
// own words.
std::string flagValueRefusal(CLI::App& app, std::span<const std::string_view> args) {
    for (const std::string_view arg : args) {
        const auto equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string_view::npos) continue;
        const std::string name(arg.substr(0, equals));
        const CLI::Option* option = app.get_option_no_throw(name);
        if (option && option->get_disable_flag_override())
            return "option " + text::quoted(name) + " takes no value";
    }
    return {};
}

}  // namespace

std::string exitStatusText(std::span<const ExitStatus> statuses) {
    std::string text = "Exit status:\n";
    for (const ExitStatus& status : statuses) {
        text += "  " + std::to_string(status.code) + "  " + std::string(status.meaning) + "\n";
    }
    return text;
}

void prepare(CLI::App& app, std::string_view version, std::span<const ExitStatus> statuses, Help help) {
    app.set_help_flag("-h,--help", "print this help and exit")->disable_flag_override();
    app.set_version_flag("--version", app.get_name() + " " + std::string(version),
                         "print the version and exit")
        ->disable_flag_override();
    std::string footer = exitStatusText(statuses);
    if (!help.after.empty()) footer += "\n" + help.after;
    app.formatter(std::make_shared<Formatter>(std::move(help.usage), std::move(footer)));
    // Left over words are judged by read(), which names the first one.
    app.allow_extras(true);
}

Reading read(CLI::App& app, std::span<const std::string_view> args, Strays strays) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed;
    reversed.reserve(args.size());
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
        std::string word(*arg);
        if (word.size() > 2 && word.starts_with("--") && word.back() == '=') word += kNoValue;
        reversed.push_back(std::move(word));
    }
    app.allow_extras(true);
    if (std::string refusal = flagValueRefusal(app, args); !refusal.empty())
        return {Outcome::Refused, std::move(refusal)};
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return {Outcome::Help, {}};
    } catch (const CLI::CallForVersion&) {
        return {Outcome::Version, {}};
    } catch (const CLI::ParseError& error) {
        // CLI11 repeats the offending words as given.
        return {Outcome::Refused, text::shown(error.what())};
    }
    if (strays == Strays::Refused) {
        if (std::string refusal = strayRefusal(app.remaining()); !refusal.empty()) {
            return {Outcome::Refused, std::move(refusal)};
        }
    }
    return {};
}

Reading read(CLI::App& app, std::span<const std::string> args, Strays strays) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    return read(app, views, strays);
}

std::optional<int> parse(CLI::App& app, std::span<const std::string> args, std::ostream& out,
                         std::ostream& err) {
    const Reading reading = read(app, args);
    switch (reading.outcome) {
        case Outcome::Go: return std::nullopt;
        case Outcome::Help: out << app.help(); return 0;
        case Outcome::Version: out << app.version() << '\n'; return 0;
        case Outcome::Refused: err << app.get_name() << ": " << reading.refusal << '\n'; return kExitUsage;
    }
    return kExitUsage;
}

CLI::Option* valued(CLI::App& app, const std::string& name, const std::string& description) {
    // At most one word, and never one that is an option itself: "--device
    // --json" leaves --device without a path rather than taking "--json".
    return app.add_option(name, description)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* flag(CLI::App& app, const std::string& name, const std::string& description) {
    // "--json=1" is no way to write --json.
    return app.add_flag(name, description)->disable_flag_override();
}

std::optional<std::string> lastValue(const CLI::Option& option) {
    if (option.count() == 0) return std::nullopt;
    if (option.results().empty()) return std::string();
    return given(option.results().back());
}

std::vector<std::string> allValues(const CLI::Option& option) {
    std::vector<std::string> values;
    for (const std::string& value : option.results()) values.push_back(given(value));
    return values;
}

}  // namespace tavirel::options
