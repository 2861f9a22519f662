// Where the signals configuration lives: $XDG_CONFIG_HOME/tavirel (or
// ~/.config/tavirel). Apart from the configuration's reader, so that a
// program can see whether there is a file before it loads what reads one.
#pragma once

#include <filesystem>
#include <string>

namespace tavirel::sources {

// The directories the defaults come from, read from the environment by the
// programs and given literally by the tests.
struct ConfigPlaces {
    std::string home;           // $HOME
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME; empty: ~/.config

    [[nodiscard]] static ConfigPlaces fromEnvironment();
    // $XDG_CONFIG_HOME/tavirel (or ~/.config/tavirel)
    [[nodiscard]] std::filesystem::path configDirectory() const;
    // configDirectory()/signals.toml
    [[nodiscard]] std::filesystem::path signalsConfigPath() const;
};

}  // namespace tavirel::sources
