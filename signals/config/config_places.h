// Where the signals configuration lives: $XDG_CONFIG_HOME/tavirel (or
// ~/.config/tavirel; on Windows %APPDATA%\tavirel). Apart from the
// configuration's reader, so that a program can see whether there is a file
// before it loads what reads one. Paths are UTF-8 text (text/path_text.h).
#pragma once

#include <string>

namespace tavirel::sources {

// The directories the defaults come from, read from the environment by the
// programs and given literally by the tests.
struct ConfigPlaces {
    std::string home;           // $HOME (Windows: %USERPROFILE%)
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME; empty: ~/.config (Windows: %APPDATA%)

    [[nodiscard]] static ConfigPlaces fromEnvironment();
    // $XDG_CONFIG_HOME/tavirel (or ~/.config/tavirel; %APPDATA%\tavirel)
    [[nodiscard]] std::string configDirectory() const;
    // configDirectory()/signals.toml
    [[nodiscard]] std::string signalsConfigPath() const;
};

}  // namespace tavirel::sources
