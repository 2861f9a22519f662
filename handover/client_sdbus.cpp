// The hand-over on Linux: a command by the tray's run socket when it listens
// (run_socket.h), otherwise one method call on the session bus with sd-bus, on
// the process's one connection; either only when the tray's lock is held.
#include "handover/client.h"

#include "text/outside_text.h"

#include "handover/run_socket.h"
#include "handover/sd_bus_library.h"
#include "handover/tray_lock.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tavirel::handover {

namespace {

struct MessageUnref {
    const SdBusApi* sd;
    void operator()(sd_bus_message* message) const { sd->sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// sd_bus_error owns strings of its own; this frees them however we leave.
class BusError {
public:
    explicit BusError(const SdBusApi& sd) : sd_(sd) {}
    ~BusError() { sd_.sd_bus_error_free(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;

    sd_bus_error* get() { return &error_; }
    [[nodiscard]] bool is(const char* name) const { return sd_.sd_bus_error_has_name(&error_, name); }
    [[nodiscard]] std::string text(int code) const {
        if (error_.message) return error_.message;
        return std::strerror(code < 0 ? -code : code);
    }

private:
    const SdBusApi& sd_;
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// The bus only when a tray may be on it: the tray's lock says in a few system
// calls whether one runs, where asking the bus means loading sd-bus,
// connecting and authenticating. Without the lock's folder (no
// XDG_RUNTIME_DIR) the bus is asked as before.
std::optional<SessionBus> trayBus() {
    if (trayPresence() == TrayPresence::Absent) return std::nullopt;
    return sessionBus();
}

// The bus answers a call to a name nobody owns itself, before any program
// sees it: then no tray runs and nothing was done. A tray that holds no such
// lamp answers so before it runs anything: the caller drives that lamp.
bool noTray(const BusError& error) {
    return error.is(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           error.is(kUnknownObjectError);
}

// Where a call goes: the root, or the lamp's own object.
std::string objectOf(TrayLamp lamp) {
    return lamp ? lampObjectPath(*lamp) : std::string(kObjectPath);
}

// The lights in a message, as the tray's Lights property spells them:
// nullopt when a light is missing or misspelt.
std::optional<Lights> lightsFromMessage(const SdBusApi& sd, sd_bus_message* message) {
    if (sd.sd_bus_message_enter_container(message, 'a', "{ss}") < 0) return std::nullopt;
    Lights lights;
    std::array<bool, kColours.size()> named{};
    for (;;) {
        const char* colour = nullptr;
        const char* state = nullptr;
        const int r = sd.sd_bus_message_read(message, "{ss}", &colour, &state);
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        const auto light = lightStateFromName(state);
        if (!light) return std::nullopt;
        for (Colour c : kColours) {
            if (colourName(c) == colour) {
                lights.set(c, *light);
                named[static_cast<std::size_t>(c)] = true;
            }
        }
    }
    if (sd.sd_bus_message_exit_container(message) < 0 || named != std::array{true, true, true}) {
        return std::nullopt;
    }
    return lights;
}

// The tray's Lights property; nullopt from a tray older than it, or when a
// light is missing or misspelt.
std::optional<Lights> readLights(const SessionBus& session, const std::string& object) {
    const SdBusApi& sd = session.sd;
    BusError error(sd);
    sd_bus_message* reply = nullptr;
    if (sd.sd_bus_get_property(session.bus, kBusName, object.c_str(), kInterface, kLightsProperty,
                               error.get(), &reply, "a{ss}") < 0) {
        return std::nullopt;
    }
    const Message owned(reply, MessageUnref{&sd});
    return lightsFromMessage(sd, reply);
}

// The tray's Signals property, the holder first; nullopt from a tray older
// than it, or a malformed one.
std::optional<std::vector<TraySignal>> readSignals(const SessionBus& session, const std::string& object) {
    const SdBusApi& sd = session.sd;
    BusError error(sd);
    sd_bus_message* reply = nullptr;
    if (sd.sd_bus_get_property(session.bus, kBusName, object.c_str(), kInterface, kSignalsProperty,
                               error.get(), &reply, kSignalsSignature) < 0) {
        return std::nullopt;
    }
    const Message owned(reply, MessageUnref{&sd});
    // kSignalsSignature is a(ssix).
    if (sd.sd_bus_message_enter_container(reply, 'a', "(ssix)") < 0) {
        return std::nullopt;
    }
    std::vector<TraySignal> signals;
    for (;;) {
        const char* name = nullptr;
        const char* command = nullptr;
        int priority = 0;
        std::int64_t secondsLeft = -1;
        const int r = sd.sd_bus_message_read(reply, "(ssix)", &name, &command, &priority, &secondsLeft);
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        signals.push_back({text::shown(name),
                           text::shown(command),
                           priority,
                           secondsLeft < 0 ? std::nullopt : std::optional<long long>(secondsLeft),
                           {}});
    }
    if (sd.sd_bus_message_exit_container(reply) < 0) return std::nullopt;
    return signals;
}

// The tray's Reasons property, onto the signals it names; nothing from a
// tray older than it.
void readReasons(const SessionBus& session, const std::string& object, std::vector<TraySignal>& signals) {
    const SdBusApi& sd = session.sd;
    BusError error(sd);
    sd_bus_message* reply = nullptr;
    if (sd.sd_bus_get_property(session.bus, kBusName, object.c_str(), kInterface, kReasonsProperty,
                               error.get(), &reply, kReasonsSignature) < 0) {
        return;
    }
    const Message owned(reply, MessageUnref{&sd});
    if (sd.sd_bus_message_enter_container(reply, 'a', "{ss}") < 0) return;
    for (;;) {
        const char* name = nullptr;
        const char* reason = nullptr;
        if (sd.sd_bus_message_read(reply, "{ss}", &name, &reason) <= 0) return;
        // Names were shown escaped; the reason is matched to the same.
        for (TraySignal& signal : signals)
            if (signal.name == text::shown(name)) signal.reason = text::shown(reason);
    }
}

// The tray's Notes property; none from a tray older than it.
std::vector<std::string> readNotes(const SessionBus& session, const std::string& object) {
    const SdBusApi& sd = session.sd;
    BusError error(sd);
    sd_bus_message* reply = nullptr;
    std::vector<std::string> notes;
    if (sd.sd_bus_get_property(session.bus, kBusName, object.c_str(), kInterface, kNotesProperty, error.get(),
                               &reply, kNotesSignature) < 0) {
        return notes;
    }
    const Message owned(reply, MessageUnref{&sd});
    if (sd.sd_bus_message_enter_container(reply, 'a', "s") < 0) return notes;
    for (;;) {
        const char* note = nullptr;
        if (sd.sd_bus_message_read(reply, "s", &note) <= 0) break;
        notes.push_back(text::shown(note));
    }
    return notes;
}

// The answer to one of the tray's methods (Run, SetSignal, EndSignal): a
// result's name. A failed call to a name nobody owns means no tray runs.
std::optional<TrayAnswer> callAnswer(const SdBusApi& sd, int r, const BusError& error,
                                     sd_bus_message* reply) {
    if (r < 0) {
        if (noTray(error)) return std::nullopt;
        // Anything else (no reply in time, the tray ended mid-call): the
        // command may have run. The error's text is whatever the name's owner sent.
        return TrayAnswer{std::nullopt, text::shown(error.text(r))};
    }
    const Message owned(reply, MessageUnref{&sd});
    const char* text = nullptr;
    if (sd.sd_bus_message_read(reply, "s", &text) < 0 || text == nullptr) {
        return TrayAnswer{std::nullopt, "the tray's answer is malformed"};
    }
    if (const auto result = resultFromName(text)) return TrayAnswer{result, {}};
    return TrayAnswer{std::nullopt, "the tray answered " + text::quoted(text)};
}

}  // namespace

std::optional<TrayAnswer> handToTray(Operation operation, bool autoOff, TrayLamp lamp) {
    const TrayPresence presence = trayPresence();
    if (presence == TrayPresence::Absent) return std::nullopt;
    // The socket reaches the root only.
    if (presence == TrayPresence::Running && !lamp) {
        // No library to load, no bus daemon between: the cheap way, when the
        // tray listens on it.
        const RunSocketAnswer quick = runThroughSocket(operation, autoOff);
        if (quick.reached) {
            if (quick.result) return TrayAnswer{quick.result, {}};
            return TrayAnswer{std::nullopt, text::shown(quick.error)};
        }
    }
    const auto session = sessionBus();
    if (!session) return std::nullopt;
    const SdBusApi& sd = session->sd;

    const std::string token(describe(operation).token);
    BusError error(sd);
    sd_bus_message* reply = nullptr;
    const std::string object = objectOf(lamp);
    const int r = sd.sd_bus_call_method(session->bus, kBusName, object.c_str(), kInterface, kRunMethod,
                                        error.get(), &reply, "sb", token.c_str(), autoOff ? 1 : 0);
    return callAnswer(sd, r, error, reply);
}

std::optional<TrayAnswer> handSignalToTray(const std::string& name, const std::string& words, int priority,
                                           const std::string& duration, TrayLamp lamp) {
    const auto session = trayBus();
    if (!session) return std::nullopt;
    BusError error(session->sd);
    sd_bus_message* reply = nullptr;
    const std::string object = objectOf(lamp);
    const int r = session->sd.sd_bus_call_method(session->bus, kBusName, object.c_str(), kInterface,
                                                 kSetSignalMethod, error.get(), &reply, "ssis", name.c_str(),
                                                 words.c_str(), priority, duration.c_str());
    return callAnswer(session->sd, r, error, reply);
}

std::optional<TrayAnswer> endSignalInTray(const std::string& name, TrayLamp lamp) {
    const auto session = trayBus();
    if (!session) return std::nullopt;
    BusError error(session->sd);
    sd_bus_message* reply = nullptr;
    const std::string object = objectOf(lamp);
    const int r = session->sd.sd_bus_call_method(session->bus, kBusName, object.c_str(), kInterface,
                                                 kEndSignalMethod, error.get(), &reply, "s", name.c_str());
    return callAnswer(session->sd, r, error, reply);
}

std::optional<TrayStatus> trayStatus(TrayLamp lamp) {
    const auto session = trayBus();
    if (!session) return std::nullopt;
    const SdBusApi& sd = session->sd;
    const std::string object = objectOf(lamp);

    TrayStatus status;
    BusError indicatorError(sd);
    char* picture = nullptr;
    if (sd.sd_bus_get_property_string(session->bus, kBusName, object.c_str(), kInterface, kIndicatorProperty,
                                      indicatorError.get(), &picture) < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<char, decltype(&std::free)> ownedPicture(picture, &std::free);
    const auto state = pictureFromName(picture);
    if (!state) return std::nullopt;
    status.indicator = *state;

    BusError autoOffError(sd);
    int autoOff = 0;
    if (sd.sd_bus_get_property_trivial(session->bus, kBusName, object.c_str(), kInterface, kAutoOffProperty,
                                       autoOffError.get(), 'b', &autoOff) < 0) {
        return std::nullopt;
    }
    status.autoOff = autoOff != 0;
    status.lights = readLights(*session, object);
    status.active = readSignals(*session, object);
    if (status.active) readReasons(*session, object, *status.active);
    status.notes = readNotes(*session, object);
    return status;
}

}  // namespace tavirel::handover
