// --check-config [PATH]: the programs' way to check the signals
// configuration without starting anything.
#pragma once

#include "signals/config/signals_config.h"

#include <optional>
#include <ostream>
#include <string>

namespace tavirel::sources {

// The exit status of a configuration with errors.
inline constexpr int kConfigErrorExit = 2;

// Reads path (default: places' signals.toml) and prints "PATH: ok" to out, or
// each error on a line of its own to err. Returns 0, or kConfigErrorExit.
[[nodiscard]] int checkSignalsConfig(const std::optional<std::string>& path, const ConfigPlaces& places,
                                     std::ostream& out, std::ostream& err);

}  // namespace tavirel::sources
