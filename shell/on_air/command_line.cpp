#include "shell/on_air/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "options/on_air.h"

namespace tavirel::on_air {

namespace {

constexpr std::array<std::string_view, 3> kOptionNames{"on-air", "off-air", "watch"};

// An error names the options as this program's user writes them.
constexpr tavirel::OnAirSpelling kWindowsSpelling{"/on-air", "/off-air", "/watch", ":"};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// "/On-Air:red on" or "-on-air=red on" as the shared parser reads it,
// "--on-air=red on"; any other argument as it is.
std::string sharedSpelling(const std::string& argument) {
    if (argument.starts_with("--")) return argument;  // already so, or not ours
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return argument;
    const std::string_view option = std::string_view(argument).substr(1);
    const auto separator = option.find_first_of(":=");
    const std::string name = lowerCase(option.substr(0, separator));
    if (std::find(kOptionNames.begin(), kOptionNames.end(), name) == kOptionNames.end()) return argument;
    std::string shared = "--" + name;
    if (separator == std::string_view::npos) return shared;
    // Camera, microphone or both are this program's words, in any case; the
    // command words are the core's to judge.
    const std::string_view value = option.substr(separator + 1);
    return shared.append("=").append(name == "watch" ? lowerCase(value) : std::string(value));
}

}  // namespace

tavirel::OnAirOptions parseCommandLine(std::span<const std::string> arguments) {
    std::vector<std::string> shared;
    shared.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        // To the shared parser "--" ends the options; to this program it was
        // never more than another argument left alone.
        if (argument != "--") shared.push_back(sharedSpelling(argument));
    }
    const std::vector<std::string_view> views(shared.begin(), shared.end());
    // Every other argument is left alone, as it always was.
    return tavirel::options::readOnAirOptions(views, tavirel::options::Strays::Ignored, kWindowsSpelling);
}

}  // namespace tavirel::on_air
