// Follows the running tray program without asking it again and again: the
// session bus says when the tray's properties change and when a tray starts
// or ends. For a long-running client (tavirel-mqtt) that lives in a poll()
// loop of its own. Linux only (sd-bus).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tavirel::handover {

class TrayWatch {
public:
    // nullptr without a session bus: then no tray can run either. lamp: the
    // id of the lamp whose object in the tray to follow (lampObjectPath);
    // none: the root, the tray's first lamp.
    [[nodiscard]] static std::unique_ptr<TrayWatch> open(
        const std::optional<std::string>& lamp = std::nullopt);

    virtual ~TrayWatch() = default;

    // For poll(): the descriptor, the events to wait for, and how long poll
    // may sleep at most (nullopt: as long as it likes).
    [[nodiscard]] virtual int fd() const = 0;
    [[nodiscard]] virtual short events() const = 0;
    [[nodiscard]] virtual std::optional<std::chrono::milliseconds> timeout() const = 0;

    // Handles whatever the bus sent. True when the tray changed since the last
    // call: its properties, or whether one runs. Then ask trayStatus().
    [[nodiscard]] virtual bool process() = 0;
};

}  // namespace tavirel::handover
