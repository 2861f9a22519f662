// One lamp session: what a running program (a tray, or tavirel-mqtt on its
// own) does with the lamp. It owns the controller, the lights, Auto Off, the
// signals and their sources, and one queue of work, with one policy for every
// program:
//
// - Work (a menu command, a command handed over, a source's change, the end
//   of a signal's time, Terminate) runs one piece at a time, in arrival order.
//   Work that arrives while a piece runs (through a nested message loop, say)
//   waits its turn and runs when that piece is done; nothing ever nests.
// - At most kQueueBound pieces wait; more are refused with a reason. After
//   Terminate everything waiting, and everything after, is refused.
// - A caller that must answer before it returns (a synchronous window
//   message) uses handOverNow: it runs at once when nothing runs, and is
//   answered busy otherwise, so its sender sends again.
//
// A program's shell only translates: its events come in through the calls
// below, and what the session shows comes out through SessionShell.
#pragma once

#include "lamp/command_result.h"
#include "lamp/command_words.h"
#include "lamp/lamp_controller.h"
#include "lamp/session/session_text.h"
#include "lamp/session/signal_kinds.h"
#include "lamp/session/signals.h"
#include "lamp/session/source.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavirel {

// What a program shows of the session.
struct SessionView {
    IndicatorState picture = IndicatorState::Off;
    Lights lights;
    bool autoOff = true;
    std::string tip;
    std::vector<Signal> active;  // the active signals, the holder first

    friend bool operator==(const SessionView&, const SessionView&) = default;
};

// What changed since the shell last heard; a bit set of SessionChange.
enum SessionChange : unsigned {
    kPictureChanged = 1u << 0,
    kLightsChanged = 1u << 1,
    kAutoOffChanged = 1u << 2,
    kTipChanged = 1u << 3,
    kSignalsChanged = 1u << 4,
};

class SessionShell {
public:
    virtual ~SessionShell() = default;
    // While a command runs, before the lamp is closed again: the picture its
    // outcome gives (the tray's icon changes at this point of the exchange).
    virtual void showPicture(IndicatorState picture) = 0;
    // After a piece of work, with what differs from the last call.
    virtual void sessionChanged(unsigned changes) = 0;
    // Terminate ran: the program should end.
    virtual void endProgram() = 0;
    // Call Session::tick() at this time; none: no timer is needed.
    virtual void wakeAt(std::optional<SessionClock::time_point> when) { (void)when; }
};

// What a program's session does to the lamp when the program stops (not at a
// restart in place, which carries everything). Each program chooses one, in
// one place; Session::stop is the only code that acts on it.
enum class EndPolicy {
    // The lamp stays as it is: the trays, where Terminate and the end of the
    // desktop session leave what the user (or a signal) lit.
    LeaveLit,
    // Every signal ends and the lamp shows again what was lit before the
    // first came: a program whose signals nobody keeps once it has gone
    // (tavireld, tavirel-mqtt, lampctl --for), so the lamp never goes on
    // showing a verdict that no longer holds.
    PutBack,
};

using WallClock = std::chrono::system_clock;

struct HeldSession;

class Session : private LampHost, private SignalDesk {
public:
    static constexpr std::size_t kQueueBound = 64;

    enum class Admission {
        Ran,      // done before the call returned
        Queued,   // runs once the work ahead of it is done
        Refused,  // the queue is full or the session ended; the reason was given
    };

    struct Outcome {
        std::optional<CommandResult> result;  // none: refused
        std::string refusal;                  // why, when refused
    };
    using Done = std::function<void(const Outcome&)>;
    using Clock = std::function<SessionClock::time_point()>;

    Session(HidPlatform& platform, SessionShell& shell, EndPolicy end, Clock clock = &SessionClock::now);
    // Work still waiting is refused: the program is ending.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before start or resume. The session looks at its sources when it
    // starts and at every lookAgain().
    void addSource(std::unique_ptr<SessionSource> source);
    // Before start or resume: the priority of each kind of signal (the
    // configuration's [priorities]); the usual ones otherwise. A timed state
    // gets the one for timed whatever its caller asked.
    void setPriorities(const SignalPriorities& priorities) { priorities_ = priorities; }
    [[nodiscard]] const SignalPriorities& priorities() const { return priorities_; }

    // Start-up: Auto Off on, the lamp looked for (NoLamp when absent, nothing
    // sent), then the sources look.
    void start();
    // Instead of start(), in a program that restarted in place: the state
    // carry() wrote. False for any other text; nothing is taken from it and
    // the caller starts afresh. A program with several sessions carries
    // them all at once (lamp/session/sessions_carry.h).
    [[nodiscard]] bool resume(std::string_view carried);
    // Everything the session holds, versioned, as one text
    // (lamp/session/session_text.h) of this one session, id "".
    [[nodiscard]] std::string carry() const;
    // The same as the text holds it, its id the caller's.
    [[nodiscard]] CarriedSession carried() const;
    // The signals that outlast their holder (signalOutlastsHolder), their
    // ends on the wall clock, which reads wallNow at now(); id the caller's.
    [[nodiscard]] CarriedSession kept(WallClock::time_point wallNow) const;
    // After start(): the signals an earlier run of the program kept, each
    // with its end as kept (the wall clock reads wallNow at now()). One whose
    // end has passed stays gone, and so does one of a source this session
    // does not hold (a webhook no longer configured); the others show as if
    // just set, in the order they were kept. The number that came back.
    std::size_t restoreKept(const CarriedSession& kept, WallClock::time_point wallNow);
    // Before any work: where the lights of a lamp come from when it is not
    // the one the session last drove (what an earlier process lit on it).
    void recallLightsWith(LampService::Recall recall) { controller_.service().recallWith(std::move(recall)); }

    // The tray menu's commands (the lamp commands, Auto Off, Terminate).
    Admission menu(CommandId id);
    // A lamp command from another program, with its own Auto Off.
    Admission handOver(LampCommand command, Done done);
    // The same for a caller that cannot wait: nullopt when busy.
    [[nodiscard]] std::optional<CommandResult> handOverNow(LampCommand command);
    // Something a source follows may have changed.
    Admission lookAgain();
    // Looks for the lamp, sending nothing, when nothing runs: whether one is
    // there; nullopt when busy.
    [[nodiscard]] std::optional<bool> probeNow();
    // Another program drove the lamp: every light unknown until a command
    // here sets it again.
    Admission anotherProgramDrove();
    // The program's watch saw lamps come or go (a hidraw node made or
    // removed). The session looks for its lamp, sending nothing, and when it
    // finds it back — after it was gone, or plugged in anew under another
    // path — sends what the session shows (LampService::wanted): also a
    // signal set or changed while the lamp was out. A lamp that is gone is
    // only noted; a lamp that stayed gets nothing.
    Admission lampsChanged();
    // Time passed: signals whose time is up end. The shell calls it at the
    // time wakeAt() asked for (late or early is harmless); this is the only
    // way a signal ends by itself. done hears the put-back's outcome (Done
    // when nothing was due).
    Admission tick(Done done = {});
    // The program stops: the end policy acts (PutBack: every signal ends and
    // what was lit before comes back; done hears how that went), and from
    // then on everything is refused.
    Admission stop(Done done = {});
    // A signal from another program (a timed state from lampctl, D-Bus or
    // MQTT, a webhook's): set or replace it. Its order is the board's. A name
    // against signalNameProblem or a priority against priorityProblem
    // (lamp/session/signal_kinds.h) is refused with that reason.
    Admission setSignal(Signal signal, Done done);
    // Ends that signal; a name no active signal has is refused, saying so.
    Admission endSignal(std::string name, Done done);

    // The session's clock: a signal's end is a time on it.
    [[nodiscard]] SessionClock::time_point now() const { return clock_(); }

    [[nodiscard]] const SessionView& view() const { return view_; }
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] std::size_t waiting() const { return queue_.size(); }
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] const LampService& lamp() const { return controller_.service(); }
    // Before start(): the session looks only for lamps of this row.
    void driveOnly(const drivers::Driver& row) { controller_.service().driveOnly(row); }

private:
    struct Work {
        std::function<void()> run;
        std::function<void(std::string_view)> refuse;  // may be empty
    };

    friend bool resumeSessions(const std::vector<HeldSession>& held, std::string_view text);

    // A resume in two steps, so that several sessions resume whole or not at
    // all: first the sources take their texts (none: one refused, and none
    // changed; else what to put back if a later session refuses), then the rest.
    [[nodiscard]] std::optional<std::vector<std::string>> resumeSources(const CarriedSession& carried);
    void putBackSources(const std::vector<std::string>& fresh);
    void resumeTheRest(const CarriedSession& carried);

    Admission submit(Work work);
    void drain();
    // The first failure of the commands, or Done.
    CommandResult runCommands(const std::vector<LampCommand>& commands);
    void refreshView();
    // Held until the view is refreshed (drain), so the shell sees a change first.
    void answerAfterView(std::shared_ptr<Done> done, Outcome outcome);
    [[nodiscard]] std::string tipNow() const;

    // LampHost
    void setIndicator(IndicatorState state) override;
    void destroyMainWindow() override;
    // SignalDesk
    void setSignal(Signal signal) override;
    void endSignal(std::string_view name) override;
    [[nodiscard]] int priorityOf(SignalKind kind) const override { return priorities_.of(kind); }

    SessionShell& shell_;
    EndPolicy end_;
    Clock clock_;
    SignalPriorities priorities_;
    LampController controller_;
    SignalBoard board_;
    std::vector<std::unique_ptr<SessionSource>> sources_;
    std::deque<Work> queue_;
    std::vector<std::pair<std::shared_ptr<Done>, Outcome>> answers_;
    SessionView view_;
    IndicatorState picture_ = IndicatorState::Off;
    std::optional<SessionClock::time_point> wake_;
    bool running_ = false;
    bool ended_ = false;
};

}  // namespace tavirel
