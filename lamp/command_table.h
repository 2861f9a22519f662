// The tray's commands: their identifiers and the popup menu every shell
// presents, both expanded from lamp/tray_menu.def, which the Windows resource
// script reads too. Which lamp operation a command runs is the operation
// table's business (lamp/operations.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavirel {

using CommandId = std::uint16_t;

// ID_GREEN_ON = 32779 and the rest, under the names the menu resource uses.
#define TRAY_COMMAND(symbol, number, text, prompt) inline constexpr CommandId symbol = number;
#define TRAY_SEPARATOR()
#include "lamp/tray_menu.def"
#undef TRAY_COMMAND
#undef TRAY_SEPARATOR

// One entry of the tray's popup menu; id 0 is a separator.
struct TrayMenuItem {
    CommandId id;
    std::string_view text;
    std::string_view symbol;
};

inline constexpr std::array kTrayMenu{
#define TRAY_COMMAND(symbol, number, text, prompt) TrayMenuItem{symbol, text, #symbol},
#define TRAY_SEPARATOR() TrayMenuItem{0, {}, {}},
#include "lamp/tray_menu.def"
#undef TRAY_COMMAND
#undef TRAY_SEPARATOR
};

inline constexpr std::string_view kTrayTip = "Varnor Lamp Ctrl";

}  // namespace tavirel
