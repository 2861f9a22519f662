// The little state the Linux tray carries across a restart in place (see
// tray_restart.h), and its text in the environment. No Qt here, so the text
// can be checked on its own: it arrives through an environment variable any
// parent process may set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lamp/operations.h"

namespace tavirel::qt {

// All the state the program holds: the picture (a record of the last command,
// which the lamp cannot tell us) and the Auto Off setting.
struct CarriedState {
    IndicatorState picture = IndicatorState::Off;
    bool autoOff = true;

    friend bool operator==(const CarriedState&, const CarriedState&) = default;
};

// The carried state as written into the environment ("picture=red auto-off=0").
[[nodiscard]] std::string encodeCarriedState(const CarriedState& state);
// Only the exact text encodeCarriedState writes; nullopt for anything else.
[[nodiscard]] std::optional<CarriedState> decodeCarriedState(std::string_view text);

}  // namespace tavirel::qt
