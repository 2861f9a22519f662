#include "options/lamp_selection.h"

#include <CLI/CLI.hpp>

namespace tavirel::options {

LampFlags addLampOptions(CLI::App& app, DeviceOption device) {
    LampFlags flags;
    flags.lamp = valued(app, "--lamp",
                        "drive that lamp instead of the first one found: N (its\n"
                        "index in lampctl list), serial:S, port:P or its path;\n"
                        "several, comma-separated or with --lamp again")
                     ->option_text("LAMP");
    flags.all = flag(app, "--all", "drive every lamp attached (--lamp all)");
    if (device == DeviceOption::With) {
        flags.device = valued(app, "--device",
                              "drive the interface at PATH (it must be a lamp), as\n"
                              "--lamp PATH does, the path taken whole (commas and all)")
                           ->option_text("PATH");
    }
    return flags;
}

SelectorParse lampSelectors(const LampFlags& flags) {
    SelectorParse parse;
    if (flags.device) {
        // A path as it stands: --device has never split on commas.
        for (std::string& path : allValues(*flags.device)) {
            if (path.empty()) return {{}, "option '--device' needs a path"};
            parse.selectors.push_back(pathSelector(std::move(path)));
        }
    }
    for (const std::string& value : allValues(*flags.lamp)) {
        SelectorParse one = parseLampOption("--lamp", value);
        if (!one.error.empty()) return one;
        for (LampSelector& selector : one.selectors) parse.selectors.push_back(std::move(selector));
    }
    if (flags.all->count() > 0) parse.selectors.push_back(parseSelectors("all").selectors.front());
    return parse;
}

bool lampsChosen(const LampFlags& flags) {
    return (flags.device && flags.device->count() > 0) || flags.lamp->count() > 0 || flags.all->count() > 0;
}

}  // namespace tavirel::options
