// One argument of tavirel.exe read as a Windows program's option: "/Name",
// "/name:VALUE", "-name=VALUE" or "--name=VALUE". The name in any case; the
// value is everything after the first ':' or '=', kept whole (a lamp's
// "serial:S" or a path with colons in it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct WindowsOption {
    std::string name;                       // in lower case, without the leading '/', '-' or "--"
    std::optional<std::string_view> value;  // none: the option stands bare
};

// None for an argument that is no option.
[[nodiscard]] std::optional<WindowsOption> windowsOption(std::string_view argument);
