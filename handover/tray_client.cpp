#include "handover/tray_client.h"

namespace tavirel::handover {

namespace {

class SessionTray final : public TrayClient {
public:
    std::optional<TrayAnswer> command(Operation operation, bool autoOff) const override {
        return handToTray(operation, autoOff);
    }
    std::optional<TrayAnswer> setSignal(const std::string& name, const std::string& words, int priority,
                                        const std::string& duration) const override {
        return handSignalToTray(name, words, priority, duration);
    }
    std::optional<TrayAnswer> endSignal(const std::string& name) const override {
        return endSignalInTray(name);
    }
    std::optional<TrayStatus> status() const override { return trayStatus(); }
};

}  // namespace

const TrayClient& sessionTray() {
    static const SessionTray tray;
    return tray;
}

}  // namespace tavirel::handover
