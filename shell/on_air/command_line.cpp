#include "shell/on_air/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace on_air {

namespace {

constexpr std::array<std::string_view, 3> kOptionNames{"on-air", "off-air", "watch"};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// "/On-Air:red on" -> "--on-air=red on"; none for any other argument.
std::optional<std::string> coreSpelling(std::string_view argument) {
    if (argument.starts_with("--")) return std::nullopt;  // the core's own spelling, or not ours
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return std::nullopt;
    argument.remove_prefix(1);
    const auto separator = argument.find_first_of(":=");
    const std::string name = lowerCase(argument.substr(0, separator));
    if (std::find(kOptionNames.begin(), kOptionNames.end(), name) == kOptionNames.end()) return std::nullopt;
    std::string rewritten = "--" + name;
    if (separator == std::string_view::npos) return rewritten;
    // Camera, microphone or both are this program's words, in any case; the
    // command words are the core's to judge.
    const std::string_view value = argument.substr(separator + 1);
    return rewritten.append("=").append(name == "watch" ? lowerCase(value) : std::string(value));
}

// The core's messages name "--off-air=WORDS"; this program's user typed
// "/off-air:WORDS".
std::string windowsSpelling(std::string message) {
    for (const std::string_view name : kOptionNames) {
        const std::string core = "--" + std::string(name);
        for (auto at = message.find(core); at != std::string::npos; at = message.find(core, at)) {
            const bool withValue = at + core.size() < message.size() && message[at + core.size()] == '=';
            std::string windows = "/" + std::string(name) + (withValue ? ":" : "");
            message.replace(at, core.size() + (withValue ? 1 : 0), windows);
            at += windows.size();
        }
    }
    return message;
}

}  // namespace

tavirel::OnAirOptions parseCommandLine(std::span<const std::string> arguments) {
    std::vector<std::string> rewritten;
    rewritten.reserve(arguments.size());
    for (const std::string& argument : arguments)
        rewritten.push_back(coreSpelling(argument).value_or(argument));
    const std::vector<std::string_view> views(rewritten.begin(), rewritten.end());
    tavirel::OnAirOptions options = tavirel::parseOnAirOptions(views);
    options.error = windowsSpelling(std::move(options.error));
    return options;
}

}  // namespace on_air
