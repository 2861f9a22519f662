#include "shell/windows_option.h"

#include <algorithm>
#include <cctype>

std::optional<WindowsOption> windowsOption(std::string_view argument) {
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return std::nullopt;
    const std::string_view option = argument.substr(argument.starts_with("--") ? 2 : 1);
    const auto separator = option.find_first_of(":=");
    WindowsOption read{std::string(option.substr(0, separator)), std::nullopt};
    std::transform(read.name.begin(), read.name.end(), read.name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (separator != std::string_view::npos) read.value = option.substr(separator + 1);
    return read;
}
