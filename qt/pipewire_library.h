// libpipewire, loaded at run time, and only by a tray that watches for
// microphones (--on-air): linked, it would be mapped, and its relocations
// paid, at every start of a tray that never asks PipeWire anything.
#pragma once

#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>

namespace tavirel::qt {

// Every exported PipeWire function the watch calls, each once; the rest of
// what it uses (pw_loop_iterate, pw_core_add_listener, spa_dict_lookup ...)
// are the headers' inline functions over these objects. The members carry
// the functions' own names and types: pw.pw_loop_new(...).
#define TAVIREL_PIPEWIRE_FUNCTIONS(X) \
    X(pw_init)                        \
    X(pw_loop_new)                    \
    X(pw_loop_destroy)                \
    X(pw_properties_new)              \
    X(pw_properties_free)             \
    X(pw_context_new)                 \
    X(pw_context_destroy)             \
    X(pw_context_load_module)         \
    X(pw_context_connect)             \
    X(pw_core_disconnect)             \
    X(pw_proxy_destroy)

struct PipeWireApi {
#define TAVIREL_PIPEWIRE_MEMBER(name) decltype(&::name) name = nullptr;
    TAVIREL_PIPEWIRE_FUNCTIONS(TAVIREL_PIPEWIRE_MEMBER)
#undef TAVIREL_PIPEWIRE_MEMBER
};

// The soname of PipeWire's client library, as its runtime package ships it.
inline constexpr const char* kPipeWireLibrary = "libpipewire-0.3.so.0";

// PipeWire, loaded (and pw_init called) on the first call and kept for the
// life of the process; null when the library cannot be loaded or lacks one
// of the functions.
[[nodiscard]] const PipeWireApi* pipeWire();

}  // namespace tavirel::qt
