#include "qt/pipewire_library.h"

#include "posix/loaded_library.h"

#include <optional>

namespace tavirel::qt {

namespace {

std::optional<PipeWireApi> load() {
    auto library = posix::openLibrary(kPipeWireLibrary);
    if (!library) return std::nullopt;
    PipeWireApi api;
    bool complete = true;
#define TAVIREL_PIPEWIRE_RESOLVE(name)                                            \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library.get(), #name)); \
    complete = complete && api.name != nullptr;
    TAVIREL_PIPEWIRE_FUNCTIONS(TAVIREL_PIPEWIRE_RESOLVE)
#undef TAVIREL_PIPEWIRE_RESOLVE
    if (!complete) return std::nullopt;
    static_cast<void>(library.release());
    // Once per process; PipeWire counts its own users from there on.
    api.pw_init(nullptr, nullptr);
    return api;
}

}  // namespace

const PipeWireApi* pipeWire() {
    static const std::optional<PipeWireApi> api = load();
    return api ? &*api : nullptr;
}

}  // namespace tavirel::qt
