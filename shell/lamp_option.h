// tavirel.exe /lamp:SELECTOR — the one lamp the tray drives, in the grammar
// every program reads (lamp/lamp_selector.h): N (its index in lampctl list),
// serial:S, port:P or its path. The lamp is then found by its id wherever it
// is plugged in, and may be any supported maker's. Given again, the
// selectors add up (they must still choose one lamp). Without it the tray
// drives the first lamp of its own maker found, afresh for every command.
#pragma once

#include "lamp/lamp_selector.h"

#include <span>
#include <string>
#include <string_view>

namespace tavirel::shell {

// arguments: the command line after the program's name, as UTF-8. Every
// other argument is left alone.
[[nodiscard]] SelectorParse readLampOption(std::span<const std::string> arguments);

inline constexpr std::string_view kLampUsage = "tavirel.exe /lamp:N|serial:S|port:P|PATH";

}  // namespace tavirel::shell
