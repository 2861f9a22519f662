// sd-bus, loaded at run time, and only by a process that can reach a session
// bus. Linking libsystemd would load it and its own libraries (libgcrypt,
// liblzma, libzstd, liblz4, libcap) into every lampctl run, which costs more
// than driving the lamp does; most runs (cron jobs, build servers, a session
// without a bus) never talk to a bus at all.
#pragma once

#include <systemd/sd-bus.h>

#include <optional>

namespace tavirel::handover {

// Every sd-bus function the hand-over and the tray watch call, each once. The members carry the
// functions' own names and types, so a call reads as in sd-bus's manual pages:
// sd.sd_bus_call_method(...).
#define TAVIREL_SD_BUS_FUNCTIONS(X)   \
    X(sd_bus_open_user)               \
    X(sd_bus_is_open)                 \
    X(sd_bus_set_method_call_timeout) \
    X(sd_bus_flush_close_unref)       \
    X(sd_bus_ref)                     \
    X(sd_bus_unref)                   \
    X(sd_bus_get_fd)                  \
    X(sd_bus_get_events)              \
    X(sd_bus_get_timeout)             \
    X(sd_bus_process)                 \
    X(sd_bus_add_match)               \
    X(sd_bus_slot_unref)              \
    X(sd_bus_call_method)             \
    X(sd_bus_get_property_string)     \
    X(sd_bus_get_property_trivial)    \
    X(sd_bus_get_property)            \
    X(sd_bus_message_enter_container) \
    X(sd_bus_message_exit_container)  \
    X(sd_bus_message_read)            \
    X(sd_bus_message_unref)           \
    X(sd_bus_error_free)              \
    X(sd_bus_error_has_name)

struct SdBusApi {
#define TAVIREL_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;
    TAVIREL_SD_BUS_FUNCTIONS(TAVIREL_SD_BUS_MEMBER)
#undef TAVIREL_SD_BUS_MEMBER
};

// True when this process may have a session bus: sd_bus_open_user() would try
// DBUS_SESSION_BUS_ADDRESS, or else the socket under XDG_RUNTIME_DIR, and
// here that socket exists. Loads nothing.
[[nodiscard]] bool sessionBusMayExist();

// sd-bus, loaded on the first call and kept for the life of the process;
// null when libsystemd.so.0 cannot be loaded or lacks one of the functions
// (then no tray can be reached, and the caller drives the lamp itself).
[[nodiscard]] const SdBusApi* sdBus();

// The process's one connection to the session bus, and the sd-bus it was made
// with, shared by every hand-over call and the tray watch: connecting and
// authenticating cost more than a call does. Made on first use and kept until
// exit; made again only when the bus closed it. nullopt when no session bus can
// be reached (or sd-bus cannot be loaded). Not thread-safe: one thread per
// process talks to the tray.
struct SessionBus {
    const SdBusApi& sd;
    sd_bus* bus;
};
[[nodiscard]] std::optional<SessionBus> sessionBus();

}  // namespace tavirel::handover
