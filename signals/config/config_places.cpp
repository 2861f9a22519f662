#include "signals/config/config_places.h"

#include "text/path_text.h"

#include <cstdlib>

namespace tavirel::sources {

ConfigPlaces ConfigPlaces::fromEnvironment() {
#ifdef _WIN32
    // %APPDATA% holds what a Windows program keeps for its user, as
    // $XDG_CONFIG_HOME does elsewhere: %APPDATA%\tavirel\signals.toml.
    const char* home = std::getenv("USERPROFILE");
    const char* config = std::getenv("APPDATA");
#else
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
#endif
    return {home != nullptr ? home : "", config != nullptr ? config : ""};
}

std::string ConfigPlaces::configDirectory() const {
    // The XDG rule: a relative $XDG_CONFIG_HOME is to be ignored.
    if (!xdgConfigHome.empty() && text::isAbsolutePath(xdgConfigHome))
        return text::joinedPath(xdgConfigHome, "tavirel");
    return text::joinedPath(text::joinedPath(home, ".config"), "tavirel");
}

std::string ConfigPlaces::signalsConfigPath() const {
    return text::joinedPath(configDirectory(), "signals.toml");
}

}  // namespace tavirel::sources
