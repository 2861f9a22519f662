#include "signals/config/config_places.h"

#include <cstdlib>

namespace tavirel::sources {

ConfigPlaces ConfigPlaces::fromEnvironment() {
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return {home != nullptr ? home : "", config != nullptr ? config : ""};
}

std::filesystem::path ConfigPlaces::configDirectory() const {
    // The XDG rule: a relative $XDG_CONFIG_HOME is to be ignored.
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
        return std::filesystem::path(xdgConfigHome) / "tavirel";
    return std::filesystem::path(home) / ".config" / "tavirel";
}

std::filesystem::path ConfigPlaces::signalsConfigPath() const {
    return configDirectory() / "signals.toml";
}

}  // namespace tavirel::sources
