#include "handover/tray_client.h"

namespace tavirel::handover {

namespace {

// The tray's root object, or one lamp's.
class SessionTray final : public TrayClient {
public:
    explicit SessionTray(std::optional<std::string> lamp = std::nullopt) : lamp_(std::move(lamp)) {}

    std::optional<TrayAnswer> command(Operation operation, bool autoOff) const override {
        return handToTray(operation, autoOff, object());
    }
    std::optional<TrayAnswer> setSignal(const std::string& name, const std::string& words, int priority,
                                        const std::string& duration) const override {
        return handSignalToTray(name, words, priority, duration, object());
    }
    std::optional<TrayAnswer> endSignal(const std::string& name) const override {
        return endSignalInTray(name, object());
    }
    std::optional<TrayStatus> status() const override { return trayStatus(object()); }
    std::unique_ptr<TrayClient> lamp(const std::string& id) const override {
        return std::make_unique<SessionTray>(id);
    }

private:
    [[nodiscard]] TrayLamp object() const { return lamp_ ? TrayLamp(*lamp_) : TrayLamp(); }

    std::optional<std::string> lamp_;
};

}  // namespace

const TrayClient& sessionTray() {
    static const SessionTray tray;
    return tray;
}

}  // namespace tavirel::handover
