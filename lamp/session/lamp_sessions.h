// The sessions of a program that holds lamps: one Session per lamp (its own
// queue, signal board, lights and Auto Off), keyed by the lamp's id, and what
// belongs to the program, not to one lamp: its one timer (the earliest time
// any session asked to be woken at), its shell, and its stop. A program with
// no lamp chosen holds one session on the whole platform, which drives the
// first lamp found, afresh for every command, as it always has (id "").
//
// The program gives each event to the sessions it is for: a menu command to
// the lamps the menu drives, a signal to the lamps it names or, naming none,
// to every one (forEach); the watch's news, the timer and the stop to all.
#pragma once

#include "lamp/lamp_record.h"
#include "lamp/session/lamp_by_id.h"
#include "lamp/session/session.h"
#include "lamp/session/sessions_carry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel {

// The program's one timer: calls LampSessions::tick() at the time asked.
class SessionTimer {
public:
    virtual ~SessionTimer() = default;
    // none: no timer is needed. Late or early is harmless.
    virtual void wakeAt(std::optional<SessionClock::time_point> when) = 0;
};

// What a program shows of its sessions, each change with the lamp's id.
class SessionsShell {
public:
    virtual ~SessionsShell() = default;
    virtual void showPicture(const std::string& lamp, IndicatorState picture) {
        (void)lamp;
        (void)picture;
    }
    virtual void sessionChanged(const std::string& lamp, unsigned changes) = 0;
    // Terminate ran in one of them: the program should end.
    virtual void endProgram() {}
};

class LampSessions {
public:
    // platform, shell and timer must outlive the sessions.
    LampSessions(HidPlatform& platform, SessionsShell& shell, SessionTimer& timer, EndPolicy end,
                 Session::Clock clock = &SessionClock::now);
    ~LampSessions();
    LampSessions(const LampSessions&) = delete;
    LampSessions& operator=(const LampSessions&) = delete;

    // The first lamp found, afresh for every command: id "".
    Session& addFirstLamp();
    // This lamp, wherever it is plugged in (LampByIdPlatform). A lamp whose
    // id already has a session gets that one.
    Session& add(const LampRecord& record);

    // nullptr when no session has that id.
    [[nodiscard]] Session* find(std::string_view id);
    // In the order they were added; the first is the program's first lamp
    // (the root D-Bus object, the tray's picture by default).
    [[nodiscard]] std::vector<std::string> ids() const;
    [[nodiscard]] Session& first();
    [[nodiscard]] std::size_t size() const { return lamps_.size(); }
    // The record a session's lamp was chosen by; none for the first lamp's.
    [[nodiscard]] const LampRecord* record(std::string_view id) const;

    void forEach(const std::function<void(const std::string& id, Session& session)>& each);

    // Every session with its id, in the order they were added.
    [[nodiscard]] std::vector<HeldSession> held();
    // Every session's state for a restart in place, and instead of start()
    // after one: lamp/session/sessions_carry.h, for all of them at once.
    [[nodiscard]] std::string carry() { return carrySessions(held()); }
    [[nodiscard]] bool resume(std::string_view carried) { return resumeSessions(held(), carried); }

    // For every session.
    void start();
    void tick();
    void lampsChanged();
    void stop();

private:
    struct Lamp;
    void wakeChanged();

    HidPlatform& platform_;
    SessionsShell& shell_;
    SessionTimer& timer_;
    EndPolicy end_;
    Session::Clock clock_;
    std::vector<std::unique_ptr<Lamp>> lamps_;
    std::optional<SessionClock::time_point> wake_;
};

}  // namespace tavirel
