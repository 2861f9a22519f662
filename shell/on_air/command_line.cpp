#include "shell/on_air/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace tavirel::on_air {

namespace {

// An error names the options as this program's user writes them.
constexpr tavirel::OnAirSpelling kWindowsSpelling{"/on-air", "/off-air", "/watch", ":"};

// The three options as the other programs spell them ("--on-air"), which
// this program understands as well.
constexpr tavirel::OnAirSpelling kSharedSpelling{};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

struct Given {
    std::optional<std::string>* option;  // the slot in OnAirGiven
    std::string value;                   // what it holds now
};

// "/On-Air:red on", "-on-air=red on" or "--on-air=red on": the option's slot
// and its words; none for any other argument. A bare /on-air stands for the
// default words; a bare /off-air or /watch holds none, which the core refuses.
std::optional<Given> optionOf(std::string_view argument, tavirel::OnAirGiven& given) {
    const std::array<std::pair<std::string_view, std::optional<std::string>*>, 3> options{{
        {kSharedSpelling.onAir.substr(2), &given.onAir},
        {kSharedSpelling.offAir.substr(2), &given.offAir},
        {kSharedSpelling.watch.substr(2), &given.watch},
    }};
    std::string name;
    std::optional<std::string_view> value;
    if (argument.starts_with("--")) {
        // The other programs' spelling, exactly as they take it: lower case,
        // its words after '='.
        const std::string_view option = argument.substr(2);
        const auto equals = option.find('=');
        name = std::string(option.substr(0, equals));
        if (equals != std::string_view::npos) value = option.substr(equals + 1);
    } else if (argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-')) {
        const std::string_view option = argument.substr(1);
        const auto separator = option.find_first_of(":=");
        name = lowerCase(option.substr(0, separator));
        if (separator != std::string_view::npos) value = option.substr(separator + 1);
    } else {
        return std::nullopt;
    }
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
    if (found == options.end()) return std::nullopt;
    const bool isOnAir = found->second == &given.onAir;
    const bool isWatch = found->second == &given.watch;
    if (!value) return Given{found->second, isOnAir ? tavirel::defaultOnAirWords() : std::string()};
    // Camera, microphone or both are this program's words, in any case; the
    // command words are the core's to judge.
    const bool windowsSpelt = !argument.starts_with("--");
    return Given{found->second, isWatch && windowsSpelt ? lowerCase(*value) : std::string(*value)};
}

}  // namespace

tavirel::OnAirOptions parseCommandLine(std::span<const std::string> arguments) {
    // The three options are read here alone, by hand rather than through the
    // other programs' option library: that one brings C++'s locale and stream
    // machinery with it, most of this program's size, for a start that never
    // uses them. What the words mean, and every refusal, is the core's.
    tavirel::OnAirGiven given;
    for (const std::string& argument : arguments) {
        // Given again, the last one counts. Every other argument is left
        // alone, as it always was.
        if (std::optional<Given> option = optionOf(argument, given))
            *option->option = std::move(option->value);
    }
    return tavirel::readOnAirOptions(given, kWindowsSpelling);
}

}  // namespace tavirel::on_air
