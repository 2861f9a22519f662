#include "handover/tray_or_own.h"

#include "lamp/duration.h"
#include "lamp/session/timed_signal.h"

namespace tavirel::handover {

TrayOrOwn::TrayOrOwn(bool direct, std::optional<std::string> lamp, std::function<void()> forget,
                     const TrayClient& tray)
    : forget_(std::move(forget)) {
    if (direct) return;
    if (!lamp) {
        tray_ = &tray;
        return;
    }
    lampTray_ = tray.lamp(*lamp);
    tray_ = lampTray_.get();
}

std::optional<TrayAnswer> TrayOrOwn::taken(std::optional<TrayAnswer> answer) const {
    if (answer && forget_) forget_();
    return answer;
}

std::optional<TrayAnswer> TrayOrOwn::command(LampCommand command) const {
    if (!tray_) return std::nullopt;
    return taken(tray_->command(command.operation, command.autoOff));
}

std::optional<TrayAnswer> TrayOrOwn::timed(LampCommand command, std::chrono::milliseconds lasting) const {
    if (!tray_) return std::nullopt;
    // The tray gives it its own priority for timed; this one is the usual.
    return taken(tray_->setSignal(std::string(kTimedSignal), commandWords(command), kTimedPriority,
                                  formatDuration(lasting)));
}

std::optional<TrayAnswer> TrayOrOwn::endTimed() const {
    if (!tray_) return std::nullopt;
    const auto answer = tray_->endSignal(std::string(kTimedSignal));
    // Refused there (none active), nothing was driven.
    if (answer && !answer->result) return answer;
    return taken(answer);
}

std::optional<TrayStatus> TrayOrOwn::status() const {
    if (!tray_) return std::nullopt;
    return tray_->status();
}

}  // namespace tavirel::handover
