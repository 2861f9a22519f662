// The tray program's hidden main window: the tray icon and its popup menu, as
// the lamp session's view. Menu choices go into the session; what the session
// shows (picture, tip, Auto Off, lights) comes back here as the icon, its tip
// and the menu's check mark. Every lamp decision is the session's.
#pragma once

#include "lamp/command_table.h"
#include "lamp/operations.h"
#include "lamp/session/session.h"
#include "lamp/session/sessions_carry.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tavirel::qt {

class TrayWindow : public QWidget, private SessionShell {
    Q_OBJECT
public:
    explicit TrayWindow(HidPlatform& platform);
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

    // Runs one tray command as if chosen from the menu.
    void runCommand(CommandId id);

    // Logout or Ctrl+C: the icon goes, the lamp keeps whatever it shows.
    void endSession();

    // What the signals add to the tip, one line each (a feed unreachable:
    // "feed 'ci' unreachable since ...: HTTP 500"), from the signals' host.
    void showNotes(std::vector<std::string> notes);
    [[nodiscard]] const std::vector<std::string>& notes() const { return notes_; }

    [[nodiscard]] Session& session() { return session_; }
    // Every session the tray holds, with its lamp's id: what a restart in
    // place carries and what is kept for the next start, all at once.
    [[nodiscard]] std::vector<HeldSession> held() { return {{std::string(), &session_}}; }
    [[nodiscard]] const SessionView& view() const { return session_.view(); }
    [[nodiscard]] IndicatorState indicator() const { return session_.view().picture; }
    [[nodiscard]] bool autoOff() const { return session_.view().autoOff; }
    [[nodiscard]] const Lights& lights() const { return session_.view().lights; }
    [[nodiscard]] QSystemTrayIcon& trayIcon() { return trayIcon_; }
    [[nodiscard]] QMenu& trayMenu() { return trayMenu_; }
    [[nodiscard]] const QIcon& iconFor(IndicatorState state) const;

signals:
    // The program should end now; the icon is already gone.
    void ended();
    // What the session shows is not what it was (bits of SessionChange).
    void viewChanged(unsigned changes);
    // notes() are not what they were.
    void notesChanged();

private:
    void createActions();
    void createTrayIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void syncAutoOffCheck();
    void showAboutBox();
    void showSetupBox();

    // SessionShell
    void showPicture(IndicatorState picture) override;
    void sessionChanged(unsigned changes) override;
    void endProgram() override;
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
    QTimer wake_;  // a signal's time is up
    Session session_;
};

}  // namespace tavirel::qt
