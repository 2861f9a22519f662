#include "handover/sd_bus_library.h"

#include "handover/run_socket.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tavirel::handover {

namespace {

// The soname of sd-bus's stable ABI: the runtime package ships this name,
// while the unversioned libsystemd.so comes only with the -dev package.
constexpr const char* kLibrary = "libsystemd.so.0";

constexpr std::uint64_t kCallTimeoutUsec =
    std::chrono::duration_cast<std::chrono::microseconds>(kTrayAnswerTimeout).count();

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

std::optional<SdBusApi> load() {
    // RTLD_LOCAL: its symbols stay out of the global namespace, where they
    // could satisfy another library's lookups by accident.
    std::unique_ptr<void, LibraryCloser> library(dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL));
    if (!library) return std::nullopt;
    SdBusApi api;
    bool complete = true;
#define TAVIREL_SD_BUS_RESOLVE(name)                                              \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library.get(), #name)); \
    complete = complete && api.name != nullptr;
    TAVIREL_SD_BUS_FUNCTIONS(TAVIREL_SD_BUS_RESOLVE)
#undef TAVIREL_SD_BUS_RESOLVE
    if (!complete) return std::nullopt;
    // Kept loaded until exit: the bus objects made through it may outlive any
    // one call, and unloading it buys nothing in a short process.
    static_cast<void>(library.release());
    return api;
}

bool nonEmpty(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

bool sessionBusMayExist() {
    if (nonEmpty(std::getenv("DBUS_SESSION_BUS_ADDRESS"))) return true;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return nonEmpty(runtimeDir) && access((std::string(runtimeDir) + "/bus").c_str(), F_OK) == 0;
}

const SdBusApi* sdBus() {
    static const std::optional<SdBusApi> api = load();
    return api ? &*api : nullptr;
}

std::optional<SessionBus> sessionBus() {
    struct BusCloser {
        const SdBusApi* sd;
        void operator()(sd_bus* bus) const { sd->sd_bus_flush_close_unref(bus); }
    };
    // Closed (and flushed) at exit, after every user of it in main has gone.
    static std::unique_ptr<sd_bus, BusCloser> shared(nullptr, BusCloser{nullptr});

    if (!sessionBusMayExist()) return std::nullopt;
    const SdBusApi* sd = sdBus();
    if (!sd) return std::nullopt;
    if (shared && sd->sd_bus_is_open(shared.get()) > 0) return SessionBus{*sd, shared.get()};
    sd_bus* bus = nullptr;
    if (sd->sd_bus_open_user(&bus) < 0) return std::nullopt;
    shared = std::unique_ptr<sd_bus, BusCloser>(bus, BusCloser{sd});
    sd->sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
    return SessionBus{*sd, bus};
}

}  // namespace tavirel::handover
