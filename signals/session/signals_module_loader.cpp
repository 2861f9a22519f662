#include "signals/session/signals_module_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace tavirel::sources {

namespace {

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

struct Loaded {
    const SignalsModule* module = nullptr;
    std::string error;
};

Loaded load() {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return {nullptr, "cannot find the program's own directory: " + failed.message()};
    const std::filesystem::path path = (self.parent_path() / TAVIREL_SIGNALS_MODULE).lexically_normal();
    // RTLD_LOCAL: the part's libraries stay out of the global namespace,
    // where they could satisfy another library's lookups by accident.
    std::unique_ptr<void, LibraryCloser> library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) return {nullptr, "cannot load the signals part: " + std::string(dlerror())};
    const auto entry = reinterpret_cast<SignalsModuleEntry>(dlsym(library.get(), kSignalsModuleEntry));
    if (entry == nullptr)
        return {nullptr, path.string() + " is no signals part (no " + kSignalsModuleEntry + ")"};
    const SignalsModule* module = entry();
    if (std::strcmp(module->version, TAVIREL_VERSION) != 0) {
        return {nullptr, path.string() + " is of version " + module->version + ", this program of " +
                             TAVIREL_VERSION + " (reinstall the package)"};
    }
    static_cast<void>(library.release());
    return {module, {}};
}

}  // namespace

const SignalsModule* signalsModule(std::string& error) {
    static const Loaded loaded = load();
    error = loaded.error;
    return loaded.module;
}

}  // namespace tavirel::sources
