#include "shell/lamp_option.h"

#include "shell/windows_option.h"

namespace tavirel::shell {

SelectorParse readLampOption(std::span<const std::string> arguments) {
    SelectorParse read;
    for (const std::string& argument : arguments) {
        const std::optional<WindowsOption> option = windowsOption(argument);
        if (!option || option->name != "lamp") continue;
        // The refusals are the other programs' own, naming the option as
        // this program's user writes it.
        SelectorParse one = parseLampOption("/lamp", option->value.value_or(std::string_view()));
        if (!one.error.empty()) return one;
        for (LampSelector& selector : one.selectors) read.selectors.push_back(std::move(selector));
    }
    return read;
}

}  // namespace tavirel::shell
