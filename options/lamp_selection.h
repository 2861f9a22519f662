// --lamp and --all (lamp/lamp_selector.h) on the shared parser, for every
// program that drives lamps; --device, where a program has always had it, as
// a spelling of --lamp PATH.
#pragma once

#include "lamp/lamp_selector.h"
#include "options/command_line.h"

namespace tavirel::options {

struct LampFlags {
    CLI::Option* lamp = nullptr;    // --lamp SELECTOR[,SELECTOR...], again for more
    CLI::Option* all = nullptr;     // --all
    CLI::Option* device = nullptr;  // --device PATH, when asked for
};

enum class DeviceOption { Without, With };

// Declared with their descriptions and value names (LAMP, PATH), for --help.
LampFlags addLampOptions(CLI::App& app, DeviceOption device = DeviceOption::Without);

// After a read: every selector given, in the order of the options' kinds
// (--device, --lamp, --all), or the one line that says why one is no
// selector. None given: no selectors, which chooses the first lamp.
[[nodiscard]] SelectorParse lampSelectors(const LampFlags& flags);

// Whether any of them was given.
[[nodiscard]] bool lampsChosen(const LampFlags& flags);

}  // namespace tavirel::options
