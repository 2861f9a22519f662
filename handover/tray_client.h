// The running tray program as a client reaches it: the four calls of the
// hand-over. An interface, so that what a client decides between the tray and
// its own session can be tried on the simulated bus against a tray that
// answers as a test says; sessionTray() is the real one (handover/client.h).
#pragma once

#include "handover/client.h"
#include "handover/protocol.h"

#include <memory>
#include <optional>
#include <string>

namespace tavirel::handover {

class TrayClient {
public:
    virtual ~TrayClient() = default;

    // Each: nullopt when no tray program runs in this session.
    [[nodiscard]] virtual std::optional<TrayAnswer> command(Operation operation, bool autoOff) const = 0;
    [[nodiscard]] virtual std::optional<TrayAnswer> setSignal(const std::string& name,
                                                              const std::string& words, int priority,
                                                              const std::string& duration) const = 0;
    [[nodiscard]] virtual std::optional<TrayAnswer> endSignal(const std::string& name) const = 0;
    [[nodiscard]] virtual std::optional<TrayStatus> status() const = 0;
    // The same calls on the tray's object of the lamp with this id, each
    // nullopt also when the tray holds no such lamp; nullptr from a tray that
    // holds lamps by no id.
    [[nodiscard]] virtual std::unique_ptr<TrayClient> lamp(const std::string& id) const {
        (void)id;
        return nullptr;
    }
};

// The tray of this session: the session bus (Windows: its window).
[[nodiscard]] const TrayClient& sessionTray();

}  // namespace tavirel::handover
