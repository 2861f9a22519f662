// The tray program's hidden main window: the tray icon and its popup menu, as
// the view of the lamps' sessions (one per lamp the tray holds; one on the
// first lamp found when it was given none). Menu choices go into the sessions
// of the lamps the menu drives; what a session shows (picture, tip, Auto Off,
// lights) comes back here as the icon, its tip and the menu's check mark.
// Every lamp decision is the sessions'.
//
// Holding more than one lamp, the menu has a "Lamps" submenu at its top: each
// lamp by name, and "All lamps" (the choice at start). The icon and the check
// mark show the lamp chosen (for all, the first), the tip names the lamps the
// menu drives. With one lamp the menu is the plain one.
#pragma once

#include "lamp/command_table.h"
#include "lamp/lamp_record.h"
#include "lamp/operations.h"
#include "lamp/session/lamp_sessions.h"
#include "lamp/session/session.h"
#include "lamp/session/sessions_carry.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::qt {

class TrayWindow : public QWidget, private SessionsShell, private SessionTimer {
    Q_OBJECT
public:
    // lamps: those the tray holds (tavirel --lamp, --all), each by its id
    // wherever it is plugged in; none: the first lamp found, afresh for
    // every command, as always.
    explicit TrayWindow(HidPlatform& platform, const std::vector<LampRecord>& lamps = {});
    ~TrayWindow() override;

    // Sources (on air) are given to session() before one of these.
    // Shows the icon and starts the session afresh. Without a tray the icon
    // docks as soon as one appears, and again after it restarts.
    void start();
    // Shows the icon with the session an earlier run of this process carried
    // (see tray_restart.h), instead of a fresh start, so the user notices
    // nothing. A text this program did not write is refused: it starts
    // afresh and says so once. True when the carried sessions were taken.
    bool resume(std::string_view carried);

    // Runs one tray command as if chosen from the menu, on the lamps the
    // menu drives.
    void runCommand(CommandId id);

    // Which lamps the menu drives, as the Lamps submenu chooses: one id, or
    // none for all. An id the tray does not hold is ignored.
    void driveLamps(std::optional<std::string> id);
    // The lamp chosen; none: all.
    [[nodiscard]] const std::optional<std::string>& drivenLamp() const { return driven_; }

    // Logout or Ctrl+C: the icon goes, the lamp keeps whatever it shows.
    void endSession();

    // What the signals add to the tip, one line each (a feed unreachable:
    // "feed 'ci' unreachable since ...: HTTP 500"), from the signals' host.
    void showNotes(std::vector<std::string> notes);
    [[nodiscard]] const std::vector<std::string>& notes() const { return notes_; }

    // The first lamp's session: the root D-Bus object's, the run socket's.
    // The others through sessions().
    [[nodiscard]] Session& session() { return sessions_.first(); }
    [[nodiscard]] LampSessions& sessions() { return sessions_; }
    // Every session the tray holds, with its lamp's id: what a restart in
    // place carries and what is kept for the next start, all at once.
    [[nodiscard]] std::vector<HeldSession> held() { return sessions_.held(); }
    [[nodiscard]] const SessionView& view() const { return first().view(); }
    [[nodiscard]] IndicatorState indicator() const { return view().picture; }
    [[nodiscard]] bool autoOff() const { return view().autoOff; }
    [[nodiscard]] const Lights& lights() const { return view().lights; }
    [[nodiscard]] QSystemTrayIcon& trayIcon() { return trayIcon_; }
    [[nodiscard]] QMenu& trayMenu() { return trayMenu_; }
    [[nodiscard]] const QIcon& iconFor(IndicatorState state) const;

signals:
    // The program should end now; the icon is already gone.
    void ended();
    // What the first lamp's session shows is not what it was (bits of
    // SessionChange).
    void viewChanged(unsigned changes);
    // The same for any lamp's session, by its id.
    void lampViewChanged(const std::string& lamp, unsigned changes);
    // notes() are not what they were.
    void notesChanged();

private:
    void createActions();
    void createLampsMenu(const std::vector<LampRecord>& lamps);
    void createTrayIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void syncAutoOffCheck();
    void showAboutBox();
    void showSetupBox();

    [[nodiscard]] const Session& first() const { return *first_; }
    // The session whose picture, tip and Auto Off the tray shows.
    [[nodiscard]] Session& shown();
    [[nodiscard]] std::string shownId() const;
    [[nodiscard]] bool drives(const std::string& id) const { return !driven_ || *driven_ == id; }
    void showLamp();

    // SessionsShell
    void showPicture(const std::string& lamp, IndicatorState picture) override;
    void sessionChanged(const std::string& lamp, unsigned changes) override;
    void endProgram() override;
    // SessionTimer
    void wakeAt(std::optional<SessionClock::time_point> when) override;

    // The tip tells what the picture cannot: a lamp this user may not open.
    void noteNoAccess(IndicatorState picture);
    void showTip();
    std::string noAccess_;  // its path, escaped; empty when none
    std::vector<std::string> notes_;

    std::array<QIcon, kPictures.size()> indicatorIcons_;
    QMenu trayMenu_;
    QAction* autoOffAction_ = nullptr;  // owned by trayMenu_
    QSystemTrayIcon trayIcon_;
    QTimer wake_;                        // a signal's time is up
    std::optional<std::string> driven_;  // the lamp the menu drives; none: all
    // The Lamps submenu's choices, by lamp id ("All lamps" none); empty
    // with one lamp.
    std::vector<std::pair<std::optional<std::string>, QAction*>> lampActions_;
    std::vector<std::pair<std::string, std::string>> lampNames_;  // id, name
    QMenu lampsMenu_;
    bool ending_ = false;
    LampSessions sessions_;     // after the widgets: it goes before them
    Session* first_ = nullptr;  // sessions_.first()
    std::string firstId_;
};

}  // namespace tavirel::qt
