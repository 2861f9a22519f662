// Hands lamp commands to the running tray program, so that its picture stays
// true: the client side of the hand-over, for lampctl and tavirel-mqtt.
// Linux: the session bus (sd-bus). Windows: WM_COPYDATA to the tray's window.
#pragma once

#include "handover/protocol.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavirel::handover {

// The tray's answer to one command. result is empty when a tray was found but
// gave no usable answer (it ended or hung mid-call); error then says why, and
// the command may or may not have run, so the caller must not run it again.
struct TrayAnswer {
    std::optional<CommandResult> result;
    std::string error;
};

// Each call below goes to the tray's root object (its first lamp) or, given
// a lamp's id, to that lamp's own object (lampObjectPath): then nullopt also
// when the tray holds no such lamp, which the caller drives itself. The
// Windows tray holds no lamp by id: a lamp's call is always nullopt there.
using TrayLamp = std::optional<std::string_view>;

// nullopt when no tray program runs in this session: drive the lamp directly.
[[nodiscard]] std::optional<TrayAnswer> handToTray(Operation operation, bool autoOff, TrayLamp lamp = {});

// Hands a signal that ends by itself to the tray (D-Bus SetSignal; on
// Windows a signal record): the tray shows it for that long and then puts
// back what was lit before. nullopt when no tray runs.
[[nodiscard]] std::optional<TrayAnswer> handSignalToTray(const std::string& name, const std::string& words,
                                                         int priority, const std::string& duration,
                                                         TrayLamp lamp = {});

// Ends that signal in the tray (D-Bus EndSignal); nullopt when no tray runs,
// and always on Windows, which has no record for it (nothing there asks).
// A signal that is not active is an answer without a result, saying so.
[[nodiscard]] std::optional<TrayAnswer> endSignalInTray(const std::string& name, TrayLamp lamp = {});

// What the running tray shows; nullopt when none runs (or it did not answer).
[[nodiscard]] std::optional<TrayStatus> trayStatus(TrayLamp lamp = {});

}  // namespace tavirel::handover
