// lampctl's option table from its part (cli/option_table_module.h), found at
// the installed path from the program's own directory, as the tray finds its
// signals part; loaded on the first line that needs it.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "cli/option_table.h"
#include "cli/option_table_module.h"
#include "posix/loaded_library.h"

namespace tavirel::cli {

namespace {

struct Loaded {
    const OptionTableModule* module = nullptr;
    std::string error;
};

Loaded load() {
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return {nullptr, "cannot find the program's own directory: " + std::string(std::strerror(errno))};
    std::string path(self.data(), static_cast<std::size_t>(length));
    path.erase(path.rfind('/') + 1);
    path += TAVIREL_LAMPCTL_OPTIONS_MODULE;
    auto library = posix::openLibrary(path.c_str());
    if (!library) return {nullptr, "cannot load the option table: " + std::string(dlerror())};
    const auto entry =
        reinterpret_cast<OptionTableModuleEntry>(dlsym(library.get(), kOptionTableModuleEntry));
    if (entry == nullptr) return {nullptr, path + " is no option table (no " + kOptionTableModuleEntry + ")"};
    const OptionTableModule* module = entry();
    if (std::strcmp(module->version, TAVIREL_VERSION) != 0) {
        return {nullptr, path + " is of version " + module->version + ", lampctl of " + TAVIREL_VERSION +
                             " (reinstall the package)"};
    }
    static_cast<void>(library.release());
    return {module, {}};
}

const Loaded& loaded() {
    static const Loaded once = load();
    return once;
}

}  // namespace

ParseResult parseOptionLine(std::span<const std::string_view> args) {
    const Loaded& table = loaded();
    if (table.module == nullptr) return {std::nullopt, table.error};
    return table.module->parse(args);
}

// Asked for only after parseOptionLine read --help, so from a part loaded.
std::string helpText() {
    const Loaded& table = loaded();
    return table.module != nullptr ? table.module->help() : "lampctl: " + table.error + "\n";
}

}  // namespace tavirel::cli
