// The signals as a part a program loads at run time, only when it holds any:
// the host (signals_host.h) and --check-config, with libcurl, libmicrohttpd,
// tinyxml2 and toml++ behind them, none of which a program without
// signals.toml then maps. The part exports one function,
// tavirel_signals_module(); signals_module_loader.h finds and loads it.
#pragma once

#include "signals/session/signals_host.h"

#include <optional>
#include <ostream>
#include <string>

namespace tavirel::sources {

struct SignalsModule {
    // The project's version the part was built as: first, so that a loader
    // can read it from any part, and takes only a part of its own build (the
    // members below are C++ and only one build's layout holds).
    const char* version;
    SignalsHostLoad (*loadHost)(const ConfigPlaces& places);
    // --check-config (signals/config/check_config.h).
    int (*checkConfig)(const std::optional<std::string>& path, const ConfigPlaces& places, std::ostream& out,
                       std::ostream& err);
};

// The name the part exports its entry under.
inline constexpr const char* kSignalsModuleEntry = "tavirel_signals_module";
using SignalsModuleEntry = const SignalsModule* (*)();

}  // namespace tavirel::sources
