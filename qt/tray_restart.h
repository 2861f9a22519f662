// Qt 6.4 picks the tray protocol once per process, when the first tray icon is
// made: StatusNotifierItem over D-Bus when a StatusNotifierWatcher on the
// session bus has a host registered, XEmbed otherwise. A program started
// before an SNI-only panel (the usual order at login) would stay on XEmbed and
// never be seen. The way out is to watch for an SNI host and, when one comes
// while the icon is nowhere, start the program afresh in the same process,
// carrying over the little state it has.
#pragma once

#include "qt/carried_state.h"
#include "qt/tray_window.h"

#include <QDBusServiceWatcher>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace tavirel::qt {

// The same question Qt asks when it makes the first tray icon.
[[nodiscard]] bool statusNotifierHostRegistered();

// Whether the watcher lists an item served by this process.
[[nodiscard]] bool itemRegisteredByThisProcess();

// Reports each time an SNI host becomes registered with a watcher on the
// session bus: a watcher that starts with its host, or a host that registers
// with a running watcher. Without a session bus it never reports.
class StatusNotifierHostWatch : public QObject {
    Q_OBJECT
public:
    StatusNotifierHostWatch();

signals:
    void hostRegistered();

private slots:
    void onHostRegistered();

private:
    void onWatcherRegistered();

    QDBusServiceWatcher watcher_;
};

// What the program does when a StatusNotifier host registers. On XEmbed (Qt's
// choice at start) with no XEmbed tray holding the icon, only a new process
// can reach the host: it asks for a restart, carrying the state, once no
// About or Setup box is open. On SNI it makes sure the watcher lists the icon.
class TrayReach : public QObject {
    Q_OBJECT
public:
    TrayReach(TrayWindow& window, bool onStatusNotifier)
        : window_(window), onStatusNotifier_(onStatusNotifier) {}

    void onHostRegistered();

    // Set once a restart was asked for: what the next run must show.
    [[nodiscard]] const std::optional<CarriedState>& restartWith() const { return restartWith_; }

signals:
    // The event loop should end so that the program can restart in place.
    void restartRequested();

private:
    void restartIfUnseen();

    TrayWindow& window_;
    bool onStatusNotifier_;
    std::optional<CarriedState> restartWith_;
};

// The state a restart carried into this process, removed from the environment
// so nothing started later inherits it. Empty on an ordinary start, or when
// the carried text is not one this program writes.
[[nodiscard]] std::optional<CarriedState> takeCarriedState();

// Replaces this process with a fresh run of the same executable (same pid,
// same arguments), carrying state. Returns only if that fails.
void restartInPlace(const std::vector<std::string>& arguments, const CarriedState& state);

}  // namespace tavirel::qt
