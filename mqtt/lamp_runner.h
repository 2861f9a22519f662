// The one place where an MQTT command reaches the lamp. Every command goes
// through run(), and the choice between handing it to a running tray program
// (whose picture then follows) and driving the lamp directly is lampctl's too
// (handover/tray_or_own.h); so is where the lights are read from. Driven
// directly, the lamp is this program's own session (lamp/session/), as a
// tray's would be.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handover/client.h"
#include "handover/protocol.h"
#include "handover/tray_client.h"
#include "handover/tray_or_own.h"
#include "lamp/hid_platform.h"
#include "lamp/lamp_record.h"
#include "lamp/session/session.h"

namespace tavirel::mqtt {

// Whether the lamp can be driven. NoAccess (a lamp is there, but this
// program's user may not open it) reads "absent" on the lamp topic, which Home
// Assistant's binary sensor knows; the log line says why.
enum class LampPresence { Present, Absent, NoAccess };
[[nodiscard]] std::string_view presenceWord(LampPresence presence);

struct RunOutcome {
    CommandResult result = CommandResult::NoLamp;
    // Whether the lamp is there, as far as this command tells; nullopt when a
    // tray took the command but gave no usable answer.
    std::optional<LampPresence> lampPresent;
    // Set when a running tray took the command but gave no usable answer: the
    // command may or may not have run, so it is reported as failed and not run
    // again here (it could show twice).
    std::optional<std::string> trayProblem;
    // Which lights are lit afterwards, as far as known (also after a command
    // that failed part-way); nullopt when a tray ran the command and did not say.
    std::optional<Lights> lights;
    // Set when nothing was done, and why (no timed state to end).
    std::optional<std::string> refusal;
};

class LampRunner : private SessionShell {
public:
    // Without a chosen lamp, commands go to the running tray program when
    // there is one (its picture then follows) and to the first lamp directly
    // otherwise. chosen: drive that lamp only, found by its id wherever it is
    // plugged in (lamp/session/lamp_by_id.h; a path the bus did not list
    // stays that path): through the tray when it holds that lamp (its own
    // object there), else directly. tray: the running tray as this program
    // reaches it; clock: the session's (both a test's own in tests).
    LampRunner(HidPlatform& platform, std::optional<LampRecord> chosen,
               const handover::TrayClient& tray = handover::sessionTray(),
               Session::Clock clock = &SessionClock::now);

    [[nodiscard]] RunOutcome run(Operation operation, bool autoOff);

    // A timed state: the command for that long, then what was lit before.
    // The running tray keeps the time when commands go to it; else this
    // program's session does, and the caller calls tick() at wakeAt().
    [[nodiscard]] RunOutcome runTimed(LampCommand command, std::chrono::milliseconds lasting);
    // Ends the timed state now; refused when none is active.
    [[nodiscard]] RunOutcome endTimed();
    // When this program's own timed state ends; nullopt: no timer needed.
    [[nodiscard]] std::optional<SessionClock::time_point> wakeAt() const { return wake_; }
    // At wakeAt(): the session's tick, which ends what is due; nullopt
    // before then.
    [[nodiscard]] std::optional<RunOutcome> tick();
    // The program stops: the session's end policy (put back what its own
    // timed state covered); nullopt when it held none.
    [[nodiscard]] std::optional<RunOutcome> stop();
    // The active signals, the holder first, each with its reason (a feed's
    // verdict with the failing projects), and what the tip adds beside them
    // (a feed that cannot be read): the running tray's when commands go to
    // it and one runs, else this program's own (which holds no feeds).
    struct ShownSignals {
        std::vector<handover::TraySignal> active;
        std::vector<std::string> notes;
    };
    [[nodiscard]] ShownSignals shownSignals();

    // Looks for the lamp without sending anything.
    [[nodiscard]] LampPresence lampPresent();
    // The program's watch saw lamps come or go (hid/lamp_watch.h): a lamp
    // that is back shows again what this program's session shows
    // (Session::lampsChanged); then whether it is there.
    [[nodiscard]] LampPresence lampsChanged();

    // After NoAccess here: the lamp this program may not open; empty when
    // the tray said so (it names no path).
    [[nodiscard]] std::string deniedLamp() const { return session_.lamp().lamp().deniedLamp().value_or(""); }

    // Which lights are lit: the running tray's when commands go to it and
    // one runs, else this program's own.
    [[nodiscard]] Lights lights();

    // This program's own session, for what it keeps for the next start.
    [[nodiscard]] Session& session() { return session_; }
    // Called each time the session's signals change (a timed state set,
    // ended or run out), until stop(): what the stop puts back is not what
    // the next start should get (state/kept_signals.h).
    void onSignalsChanged(std::function<void()> changed) { signalsChanged_ = std::move(changed); }

    // Whether commands may go to a running tray.
    [[nodiscard]] bool followsTray() const { return tray_.followsTray(); }
    // The chosen lamp's id, whose object in the tray its commands go to;
    // none: the tray's root (its first lamp).
    [[nodiscard]] const std::optional<std::string>& trayLamp() const { return trayLamp_; }

private:
    // SessionShell: this program shows no picture and never ends from here.
    void showPicture(IndicatorState) override {}
    void sessionChanged(unsigned changes) override {
        if ((changes & kSignalsChanged) && signalsChanged_ && !stopping_) signalsChanged_();
    }
    void endProgram() override {}
    void wakeAt(std::optional<SessionClock::time_point> when) override { wake_ = when; }

    [[nodiscard]] RunOutcome fromTray(const handover::TrayAnswer& answer);
    [[nodiscard]] RunOutcome inSession(const std::function<void(Session::Done)>& work);

    std::unique_ptr<HidPlatform> chosen_;  // a chosen lamp: only that one
    std::optional<std::string> trayLamp_;
    Session session_;
    handover::TrayOrOwn tray_;
    std::optional<SessionClock::time_point> wake_;
    std::function<void()> signalsChanged_;
    bool stopping_ = false;
};

}  // namespace tavirel::mqtt
