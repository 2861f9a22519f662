#include "options/command_line.h"

#include <algorithm>
#include <vector>

#include "text/outside_text.h"

namespace tavirel::options {

std::string exitStatusText(std::span<const ExitStatus> statuses) {
    std::string text = "Exit status:\n";
    for (const ExitStatus& status : statuses) {
        text += "  " + std::to_string(status.code) + "  " + std::string(status.meaning) + "\n";
    }
    return text;
}

void prepare(CLI::App& app, std::string_view version, std::span<const ExitStatus> statuses) {
    app.set_version_flag("--version", app.get_name() + " " + std::string(version));
    app.footer(exitStatusText(statuses));
    // Words belong to options ("--on-air=red blink"); a stray one is a mistake.
    app.allow_extras(false);
}

std::optional<int> parse(CLI::App& app, std::span<const std::string> args, std::ostream& out,
                         std::ostream& err) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError& error) {
        // CLI11 repeats the offending words as given.
        err << app.get_name() << ": " << text::shown(error.what()) << '\n';
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace tavirel::options
