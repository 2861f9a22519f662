#include "signals/config/check_config.h"

#include "text/outside_text.h"

namespace tavirel::sources {

int checkSignalsConfig(const std::optional<std::string>& path, const ConfigPlaces& places, std::ostream& out,
                       std::ostream& err) {
    const std::string file = path ? *path : places.signalsConfigPath();
    const SignalsConfigLoad load = loadSignalsConfig(file, places);
    if (load.config) {
        out << text::shown(file) << ": ok\n";
        return 0;
    }
    for (const std::string& error : load.errors) err << error << '\n';
    return kConfigErrorExit;
}

}  // namespace tavirel::sources
